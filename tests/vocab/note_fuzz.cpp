// Feeds arbitrary bytes to the note parser: it must never crash, its model must keep the shape
// the PDF engine relies on, and its HTML must hold no tag but the note markup's own, properly
// nested, with every other "<", ">" and quote escaped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vocab/note.h"

namespace {

using nolt::vocab::note::Block;
using nolt::vocab::note::Document;
using nolt::vocab::note::Kind;

// Ends in abort so that the fuzzer records the input as a crash. The precision in %.*s is needed
// because a string_view need not end in a null byte.
[[noreturn]] void violation(const char* what, std::string_view html) {
  std::fprintf(stderr, "note_fuzz: %s in %.*s\n", what, static_cast<int>(html.size()), html.data());
  std::abort();
}

// Checks the rules that Parse must keep for any input. Model violations pass an empty string, as
// no HTML exists yet.
void checkModel(const Document& doc) {
  for (const Block& block : doc.Blocks) {
    if (block.Items.empty()) violation("block without items", "");
    if (block.Kind == Kind::Paragraph && block.Items.size() != 1) {
      violation("paragraph with several items", "");
    }
    // Start has a meaning for numbered lists alone; other kinds must leave it at 1.
    if (block.Kind != Kind::Numbers && block.Start != 1)
      violation("start on a non-numbered block", "");
    if (block.Start < 1) violation("list starting below 1", "");
    for (const auto& item : block.Items) {
      // Line breaks inside an item belong to paragraphs; a list item is one source line.
      if (block.Kind != Kind::Paragraph && item.Lines.size() != 1) {
        violation("list item without exactly one line", "");
      }
      for (const auto& line : item.Lines) {
        if (line.empty()) violation("empty line", "");
        for (std::size_t i = 0; i < line.size(); ++i) {
          const auto& span = line[i];
          if (span.Text.empty()) violation("empty span", "");
          if (span.Bold && span.Italic) violation("bold italic span", "");
          // Neighbouring spans of equal style must have been merged, so a style change marks each
          // span border.
          if (i > 0 && line[i - 1].Bold == span.Bold && line[i - 1].Italic == span.Italic) {
            violation("adjacent spans of one style", "");
          }
        }
      }
    }
  }
}

// The length of the allowed tag at the start of `rest`, 0 when it is not one.
std::size_t tagLength(std::string_view rest, std::string& name, bool& closing) {
  // Expects `rest` to begin with "<", which the caller has checked. `name` is set only when the
  // result is not 0.
  static const char* const kTags[] = {"p", "br", "ul", "ol", "li", "strong", "em"};
  closing = rest.starts_with("</");
  const std::size_t nameAt = closing ? 2 : 1;
  for (const char* tag : kTags) {
    const std::string_view t = tag;
    // The ">" must follow the name at once, so "<pre>" does not pass as "<p>". For "</em>" the
    // length is 2 + 2 + 1 = 5.
    if (rest.substr(nameAt).starts_with(t) && rest.size() > nameAt + t.size() &&
        rest[nameAt + t.size()] == '>') {
      name = t;
      return nameAt + t.size() + 1;
    }
  }
  constexpr std::string_view kOlStart = "<ol start=\"";
  // Accepts the one allowed attribute, with at least one digit: `<ol start="3">` gives 11 + 1 + 2
  // = 14.
  if (!closing && rest.starts_with(kOlStart)) {
    std::size_t i = kOlStart.size();
    const std::size_t digits = i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
      ++i;
    if (i > digits && rest.substr(i).starts_with("\">")) {
      name = "ol";
      return i + 2;
    }
  }
  return 0;
}

void checkHTML(std::string_view html) {
  std::vector<std::string> open;
  for (std::size_t i = 0; i < html.size();) {
    const char c = html[i];
    // Allowed tags are skipped whole below, so a character seen here comes from text and should
    // have been escaped.
    if (c == '>' || c == '"' || c == '\'') violation("unescaped character", html);
    if (c != '<') {
      ++i;
      continue;
    }
    std::string name;
    bool closing = false;
    const std::size_t len = tagLength(html.substr(i), name, closing);
    if (len == 0) violation("foreign tag", html);
    if (closing) {
      if (open.empty() || open.back() != name) violation("misnested tag", html);
      open.pop_back();
    } else if (name != "br") {
      // A "br" has no closing tag, so it never goes on the stack.
      open.push_back(name);
    }
    i += len;
  }
  if (!open.empty()) violation("unclosed tag", html);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const Document doc = nolt::vocab::note::Parse(source);
  checkModel(doc);
  const std::string html = doc.HTML();
  checkHTML(html);
  // The shortcut from source to HTML must give the same result as parsing first and rendering
  // after.
  if (nolt::vocab::note::HTML(source) != html) violation("HTML of the source differs", html);
  return 0;
}
