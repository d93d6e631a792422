// Waiting for a file to be saved, the way an editor saves it, without polling.
#pragma once

#include <filesystem>
#include <memory>

#include "util/error.h"

namespace nolt::platform {

// Watches the folder that holds one file for changes to that file's name: written in place,
// created, renamed into place (as most editors save, so the file itself cannot be watched) or
// removed. Changes to other files of the folder are passed over. When the name is a symbolic
// link, the file it resolves to is watched in its own folder as well, and a link swapped for
// another (ln -sf) moves the watch to the new file.
class FileWatch {
 public:
  // Starts watching; changes made from now on are seen by the next call to next(). Fails with
  // the system's reason when the folder of `file` cannot be watched.
  [[nodiscard]] static Result<FileWatch> open(const std::filesystem::path& file);
  FileWatch(FileWatch&&) noexcept;
  FileWatch& operator=(FileWatch&&) noexcept;
  ~FileWatch();

  // Blocks until the file has been saved and the save is finished: its writer has closed it,
  // or a new file was renamed into place, and a few milliseconds passed without another change
  // (a save made of several steps, or two saves close together, count as one). A writer that
  // keeps the file open counts as finished once it has left the file alone for a second. Fails
  // with the system's reason, or with "the folder was removed or moved" once the file's folder
  // cannot be watched any longer.
  [[nodiscard]] Status next();

  struct State;

 private:
  explicit FileWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace nolt::platform
