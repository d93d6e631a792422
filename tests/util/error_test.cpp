/*
 * Pins down how errors are wrapped, told apart and carried in a Result, and how quote() and the
 * utf8 functions treat bytes that are not valid text. The tests are independent of each other.
 */
#include "util/error.h"

#include <gtest/gtest.h>

#include "util/quote.h"
#include "util/utf8.h"

namespace nolt {
namespace {

struct Coded {
  int code;
};

const Error kSentinel("not here");

TEST(Error, WrapKeepsCauseAndPayloadInspectable) {
  Error inner = Error::withPayload("server said no", Coded{409});
  // Every wrap puts its context in front, so the one applied last is read first. The payload has
  // to stay reachable through both layers.
  Error outer = wrap(wrap(inner, "save draft"), "run");
  EXPECT_EQ(outer.message(), "run: save draft: server said no");
  ASSERT_NE(as<Coded>(outer), nullptr);
  EXPECT_EQ(as<Coded>(outer)->code, 409);
  // The lookup goes by exact type: Coded holds nothing but an int, yet asking for int finds
  // nothing.
  EXPECT_EQ(as<int>(outer), nullptr);
}

TEST(Error, SentinelComparesByIdentityNotText) {
  EXPECT_TRUE(is(wrap(kSentinel, "login"), kSentinel));
  EXPECT_FALSE(is(Error("not here"), kSentinel));
}

TEST(Error, ResultCarriesValueOrError) {
  auto half = [](int n) -> Result<int> {
    if (n % 2) return failure(errorf("{} is odd", n));
    return n / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  EXPECT_EQ(half(3).error().message(), "3 is odd");
}

TEST(Quote, EscapesQuotesControlsAndBadBytes) {
  const struct {
    std::string_view in, want;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"tab\tnl\n", R"("tab\tnl\n")"},
      {"\x01\x7f", R"("\x01\x7f")"},
      {"Rp. 5.000 – ok", "\"Rp. 5.000 – ok\""},
      {"\xff", R"("\xff")"},
      {"\u2028", R"("\u2028")"},
      {"\U0001F600", "\"\U0001F600\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quote(c.in), c.want) << c.in;
}

TEST(Utf8, DecodesAndRejectsMalformed) {
  EXPECT_EQ(utf8::count("a€😀"), 3u);
  // Each byte of a malformed sequence gives its own U+FFFD, so two bad bytes make two and the
  // three of the surrogate make three.
  EXPECT_EQ(utf8::decodeAll("\xC0\xAF"), std::u32string(U"\uFFFD\uFFFD"));  // overlong
  EXPECT_EQ(utf8::decodeAll("\xED\xA0\x80").size(), 3u);                    // surrogate
  EXPECT_EQ(utf8::decodeAll("\xE2\x82"), std::u32string(U"\uFFFD\uFFFD"));  // truncated
  std::string out;
  utf8::append(out, U'😀');
  EXPECT_EQ(out, "😀");
}

}  // namespace
}  // namespace nolt
