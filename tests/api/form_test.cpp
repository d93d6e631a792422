/*
 * Checks the two request body encoders: URL-encoded forms with sorted keys, and multipart uploads
 * with a file part.
 */
#include "api/form.h"

#include <gtest/gtest.h>

namespace nolt::api {
namespace {

TEST(EncodeForm, SortsByKeyAndEscapesBothSides) {
  EXPECT_EQ(EncodeForm({{"b", "x y&z=1"}, {"a", "ü/~-_."}, {"c d", ""}}),
            "a=%C3%BC%2F~-_.&b=x+y%26z%3D1&c+d=");
  EXPECT_EQ(EncodeForm({}), "");
}

TEST(BuildMultipart, UsesAFreshBoundaryAndRefusesBrokenNames) {
  // Equal inputs on purpose: only the boundary can make the two content types differ.
  auto first = BuildMultipart("dump", "a.dump", "data");
  auto second = BuildMultipart("dump", "a.dump", "data");
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(first->contentType, second->contentType);
  EXPECT_TRUE(first->contentType.starts_with("multipart/form-data; boundary="));

  auto quoted = BuildMultipart("dump", R"(db "1"\x.dump)", "data");
  ASSERT_TRUE(quoted.has_value());
  EXPECT_NE(quoted->body.find(R"(name="dump"; filename="db \"1\"\\x.dump")"), std::string::npos)
      << quoted->body;

  // A line break in the name would end the part's header line and start another, so the name is
  // refused. The message shows it escaped, as the characters \r\n.
  auto broken = BuildMultipart("dump", "a\r\nX-Injected: 1", "data");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message(),
            R"(file name "a\r\nX-Injected: 1" holds a control character)");
}

}  // namespace
}  // namespace nolt::api
