/*
 * Checks how a Content-Disposition value becomes a local file name, and the media type parser for
 * such values. Tables pair a header with the expected text; a header that yields no usable name
 * must give the caller's fallback, here "default.dump".
 */
#include "api/disposition.h"

#include <gtest/gtest.h>

namespace nolt::api {
namespace {

// The value is decoded first, then cut after the last slash or backslash, so
// "..%2F..%2Fetc%2Fpasswd" leaves "passwd". Drive prefixes go next, repeatedly: "a/C:D:evil"
// becomes "C:D:evil" and then "evil". Control characters are dropped, and an empty result, "." or
// ".." gives the fallback, as does a malformed header.
TEST(DownloadFileName, KeepsOnlyABareNameInTheCurrentDirectory) {
  const struct {
    std::string_view header, want;
  } cases[] = {
      {"attachment; filename=nolt-2026.dump", "nolt-2026.dump"},
      {"attachment; filename=\"backups/2026/db.dump\"", "db.dump"},
      {"attachment; filename*=UTF-8''d%C3%BCmp%20%E2%82%AC.dump", "dümp €.dump"},
      {"attachment; filename=\"C:\\Users\\x\\evil.exe\"", "evil.exe"},
      {"attachment; filename=\"..\\..\\evil.exe\"", "evil.exe"},
      {"attachment; filename=\"C:evil.exe\"", "evil.exe"},
      {"attachment; filename=\"a/C:D:evil\"", "evil"},
      {"attachment; filename=\"..\"", "default.dump"},
      {"attachment; filename=\"x/.\"", "default.dump"},
      {"attachment; filename=\"dir/\"", "default.dump"},
      {"attachment; filename*=UTF-8''..%2F..%2Fetc%2Fpasswd", "passwd"},
      {"attachment; filename*=UTF-8''a%00b%0A.dump", "ab.dump"},
      {"attachment; filename*=UTF-8''%0A%00", "default.dump"},
      {"", "default.dump"},
      {"attachment", "default.dump"},
      {"attachment; filename=\"\"", "default.dump"},
      {"attachment; filename=\"unclosed", "default.dump"},
      {"; filename=x.dump", "default.dump"},
      {"attachment; filename=a.dump; filename=b.dump", "default.dump"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadFileName(c.header, "default.dump"), c.want) << c.header;
  }
}

// Parameter names are matched in lower case. Numbered pieces are joined in order, and those marked
// with a final asterisk are percent-decoded. The extended form wins over the plain one, unless its
// charset is not supported: with ISO-8859-1 the plain "fallback.txt" is kept.
TEST(ParseMediaType, ReadsParameterForms) {
  const struct {
    std::string_view value, param, want;
  } cases[] = {
      {"Attachment; FileName=a.txt", "filename", "a.txt"},
      {"attachment; filename=\"say \\\"hi\\\".txt\"", "filename", "say \"hi\".txt"},
      {"attachment; filename=plain.txt; filename*=utf-8'en'%E2%82%AC.txt", "filename", "€.txt"},
      {"attachment; filename*0=\"long\"; filename*1=\"-name\"; filename*2=.txt", "filename",
       "long-name.txt"},
      {"attachment; filename*0*=UTF-8''%E2%82%AC; filename*1*=%20x", "filename", "€ x"},
      {"attachment; filename=fallback.txt; filename*=ISO-8859-1''%A3.txt", "filename",
       "fallback.txt"},
      {"text/plain; charset=utf-8;", "charset", "utf-8"},
  };
  for (const auto& c : cases) {
    auto media = ParseMediaType(c.value);
    ASSERT_TRUE(media.has_value()) << c.value << ": " << media.error().message();
    EXPECT_EQ(media->Params[std::string(c.param)], c.want) << c.value;
  }
  EXPECT_EQ(ParseMediaType("Text/HTML").value().Type, "text/html");
}

// "a=1; A=2" counts as a duplicate because names ignore case, and an unquoted value ends at the
// space, so "a b" leaves stray text.
TEST(ParseMediaType, RefusesMalformedValues) {
  for (std::string_view value :
       {"", "text/", "text/html extra", "attachment; filename", "attachment; =x",
        "attachment; a=1; A=2", "attachment; filename=\"x\ny\"", "attachment; filename=a b"}) {
    EXPECT_FALSE(ParseMediaType(value).has_value()) << value;
  }
}

}  // namespace
}  // namespace nolt::api
