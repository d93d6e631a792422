/*
 * Checks the JSON reading layer: the nesting limit of ParseJSON, the size and wording of its error
 * messages, and the helpers that describe, convert or clean values and text for display. Many
 * cases use very large or hostile input, because a message that quotes its input must stay short,
 * valid UTF-8 and free of terminal controls. The last tests cover the removal of input excerpts
 * and URL credentials from text.
 */
#include "util/json.h"

#include <gtest/gtest.h>

#include <string>

#include "testing.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The innermost array is empty, so the bracket pairs are the levels: a depth of 2 gives [[]].
std::string nestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The number in the middle is not a level of its own: a depth of 2 gives {"a":{"a":1}}, as deep as
// nestedArrays(2).
std::string nestedObjects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i)
    text += "{\"a\":";
  text += "1";
  return text + std::string(depth, '}');
}

TEST(ParseJSON, RefusesNestingPastTheLimitWhateverTheShape) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The limit itself is allowed and one level more is refused. The unclosed row must report its
  // depth too, not its missing brackets, so the check has to act while reading and not after a
  // complete parse.
  const Case cases[] = {
      {nestedArrays(kMaxJSONDepth), true},
      {nestedObjects(kMaxJSONDepth), true},
      {nestedArrays(kMaxJSONDepth + 1), false},
      {nestedObjects(kMaxJSONDepth + 1), false},
      {nestedArrays(100000), false},
      {std::string(100000, '['), false},  // never closed
      {"{\"subject\":" + nestedObjects(100000) + "}", false},
  };
  for (const auto& c : cases) {
    auto plain = ParseJSON<json>(c.text);
    auto ordered = ParseJSON<ordered_json>(c.text);
    // Only the start of the text is printed on failure, as some cases are over 100000 bytes long.
    EXPECT_EQ(plain.has_value(), c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(ordered.has_value(), c.ok) << c.text.substr(0, 40);
    if (!c.ok) {
      EXPECT_EQ(plain.error().message(), "nested more than 64 levels deep");
      EXPECT_EQ(ordered.error().message(), "nested more than 64 levels deep");
    }
  }
}

TEST(ParseJSON, ReadsTheFirstValueAsTheLibraryDoes) {
  // Text after the first value is ignored here. The repeated key "b" keeps its first place but
  // takes its last value, so the array is gone from the dump.
  auto v = ParseJSON<ordered_json>(R"({"b":[1,{"c":null}],"a":1.5,"b":"later"} trailing {)");
  ASSERT_OK(v);
  EXPECT_EQ(v->dump(), R"({"b":"later","a":1.5})");
  // The last number is the largest uint64_t, which must not be rounded to a double or wrapped to a
  // negative.
  auto same = ParseJSON<json>(R"([true,"x",{"k":[[]]},-3,18446744073709551615])");
  ASSERT_OK(same);
  EXPECT_EQ(*same, json::parse(R"([true,"x",{"k":[[]]},-3,18446744073709551615])"));
  EXPECT_FALSE(ParseJSON<json>("").has_value());
  EXPECT_FALSE(ParseJSON<json>("  ").has_value());
}

TEST(ParseJSON, QuotesOnlyAShortPrefixOfALongBadToken) {
  // A 5 MB string with a control character at its end: the reader stops in it and quotes it.
  std::string text = "{\"subject\":\"" + std::string(5 << 20, 'x') + "\x01\"}";
  auto v = ParseJSON<json>(text);
  ASSERT_FALSE(v.has_value());
  // The bound leaves room for the position and the reason, but not for the token of over five
  // million bytes.
  EXPECT_LT(v.error().message().size(), 300u) << v.error().message().substr(0, 300);
  EXPECT_NE(v.error().message().find("last read: '\"xxxx"), std::string::npos);
}

TEST(JsonReaderMessage, CutsTheExcerptOnACharacterBoundary) {
  // 39 ASCII bytes then a two-byte character: a 40-byte cut would split it.
  const std::string token = std::string(39, 'a') + "\xC3\xA9" + std::string(100, 'b');
  // The message is written out by hand so that the cut falls on a known byte. The two-byte
  // character would fill bytes 40 and 41, so it is dropped whole and 39 bytes remain. The
  // bracketed exception name at the front goes as well.
  const std::string message = jsonReaderMessage(
      "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while "
      "parsing value - invalid literal; last read: '" +
      token + "'; expected end of input");
  EXPECT_EQ(message,
            "parse error at line 1, column 9: syntax error while parsing value - invalid literal; "
            "last read: '" +
                std::string(39, 'a') + "...'; expected end of input");
}

TEST(JsonReaderMessage, StaysShortWhenTheTokenHoldsTheReadersOwnWords) {
  // Found by fuzzing: a token containing "'; expected " made the rest of it pass uncut.
  const std::string token = "\"" + std::string(30, 'x') + "'; expected " + std::string(5000, ']');
  // The first "'; expected " cannot be taken as the end of the excerpt: here it stands 31 bytes
  // into the token, with 5000 brackets behind it.
  const std::string message = jsonReaderMessage(
      "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while "
      "parsing value - invalid string; last read: '" +
      token + "'");
  EXPECT_LT(message.size(), 300u) << message.substr(0, 300);
  EXPECT_NE(message.find("last read: '\"xxxx"), std::string::npos) << message;
}

TEST(ParseJSON, ANumberTooLargeIsQuotedShort) {
  // Found by fuzzing: the reader quotes the whole number it could not hold.
  auto v = ParseJSON<json>("{\"qty\": " + std::string(5000, '5') + "}");
  ASSERT_FALSE(v.has_value());
  EXPECT_LT(v.error().message().size(), 300u) << v.error().message().substr(0, 300);
  // An overflow is worded without "last read:", so shortening must recognise this form of quoting
  // too.
  EXPECT_NE(v.error().message().find("number overflow parsing '5555"), std::string::npos)
      << v.error().message().substr(0, 300);
}

TEST(DescribeJSON, NamesContainersAndShortensStrings) {
  EXPECT_EQ(describeJSON(json::parse(R"({"a":[1]})")), "an object");
  EXPECT_EQ(describeJSON(json::array()), "an array");
  EXPECT_EQ(describeJSON(json("2")), "\"2\"");
  EXPECT_EQ(describeJSON(json(2.5)), "2.5");
  EXPECT_EQ(describeJSON(json(nullptr)), "null");
  EXPECT_EQ(describeJSON(ordered_json(true)), "true");
  // A cut at 40 bytes would fall inside the three-byte euro sign, so the whole character is left
  // out. The dots go outside the closing quote, which tells them from dots in the string.
  const std::string long_ = std::string(39, 'x') + "\xE2\x82\xAC" + std::string(5 << 20, 'y');
  EXPECT_EQ(describeJSON(json(long_)), "\"" + std::string(39, 'x') + "\"...");
  EXPECT_EQ(describeJSON(json("a\x1b]0;t\x07")), "\"a\\x1b]0;t\\a\"");
}

TEST(ExactInt64, AcceptsOnlyIntegersThatFit) {
  EXPECT_EQ(exactInt64(json(7)), 7);
  EXPECT_EQ(exactInt64(json(-7)), -7);
  // The largest int64_t passes and the next integer does not, though it still fits an unsigned
  // 64-bit number.
  EXPECT_EQ(exactInt64(json::parse("9223372036854775807")), INT64_MAX);
  EXPECT_EQ(exactInt64(json::parse("9223372036854775808")), std::nullopt);
  EXPECT_EQ(exactInt64(json::parse("1e300")), std::nullopt);
  EXPECT_EQ(exactInt64(json::parse("1.5")), std::nullopt);
  // A whole value is not enough: 2.0 is read as a floating-point number and refused.
  EXPECT_EQ(exactInt64(json::parse("2.0")), std::nullopt);
  EXPECT_EQ(exactInt64(json("3")), std::nullopt);
  EXPECT_EQ(exactInt64(ordered_json(nullptr)), std::nullopt);
}

TEST(Visible, EscapesWhatWouldControlATerminal) {
  const struct {
    std::string text, oneLine, lines;
  } cases[] = {
      {"plain \"text\" \\ and é", "plain \"text\" \\ and é", "plain \"text\" \\ and é"},
      {"with\ttab\nand\r\n", "with\\ttab\\nand\\r\\n", "with\ttab\nand\\r\n"},
      {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {"b\x7f\v", "b\\x7f\\x0b", "b\\x7f\\x0b"},
      {"\xC2\x9B"
       "31m",
       "\\u009b31m", "\\u009b31m"},
      {"\x9b\xff\xe2\x82", "\\x9b\\xff\\xe2\\x82", "\\x9b\\xff\\xe2\\x82"},
      // Overrides, embeddings and isolates reorder what follows; the marks and separators of
      // lines and paragraphs would move text too.
      {"\xe2\x80\xae"
       "exe.dump",
       "\\u202eexe.dump", "\\u202eexe.dump"},
      {"a\xe2\x80\xaa\xe2\x80\xac\xe2\x81\xa6\xe2\x81\xa9", "a\\u202a\\u202c\\u2066\\u2069",
       "a\\u202a\\u202c\\u2066\\u2069"},
      {"p\xe2\x80\xa8q\xe2\x80\xa9", "p\\u2028q\\u2029", "p\\u2028q\\u2029"},
      {"\xe2\x80\x8f\xd8\xa7", "\xe2\x80\x8f\xd8\xa7", "\xe2\x80\x8f\xd8\xa7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible(c.text), c.oneLine);
    EXPECT_EQ(visible(c.text, LineBreaks::keep), c.lines);
  }
  // Quoting shows the bidirectional controls too.
  EXPECT_EQ(quote("\xe2\x80\xae"
                  "fdp"),
            "\"\\u202efdp\"");
}

TEST(WithoutExcerpt, DropsEveryQuotedPieceOfTheInput) {
  auto secret = ParseJSON<json>(R"({"token":"ecf5da70b2c94e1f)", JSONText::Whole);
  ASSERT_FALSE(secret);
  // The excerpt must be in the message to begin with, or its absence below would prove nothing.
  ASSERT_NE(secret.error().message().find("ecf5da70"), std::string::npos);
  EXPECT_EQ(withoutExcerpt(secret.error().message()),
            "parse error at line 1, column 27: syntax error while parsing value - invalid "
            "string: missing closing quote");
  // A 1 with 400 zeros is beyond the range of a double, which brings up the overflow message and
  // its quoted digits.
  auto number = ParseJSON<json>("1" + std::string(400, '0'), JSONText::Whole);
  ASSERT_FALSE(number);
  EXPECT_EQ(withoutExcerpt(number.error().message()).find("100"), std::string::npos);
  EXPECT_EQ(withoutExcerpt("nested more than 64 levels deep"), "nested more than 64 levels deep");
}

TEST(WithoutUserInfo, DropsNamesAndPasswords) {
  // Only an @ before the first slash of the address counts, and the last such one ends the
  // credentials: "a@b:p@" goes as a whole, while the @ in a path or query stays.
  EXPECT_EQ(withoutUserInfo("http://user:pw@127.0.0.1:8/v1?a=b@c"), "http://127.0.0.1:8/v1?a=b@c");
  EXPECT_EQ(withoutUserInfo("https://a@b:p@host/x"), "https://host/x");
  EXPECT_EQ(withoutUserInfo("https://host/x@y"), "https://host/x@y");
  EXPECT_EQ(withoutUserInfo("no scheme user:pw@host"), "no scheme user:pw@host");
}

}  // namespace
}  // namespace nolt
