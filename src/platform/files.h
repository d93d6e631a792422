// File-system operations: the one writer every file of the program goes through, and reads.
// Every error's text is the system's reason alone; callers add the operation and the path.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::platform {

// Puts a private file holding exactly `data`, with exactly `mode`, at `path` (the session): written
// to a temporary file of its own beside `path` (a unique name, created exclusively), flushed to
// disk, then renamed over `path`. Whatever stood there before (a file, or a link planted there)
// is replaced, never followed; a failure or an interruption leaves `path` as it was, and runs
// writing the same path at once each succeed, the last rename winning.
[[nodiscard]] Status writePrivateFile(const std::filesystem::path& path, std::string_view data,
                                      unsigned mode);

// What a file the user named may be when it is a symbolic link.
enum class Links {
  Follow,  // the file the link names is written; the link stays
  Refuse,  // fails with "the destination is a symbolic link"
};

// A file the user named (a PDF, a dump, a logo), written the way every command writes one:
// - a new name or an existing regular file is written to a temporary file beside it and renamed
//   into place, so a failure, a full disk or Ctrl-C leaves the old file whole and no temporary
//   behind; a new file gets 0666 less the umask, an existing one keeps its mode. When the folder
//   refuses a new entry, or refuses to let the file be replaced (a shared folder with the sticky
//   bit, holding another user's file), but the file itself may be written, the file is
//   rewritten in place.
// - an existing file the user may not write, or one marked read-only (no write bit at all, so
//   the mark holds for the administrator too), is refused before anything is written.
// - a FIFO, a device or a socket (/dev/stdout, /dev/null, a pipe), and anything named under
//   /dev or /proc, is written in place and never replaced.
// open does every check and creates the temporary file (or opens the file written in place);
// commit writes the bytes. A writer dropped before commit removes its temporary file and leaves
// the destination as it was. Errors are the system's reason alone.
class FileWriter {
 public:
  [[nodiscard]] static Result<FileWriter> open(const std::filesystem::path& path, Links links);
  FileWriter(FileWriter&&) noexcept;
  FileWriter& operator=(FileWriter&&) noexcept;
  ~FileWriter();

  // Writes `data` and puts it in place; once only. On failure the destination is as it was
  // (written in place: as far as the write got) and the temporary file is gone.
  [[nodiscard]] Status commit(std::string_view data);
  // The file that is written: `path` with its links followed.
  const std::filesystem::path& target() const;

  struct State;

 private:
  explicit FileWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

// FileWriter::open then commit.
[[nodiscard]] Status writeFile(const std::filesystem::path& path, std::string_view data,
                               Links links = Links::Follow);

// Whether `path` names the file the program's standard output already goes to (--out
// /dev/stdout, or the file a shell redirected to), where a summary line would land inside the
// document.
bool namesStandardOutput(const std::filesystem::path& path);

// Creates `dir` and any missing parents with `mode`; an existing directory is fine.
[[nodiscard]] Status makeDirs(const std::filesystem::path& dir, unsigned mode);

// Atomically replaces `to` with `from`.
[[nodiscard]] Status renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path`; a missing file is not an error.
[[nodiscard]] Status removeFile(const std::filesystem::path& path);

// The whole file, or nullopt when it does not exist. At most `limit` bytes are read; a longer
// file is an error rather than silently cut. Anything but a regular file (a FIFO, a device, a
// directory) fails with "not a regular file" without waiting on it.
[[nodiscard]] Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path,
                                                                  std::size_t limit);

// Reads from `fd` until its end or until `limit` bytes arrived; the rest is left unread.
[[nodiscard]] Result<std::string> readUpTo(int fd, std::size_t limit);

}  // namespace nolt::platform
