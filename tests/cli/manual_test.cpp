// The manual page's writer: text from the command tree never becomes a roff request, whatever
// it holds.
#include "cli/manual.h"

#include <sstream>

#include <gtest/gtest.h>

namespace nolt::cli {
namespace {

// roff takes a dot or an apostrophe as a request only at the start of a line, so a leading one
// gets \& in front and one in mid-text is left alone. A newline becomes a space, since it would
// otherwise create a new line start.
TEST(ManualPage, TextIsEscapedForRoff) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain words", "plain words"},
      {"--input quotation.json", "\\-\\-input quotation.json"},
      {"C:\\path", "C:\\epath"},
      {".so /etc/passwd", "\\&.so /etc/passwd"},
      {"'br", "\\&'br"},
      {"mid.dot and it's", "mid.dot and it's"},
      {"two\nlines\tand a tab", "two lines and a tab"},
      {"caf\xc3\xa9 \xe2\x80\xa6", "caf\\[u00E9] \\[u2026]"},
      {"bad \xff byte", "bad \\[uFFFD] byte"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(roffText(c.in), c.out) << c.in;
}

TEST(ManualPage, HostileTreeTextStaysText) {
  command root =
      commandGroup("nolt", "Root.",
                   {leaf(
                       "evil", ".so /etc/passwd\n.SH INJECTED", "nolt evil \"quoted\" \\fBx",
                       [](FlagSet& fs) {
                         // Static because the flag set keeps a pointer to it after this function
                         // has returned.
                         static bool b;
                         fs.Bool("switch", &b, false, "\n.TH X");
                       },
                       [](app&) -> Status { return {}; })});
  linkParents(root, nullptr);
  const std::string page = manualPage(root, "v1");
  std::istringstream in(page);
  // Goes line by line because only a line's start matters: the planted text may appear in the
  // page, but not there.
  for (std::string line; std::getline(in, line);) {
    EXPECT_FALSE(line.starts_with(".so")) << line;
    EXPECT_FALSE(line.starts_with(".SH INJECTED")) << line;
    EXPECT_FALSE(line.starts_with(".TH X")) << line;
  }
  EXPECT_NE(page.find("nolt evil \"quoted\" \\efBx"), std::string::npos);
}

}  // namespace
}  // namespace nolt::cli
