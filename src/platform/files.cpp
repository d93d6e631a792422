#include "platform/files.h"

#include "platform/syserror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nolt::platform {
namespace {

Status writeAllAndClose(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return failure(errnoError(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return failure(errnoError(errno));
  return {};
}

}  // namespace

Status writeFile(const std::filesystem::path& path, std::string_view data, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return failure(errnoError(errno));
  return writeAllAndClose(fd, data);
}

Status writeFreshFile(const std::filesystem::path& path, std::string_view data, unsigned mode) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure(errnoError(errno));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return failure(errnoError(errno));
  // The umask may have taken bits away; it must not add any, and the file must be exactly this.
  if (::fchmod(fd, mode) != 0) {
    int err = errno;
    ::close(fd);
    return failure(errnoError(err));
  }
  return writeAllAndClose(fd, data);
}

Status makeDirs(const std::filesystem::path& dir, unsigned mode) {
  std::filesystem::path built;
  for (const auto& part : dir) {
    built /= part;
    if (::mkdir(built.c_str(), mode) != 0 && errno != EEXIST) return failure(errnoError(errno));
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return failure(errnoError(errno));
  if (!S_ISDIR(st.st_mode)) return failure(errnoError(ENOTDIR));
  return {};
}

Status renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return failure(errnoError(errno));
  return {};
}

Status removeFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure(errnoError(errno));
  return {};
}

Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path,
                                                    std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return failure(errnoError(errno));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return failure(errnoError(err));
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return failure(errnoError(EFBIG));
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(data));
}

Result<std::string> readUpTo(int fd, std::size_t limit) {
  std::string data;
  char buf[65536];
  while (data.size() < limit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - data.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errnoError(errno));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace nolt::platform
