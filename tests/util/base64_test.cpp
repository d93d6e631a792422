#include "util/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nolt {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // Every length modulo three, so each padding case and the loop over whole groups are met.
  const struct {
    std::string plain, encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\xfd\x00\x01", 5), "//79AAE="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Std(std::string_view(c.plain)), c.encoded) << c.encoded;
    auto back = base64StdDecode(c.encoded);
    ASSERT_TRUE(back) << c.encoded;
    EXPECT_EQ(std::string(back->begin(), back->end()), c.plain) << c.encoded;
  }
}

TEST(Base64, RefusesTextThatIsNotBase64) {
  for (const char* bad : {"Zg=", "Zg=a", "Z===", "Zm9v!A==", "Zg==Zg=="}) {
    EXPECT_FALSE(base64StdDecode(bad)) << bad;
  }
}

}  // namespace
}  // namespace nolt
