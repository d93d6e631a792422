/*
 * Checks what is read from the JSON body of a failed answer: a short message from ErrorText and
 * typed details from ErrorDetailsOf. The two are independent, so a body with broken details can
 * still give its message.
 */
#include "api/error_body.h"

#include <gtest/gtest.h>

namespace nolt::api {
namespace {

TEST(ErrorText, TakesTheErrorStringOfAnObjectOnly) {
  // Longer than the 200 bytes that ErrorText keeps, so the result must be cut.
  const std::string long250(250, 'x');
  const struct {
    std::string body, want;
  } cases[] = {
      {R"({"error":"quotation is locked","code":"locked"})", "quotation is locked"},
      {R"({"error":")" + long250 + R"("})", std::string(200, 'x')},
      {R"({"error":""})", ""},
      {R"({"error":42})", ""},
      {R"(["error"])", ""},
      {R"({"error":"cut)", ""},
      {R"({"error":"x"} trailing)", ""},
      {"<html>Bad Gateway</html>", ""},
      {"", ""},
      // A wrongly typed detail does not cost the message.
      {R"({"error":"stale","currentVersion":"7"})", "stale"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorText(c.body), c.want) << c.body;
}

// Details are all or nothing: one bad type also clears a valid "code". The updatedBy value is 2^64
// - 1, an integer too large for a signed 64-bit field.
TEST(ErrorDetails, AWronglyTypedKeyLeavesEveryDetailUnset) {
  for (std::string_view body : {
           R"({"code":"po_version_conflict","currentVersion":"7"})",
           R"({"code":"po_version_conflict","currentVersion":1.5})",
           R"({"code":"po_version_conflict","updatedBy":18446744073709551615})",
           R"({"code":"deletion_chain_changed","changes":{"field":"x"}})",
           R"({"code":"deletion_chain_changed","changes":[{"before":1}]})",
           R"({"code":7})",
       }) {
    ErrorDetails details = ErrorDetailsOf(body);
    EXPECT_EQ(details.Code, "") << body;
    EXPECT_FALSE(details.Conflict.has_value()) << body;
    EXPECT_FALSE(details.Deletion.has_value()) << body;
  }
}

TEST(ErrorDetails, KeepsThePreviewAsTheServerWroteIt) {
  // The key "preview" appears twice and the later one counts. Its text is kept byte for byte, so
  // 2.50 does not become 2.5, and the brace after the escaped quote must not end it early. A null
  // change still takes a place in the list, which puts "f" at index 1.
  ErrorDetails details = ErrorDetailsOf(
      R"({"preview":"old","code":"deletion_chain_changed","changes":[null,{"field":"f"}],)"
      R"( "preview" : {"z": [1, 2.50, "a\"}"], "a":null} })");
  ASSERT_TRUE(details.Deletion.has_value());
  EXPECT_EQ(details.Deletion->Preview, R"({"z": [1, 2.50, "a\"}"], "a":null})");
  ASSERT_EQ(details.Deletion->Changes.size(), 2u);
  EXPECT_EQ(details.Deletion->Changes[1].Field, "f");
}

}  // namespace
}  // namespace nolt::api
