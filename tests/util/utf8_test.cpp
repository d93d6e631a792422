#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace nolt {
namespace {

using namespace std::string_literals;

// What Windows editors and shells save: Notepad's UTF-8 with a mark, PowerShell 5.1's ">"
// (UTF-16 little-endian with a mark), the big-endian form, and text with no mark at all.
TEST(SavedText, ByteOrderMarksAreDroppedAndUTF16IsConverted) {
  const struct {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"p\xC3\xA4ss\n", "p\xC3\xA4ss\n"},
      {"\xEF\xBB\xBFp\xC3\xA4ss\n", "p\xC3\xA4ss\n"},
      {"\xFF\xFEp\0\xE4\0s\0\r\0\n\0"s, "p\xC3\xA4s\r\n"},
      {"\xFE\xFF\0p\0\xE4"s, "p\xC3\xA4"},
      // A character outside the basic plane, as a surrogate pair: U+1F600.
      {"\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"\xFF\xFE", ""},
      // A UTF-16 mark's bytes inside the text are no mark.
      {"a\xFF\xFE", "a\xFF\xFE"},
  };
  for (const auto& c : cases) {
    auto got = utf8::fromSavedText(c.bytes);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(SavedText, BrokenUTF16IsRefused) {
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"\xFF\xFEp\0q"s, "the text is UTF-16 of odd length"},
      {"\xFF\xFE\x3D\xD8p\0"s, "the text holds an unpaired UTF-16 surrogate"},
      {"\xFF\xFE\x00\xDE"s, "the text holds an unpaired UTF-16 surrogate"},
  };
  for (const auto& c : cases) {
    auto got = utf8::fromSavedText(c.bytes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.message);
  }
}

}  // namespace
}  // namespace nolt
