// Note markup: the quotation note's small Markdown subset and its HTML form.
//
// Recognised: paragraphs, hard line breaks (each source line is a line), **bold**, *italic* and
// _italic_ (underscores only at word boundaries), "- " bullets and "N. " numbered lists.
// Everything else is literal text. Parsing never fails. The HTML holds only the tags p, br, ul,
// ol (with an optional start attribute), li, strong and em, and every text is escaped, so it
// can be placed in a document as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nolt::vocab::note {

// A run of text in one style; never both bold and italic, never empty after Parse.
struct Span {
  std::string Text;
  bool Bold = false;
  bool Italic = false;

  bool operator==(const Span&) const = default;
};

// One source line.
using Line = std::vector<Span>;

struct Item {
  std::vector<Line> Lines;

  bool operator==(const Item&) const = default;
};

enum class Kind : int { Paragraph = 0, Bullets = 1, Numbers = 2 };

// A paragraph has exactly one item holding all its lines; a list has one item per entry, each
// with exactly one line.
struct Block {
  note::Kind Kind = note::Kind::Paragraph;
  int64_t Start = 1;  // number of a numbered list's first item; later items count on from it
  std::vector<Item> Items;

  bool operator==(const Block&) const = default;
};

struct Document {
  std::vector<Block> Blocks;  // in source order

  // The document as HTML, blocks written back to back; "" for no blocks. Blocks of an unknown
  // kind and paragraphs without items write nothing.
  std::string HTML() const;

  bool operator==(const Document&) const = default;
};

// The document model of `source` (any text, CRLF and CR line ends accepted).
Document Parse(std::string_view source);

// Parse(source).HTML().
std::string HTML(std::string_view source);

}  // namespace nolt::vocab::note
