/*
 * Parses note markup into blocks of lines of styled spans and writes that model as HTML. Parse
 * unifies line ends, then sorts each line as blank, bullet, numbered entry or paragraph text, and
 * parseInline splits its text into spans. At most one paragraph or list is open at a time;
 * starting one closes the other, which keeps the blocks in source order. Document::HTML then walks
 * the finished model, escaping text only at that point, so spans hold the raw characters.
 */
#include "vocab/note.h"

#include <limits>
#include <optional>

#include <fmt/format.h>

#include "util/html.h"
#include "util/text.h"

namespace nolt::vocab::note {
namespace {

// The text is a view into the line being parsed and must be copied into spans before Parse's
// buffer goes away.
struct ListEntry {
  std::string_view text;
  int64_t number = 1;
};

// "-" alone or "- " and the text; indented, "-x", "*" and "+" lines are not bullets.
std::optional<ListEntry> bulletText(std::string_view line) {
  // Parse strips trailing blanks first, so a "- " without text arrives here as "-".
  if (line == "-") return ListEntry{};
  if (line.starts_with("- ")) return ListEntry{trimSpace(line.substr(2))};
  return std::nullopt;
}

// ASCII digits, ".", then a blank or tab. The number must be positive and fit an int64_t; a
// number too large to hold is ordinary text rather than a list that would count from a wrapped
// value.
std::optional<ListEntry> numberedText(std::string_view line) {
  std::size_t i = 0;
  int64_t number = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    const int digit = line[i] - '0';
    // Tested before multiplying, so the next step cannot overflow: after 922337203685477580 a 7
    // still fits, an 8 does not.
    if (number > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
    ++i;
  }
  if (i == 0 || number == 0) return std::nullopt;
  // Something must follow the dot. As trailing blanks are already gone, "1. " arrives as "1." and
  // stays ordinary text, unlike a lone "-".
  if (i + 1 >= line.size() || line[i] != '.' || (line[i + 1] != ' ' && line[i + 1] != '\t')) {
    return std::nullopt;
  }
  return ListEntry{trimSpace(line.substr(i + 1)), number};
}

// Content with white space at either end is refused, so "2 * 3 * 4" keeps its asterisks. Trimming
// only shortens, so comparing sizes is enough.
bool emphasizable(std::string_view content) {
  return !content.empty() && trimSpace(content).size() == content.size();
}

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool wordBoundaryBefore(std::string_view text, std::size_t opener) {
  return opener == 0 || !isWordByte(text[opener - 1]);
}

bool wordBoundaryAfter(std::string_view text, std::size_t closer) {
  return closer + 1 >= text.size() || !isWordByte(text[closer + 1]);
}

// Appends a span, merging it into the previous one when both have the same style.
void addSpan(Line& line, std::string_view text, bool bold, bool italic) {
  if (text.empty()) return;
  if (!line.empty() && line.back().Bold == bold && line.back().Italic == italic) {
    line.back().Text.append(text);
    return;
  }
  line.push_back(Span{std::string(text), bold, italic});
}

// Plain text collects between start and i and is flushed when an emphasis is accepted: "a **b** c"
// gives "a ", bold "b" and " c". Emphasised content is stored without being parsed again, so
// styles never nest and inner markers stay literal.
Line parseInline(std::string_view text) {
  Line line;
  std::size_t start = 0;  // of the pending plain text
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i).starts_with("**")) {
      const std::size_t close = text.find("**", i + 2);
      if (close != std::string_view::npos && emphasizable(text.substr(i + 2, close - i - 2))) {
        addSpan(line, text.substr(start, i - start), false, false);
        addSpan(line, text.substr(i + 2, close - i - 2), true, false);
        i = start = close + 2;
        continue;
      }
    }
    // A failed "**" falls through harmlessly: the "*" closing a single "*" at i would be the one
    // at i + 1, which encloses nothing.
    const char marker = text[i];
    if (marker == '*' || marker == '_') {
      // Only the nearest closing marker is tried. In "_a_b_" the second underscore is followed by
      // a word character, so the first stays literal instead of pairing with the third.
      const std::size_t close = text.find(marker, i + 1);
      if (close != std::string_view::npos) {
        const std::string_view content = text.substr(i + 1, close - i - 1);
        bool ok = emphasizable(content);
        if (marker == '_') {
          ok = ok && wordBoundaryBefore(text, i) && wordBoundaryAfter(text, close);
        }
        if (ok) {
          addSpan(line, text.substr(start, i - start), false, false);
          addSpan(line, content, false, true);
          i = start = close + 1;
          continue;
        }
      }
    }
    ++i;
  }
  addSpan(line, text.substr(start), false, false);
  return line;
}

void writeItem(std::string& out, const Item& item) {
  for (std::size_t i = 0; i < item.Lines.size(); ++i) {
    if (i > 0) out += "<br>";
    for (const Span& span : item.Lines[i]) {
      if (span.Bold) out += "<strong>";
      if (span.Italic) out += "<em>";
      appendEscapedHTML(out, span.Text);
      if (span.Italic) out += "</em>";
      if (span.Bold) out += "</strong>";
    }
  }
}

void writeList(std::string& out, const Block& block, std::string_view open,
               std::string_view close) {
  out += open;
  for (const Item& item : block.Items) {
    out += "<li>";
    writeItem(out, item);
    out += "</li>";
  }
  out += close;
}

}  // namespace

Document Parse(std::string_view source) {
  std::string text;
  text.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    // CRLF becomes one line end, not two; a second one would read as a blank line and split the
    // paragraph.
    if (source[i] == '\r') {
      text += '\n';
      if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
    } else {
      text += source[i];
    }
  }

  Document doc;
  std::vector<Line> paragraph;
  std::optional<Block> list;
  const auto closeParagraph = [&] {
    if (!paragraph.empty()) {
      doc.Blocks.push_back(Block{Kind::Paragraph, 1, {Item{std::move(paragraph)}}});
    }
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before the next
    // paragraph uses it.
    paragraph.clear();
  };
  const auto closeList = [&] {
    if (list && !list->Items.empty()) doc.Blocks.push_back(std::move(*list));
    // Moving the block out leaves the optional engaged, so the reset is what marks the list as
    // closed.
    list.reset();
  };
  const auto addEntry = [&](Kind kind, const ListEntry& entry) {
    closeParagraph();
    // Only the entry that opens a list sets its start: "3. a" then "7. b" is one list starting at
    // 3, shown as 3 and 4.
    if (!list || list->Kind != kind) {
      closeList();
      list = Block{kind, kind == Kind::Numbers ? entry.number : 1, {}};
    }
    Line line = parseInline(entry.text);
    // An entry without text adds no item, though it still opens or continues a list; closeList
    // drops a list that got no items.
    if (!line.empty()) list->Items.push_back(Item{{std::move(line)}});
  };

  std::size_t begin = 0;
  // <= gives the text after the last line end its own pass, even when empty; begin then becomes
  // size + 1 and ends the loop.
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(begin, end - begin);
    begin = end + 1;

    // Only the end is stripped before the marker tests. Leading blanks must survive so that an
    // indented "- x" is seen as paragraph text.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (trimSpace(line).empty()) {
      closeParagraph();
      closeList();
    } else if (const auto bullet = bulletText(line)) {
      addEntry(Kind::Bullets, *bullet);
    } else if (const auto numbered = numberedText(line)) {
      addEntry(Kind::Numbers, *numbered);
    } else {
      // Text directly below a list entry starts a new paragraph; it does not continue the entry.
      closeList();
      paragraph.push_back(parseInline(trimSpace(line)));
    }
  }
  // The source may end without a blank line, so whatever is still open is stored here.
  closeParagraph();
  closeList();
  return doc;
}

std::string Document::HTML() const {
  std::string out;
  for (const Block& block : Blocks) {
    switch (block.Kind) {
      case Kind::Paragraph:
        // front() on an empty vector is undefined, so this check must come first.
        if (block.Items.empty()) break;
        out += "<p>";
        writeItem(out, block.Items.front());
        out += "</p>";
        break;
      case Kind::Bullets:
        writeList(out, block, "<ul>", "</ul>");
        break;
      case Kind::Numbers:
        // Start 1 is the HTML default and needs no attribute. The temporary string lives until
        // writeList returns, so passing it as a view is valid.
        writeList(
            out, block,
            block.Start == 1 ? std::string("<ol>") : fmt::format("<ol start=\"{}\">", block.Start),
            "</ol>");
        break;
    }
  }
  return out;
}

std::string HTML(std::string_view source) {
  return Parse(source).HTML();
}

}  // namespace nolt::vocab::note
