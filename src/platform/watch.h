// Waiting for a file to be saved, the way an editor saves it, without polling.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "util/error.h"

namespace nolt::platform {

// Watches the folder that holds one file for changes to that file's name: written in place,
// created, renamed into place (as most editors save, so the file itself cannot be watched) or
// removed. Changes to other files of the folder are passed over.
class FileWatch {
 public:
  // Starts watching; changes made from now on are seen by the next call to next(). Fails with
  // the system's reason when the folder cannot be watched.
  [[nodiscard]] static Result<FileWatch> open(const std::filesystem::path& file);
  FileWatch(FileWatch&&) noexcept;
  FileWatch& operator=(FileWatch&&) noexcept;
  ~FileWatch();

  // Blocks until the file has changed and then been left alone for `settle`, so a save made of
  // several writes, or two saves close together, count as one change. Fails with the system's
  // reason, or with "the folder was removed or moved" once it cannot be watched any longer.
  [[nodiscard]] Status next(std::chrono::milliseconds settle);

  struct State;

 private:
  explicit FileWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace nolt::platform
