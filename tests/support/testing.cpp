#include "testing.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <random>

namespace nolt::testing {

// A new directory of a random name, made only by this call (as mkdtemp does, on every system the
// tests run on), readable by its owner alone.
TempDir::TempDir() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "nolt-test-";
    for (int i = 0; i < 10; ++i)
      name.push_back(kAlphabet[random() % (sizeof kAlphabet - 1)]);
    std::error_code ec;
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

#ifdef _WIN32
int openNullInput() {
  return _open("NUL", _O_RDONLY | _O_BINARY);
}
bool makePipe(int fds[2]) {
  return _pipe(fds, 65536, _O_BINARY) == 0;
}
void closeFd(int fd) {
  _close(fd);
}
#else
int openNullInput() {
  return open("/dev/null", O_RDONLY | O_CLOEXEC);
}
bool makePipe(int fds[2]) {
  return pipe(fds) == 0;
}
void closeFd(int fd) {
  close(fd);
}
#endif

}  // namespace nolt::testing
