#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace nolt::platform {
namespace {

// On Windows a colon past the drive names a hidden stream of another file; a drive, the
// long-path and device prefixes keep theirs. Elsewhere a colon is an ordinary character.
TEST(Paths, AColonOutsideTheDriveIsRefusedOnWindows) {
  const struct {
    const char* path;
    const char* stream;  // the file whose stream it would be; null: accepted everywhere
  } cases[] = {
      {"q.pdf", nullptr},           {"C:q.pdf", nullptr},
      {"C:\\work\\q.pdf", nullptr}, {"\\\\?\\C:\\work\\q.pdf", nullptr},
      {"bad:name.pdf", "bad"},      {"C:\\work\\bad:name.pdf", "bad"},
      {"sub/dir\\x:y.pdf", "x"},    {"1:q.pdf", "1"},
  };
  for (const auto& c : cases) {
    const std::string problem = writeNameProblem(c.path);
#ifdef _WIN32
    if (c.stream == nullptr) {
      EXPECT_EQ(problem, "") << c.path;
    } else {
      EXPECT_EQ(problem,
                "a colon may only follow the drive letter; Windows would write a hidden stream of "
                "the file \"" +
                    std::string(c.stream) + "\" instead")
          << c.path;
    }
#else
    EXPECT_EQ(problem, "") << c.path;
#endif
  }
}

TEST(Paths, QuotedPathsShowBackslashesAsTyped) {
#ifdef _WIN32
  EXPECT_EQ(quotePath("C:\\work\\q.json"), "\"C:\\work\\q.json\"");
  EXPECT_EQ(quotePath("\\\\server\\share\\"), "\"\\\\server\\share\\\"");
  EXPECT_EQ(quotePath("a\"b\n\\c"), "\"a\\\"b\\n\\c\"");
#else
  EXPECT_EQ(quotePath("a\\b"), "\"a\\\\b\"");
#endif
  EXPECT_EQ(quotePath("Café Ωμέγα.json"), "\"Café Ωμέγα.json\"");
}

}  // namespace
}  // namespace nolt::platform
