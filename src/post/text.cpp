/*
 * Turns the bytes of a PDF into UTF-8 strings, one for each text-showing operation on its pages.
 * For each page the entry point at the end inflates the content stream, collects the fonts of the
 * page's resources and walks the operators, decoding shown codes through the map of the font in
 * use. One lexer serves content streams, font dictionaries and ToUnicode maps alike. A single
 * Reader lives for the whole call, so its inflate budget, mapping budget and font cache are shared
 * by the pages in order. An unreadable content stream fails the call, while an unreadable font
 * only leaves its strings empty.
 */
#include "post/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>

#include "pdf/flate.h"
#include "post/pdfobject.h"
#include "util/utf8.h"

namespace nolt::post {
namespace {

// `code` written big-endian in as many bytes as `like` has. A code holds 32 bits: the bytes of a
// longer source string above them are zero (shifting by 32 or more is undefined).
std::string codeString(std::string like, uint32_t code) {
  // Fills from the last byte backwards: for a two-byte `like` and code 0x0141, b = 0 writes 0x41
  // at the end and b = 1 writes 0x01 before it.
  for (std::size_t b = 0; b < like.size(); ++b)
    like[like.size() - 1 - b] = b < 4 ? static_cast<char>((code >> (8 * b)) & 0xFF) : '\0';
  return like;
}

// A ToUnicode map larger than any font's glyph count is not read further, nor are maps past
// a few such fonts' worth in one document.
constexpr std::size_t kMaxMappings = 1 << 16;
constexpr std::size_t kMaxDocumentMappings = 1 << 18;
// Nesting of arrays and dictionaries in a content stream deeper than any writer's.
constexpr int kMaxDepth = 32;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// Returns -1 for anything but a hex digit, which hex() takes as a character to skip.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One token of a content stream or a dictionary: what the operators below look at.
struct Token {
  enum Kind { Name, String, Number, Operator, ArrayStart, ArrayEnd, DictStart, DictEnd };
  Kind kind = Operator;
  std::string text;  // the name without "/", the string's bytes, the number's or operator's text
};

// Reads tokens off `data` one at a time; never reads past its end.
class Lexer {
 public:
  // Keeps only a view, so the bytes must outlive the lexer; the tokens own copies of their text.
  explicit Lexer(std::string_view data) : data_(data) {}

  // The first character decides the token's kind. Each branch moves at_ forward, which is what
  // ends the callers' loops on malformed input; nothing is returned only at the end of the data.
  std::optional<Token> next() {
    skipSpaceAndComments();
    if (at_ >= data_.size()) return std::nullopt;
    const char c = data_[at_];
    if (c == '(') return literal();
    if (c == '<') {
      if (peek(1) == '<') {
        at_ += 2;
        return Token{Token::DictStart, "<<"};
      }
      return hex();
    }
    if (c == '>') {
      at_ += peek(1) == '>' ? 2 : 1;
      return Token{Token::DictEnd, ">>"};
    }
    if (c == '[') {
      ++at_;
      return Token{Token::ArrayStart, "["};
    }
    if (c == ']') {
      ++at_;
      return Token{Token::ArrayEnd, "]"};
    }
    if (c == '/') {
      ++at_;
      return Token{Token::Name, regular()};
    }
    // Stray delimiters come out as one-character operators, so in the loops below they discard the
    // operands gathered so far.
    if (c == ')' || c == '{' || c == '}') {
      ++at_;
      return Token{Token::Operator, std::string(1, c)};
    }
    std::string word = regular();
    // Only the first character is judged, so "12abc" is a Number too; wholeNumber() checks the
    // rest where the value matters.
    const bool number =
        (word[0] >= '0' && word[0] <= '9') || word[0] == '-' || word[0] == '+' || word[0] == '.';
    return Token{number ? Token::Number : Token::Operator, std::move(word)};
  }

  // Past the data of an inline image, which is bytes, not tokens: up to "EI" standing alone.
  void skipInlineImage() {
    while (at_ + 2 <= data_.size()) {
      // White space is required before "EI" and white space or the end after it, so the same two
      // letters inside the image bytes, as in "xEIy", do not end it.
      if (data_.compare(at_, 2, "EI") == 0 && at_ > 0 && isSpace(data_[at_ - 1]) &&
          (at_ + 2 == data_.size() || isSpace(data_[at_ + 2]))) {
        at_ += 2;
        return;
      }
      ++at_;
    }
    // Without a closing "EI" the rest of the stream counts as image data, and next() then reports
    // the end.
    at_ = data_.size();
  }

 private:
  char peek(std::size_t ahead) const {
    return at_ + ahead < data_.size() ? data_[at_ + ahead] : '\0';
  }

  void skipSpaceAndComments() {
    while (at_ < data_.size()) {
      if (isSpace(data_[at_])) {
        ++at_;
      } else if (data_[at_] == '%') {
        while (at_ < data_.size() && data_[at_] != '\n' && data_[at_] != '\r')
          ++at_;
      } else {
        return;
      }
    }
  }

  // At least one character, so the lexer always moves on.
  std::string regular() {
    const std::size_t start = at_;
    while (at_ < data_.size() && !isSpace(data_[at_]) && !isDelimiter(data_[at_]))
      ++at_;
    // After a "/" that is the last byte there is nothing to take: at_ ends one past the size and
    // the text is empty, so position checks must compare with < or >=, not with equality.
    if (at_ == start) ++at_;
    return std::string(data_.substr(start, at_ - start));
  }

  Token hex() {
    ++at_;
    std::string out;
    int high = -1;
    while (at_ < data_.size() && data_[at_] != '>') {
      const int v = hexValue(data_[at_++]);
      // Anything that is not a hex digit is passed over without disturbing a half-read pair.
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        out.push_back(static_cast<char>(high * 16 + v));
        high = -1;
      }
    }
    // An odd last digit counts as the high half of a byte whose low half is zero: <487> gives 0x48
    // 0x70.
    if (high >= 0) out.push_back(static_cast<char>(high * 16));
    if (at_ < data_.size()) ++at_;
    return Token{Token::String, std::move(out)};
  }

  Token literal() {
    ++at_;
    std::string out;
    int depth = 1;
    while (at_ < data_.size()) {
      const char c = data_[at_++];
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // Only the outermost parenthesis ends the string; inner balanced ones fall through and are
        // kept, so "(a(b)c)" gives "a(b)c".
        if (--depth == 0) break;
      } else if (c == '\\' && at_ < data_.size()) {
        const char e = data_[at_++];
        // Inside this switch `continue` goes on with the next character of the string, while
        // `break` leads to the octal and plain escapes below it.
        switch (e) {
          case 'n':
            out.push_back('\n');
            continue;
          case 'r':
            out.push_back('\r');
            continue;
          case 't':
            out.push_back('\t');
            continue;
          case 'b':
            out.push_back('\b');
            continue;
          case 'f':
            out.push_back('\f');
            continue;
          // A backslash before a line end joins the lines and adds nothing; CR LF counts as one
          // line end.
          case '\r':
            if (at_ < data_.size() && data_[at_] == '\n') ++at_;
            continue;
          case '\n':
            continue;
          default:
            break;
        }
        if (e >= '0' && e <= '7') {
          int v = e - '0';
          // At most two more digits follow the first: \101 gives 8 * 8 + 0 * 8 + 1 = 65, "A", and
          // \0053 gives byte 5 and then the character "3".
          for (int i = 0; i < 2 && at_ < data_.size() && data_[at_] >= '0' && data_[at_] <= '7';
               ++i)
            v = v * 8 + (data_[at_++] - '0');
          out.push_back(static_cast<char>(v & 0xFF));
          continue;
        }
        // Escaped parentheses and backslashes arrive here and are added without changing the
        // depth.
        out.push_back(e);
        continue;
      }
      out.push_back(c);
    }
    return Token{Token::String, std::move(out)};
  }

  std::string_view data_;
  std::size_t at_ = 0;
};

std::optional<int> wholeNumber(const std::string& text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up, so "12.5" is refused, as are negative numbers and values too
  // large for an int.
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
  return v;
}

// Source codes of a font, as its ToUnicode map gives their text.
struct UnicodeMap {
  std::size_t codeBytes = 2;
  std::map<uint32_t, std::string> text;
};

uint32_t codeOf(std::string_view bytes) {
  uint32_t v = 0;
  // The cast to unsigned char matters: a byte such as 0xE9 could otherwise be sign-extended and
  // set the bits above it. Bytes after the fourth are ignored.
  for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
    v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

// UTF-16BE as a map's destination holds it, as UTF-8; unpaired surrogates become U+FFFD.
std::string fromUtf16(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = static_cast<char32_t>(codeOf(bytes.substr(i, 2)));
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = static_cast<char32_t>(codeOf(bytes.substr(i + 2, 2)));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2
        // below then passes over the low half.
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    utf8::append(out, u);
  }
  return out;
}

// The bfchar and bfrange entries of a ToUnicode CMap.
// `budget` is what the document has left of kMaxDocumentMappings; what this map reads is taken
// from it.
UnicodeMap readUnicodeMap(std::string_view cmap, std::size_t& budget) {
  // Being no larger than `budget`, this also keeps the subtraction at the end from wrapping.
  const std::size_t room = std::min(kMaxMappings, budget);
  UnicodeMap map;
  bool sized = false;
  std::size_t steps = 0;
  auto add = [&](std::string_view src, std::string dst) {
    // Counted per entry read, repeats included, so no map costs more than `room` steps.
    if (steps >= room) return;
    ++steps;
    if (src.empty() || src.size() > 4) return;
    // The first accepted entry fixes how many bytes decodeShown() takes per code.
    if (!sized) {
      map.codeBytes = src.size();
      sized = true;
    }
    // emplace leaves an existing entry alone, so the first mapping of a repeated code wins.
    map.text.emplace(codeOf(src), std::move(dst));
  };
  Lexer lex(cmap);
  std::vector<Token> operands;
  while (auto t = lex.next()) {
    if (t->kind != Token::Operator) {
      // Enough for kMaxMappings ranges of three operands each; further tokens are dropped so that
      // a map without operators cannot grow the list without bound.
      if (operands.size() < 3 * kMaxMappings) operands.push_back(std::move(*t));
      continue;
    }
    if (t->text == "endbfchar") {
      for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
        if (operands[i].kind == Token::String && operands[i + 1].kind == Token::String) {
          add(operands[i].text, fromUtf16(operands[i + 1].text));
        }
      }
    } else if (t->text == "endbfrange") {
      for (std::size_t i = 0; i + 2 < operands.size();) {
        const Token& lo = operands[i];
        const Token& hi = operands[i + 1];
        if (lo.kind != Token::String || hi.kind != Token::String) break;
        const uint32_t first = codeOf(lo.text), last = codeOf(hi.text);
        if (operands[i + 2].kind == Token::ArrayStart) {
          std::size_t j = i + 3;
          // The array form gives each code its own text: <0003> <0005> [<0041> <0042> <0043>] maps
          // 3 to A, 4 to B and 5 to C.
          for (uint32_t code = first; j < operands.size() && operands[j].kind == Token::String;
               ++code, ++j) {
            add(codeString(lo.text, code), fromUtf16(operands[j].text));
          }
          while (j < operands.size() && operands[j].kind != Token::ArrayEnd)
            ++j;
          i = j + 1;
          continue;
        }
        if (operands[i + 2].kind != Token::String || last < first) break;
        std::string dst = operands[i + 2].text;
        // The check on `steps` ends a huge range once the room is used up, instead of counting
        // through up to 2^32 codes.
        for (uint32_t code = first; code <= last && steps < room; ++code) {
          add(codeString(lo.text, code), fromUtf16(dst));
          // The last UTF-16 unit counts up with the code.
          if (dst.size() >= 2) {
            // Codes 5 to 7 with destination 0041 get 0041, 0042 and 0043. The sum is formed over
            // both bytes, so 00FF carries to 0100.
            uint32_t unit = codeOf(std::string_view(dst).substr(dst.size() - 2)) + 1;
            dst[dst.size() - 2] = static_cast<char>((unit >> 8) & 0xFF);
            dst[dst.size() - 1] = static_cast<char>(unit & 0xFF);
          }
          // When `last` is the largest 32-bit value, the increment would wrap to 0 and the loop
          // condition would stay true.
          if (code == UINT32_MAX) break;
        }
        i += 3;
      }
    }
    // Runs after every operator, so the count written before "beginbfchar" or "beginbfrange" is
    // gone before the entries are read.
    operands.clear();
  }
  budget -= steps;
  return map;
}

std::string decodeShown(std::string_view bytes, const UnicodeMap* map) {
  std::string out;
  if (map == nullptr) return out;
  const std::size_t n = map->codeBytes;
  // codeBytes is between 1 and 4, so the loop advances; a tail shorter than one code is dropped.
  for (std::size_t i = 0; i + n <= bytes.size(); i += n) {
    auto it = map->text.find(codeOf(bytes.substr(i, n)));
    if (it != map->text.end()) out += it->second;
  }
  return out;
}

// Reads objects of one document, inflating streams within one budget for the whole of it.
class Reader {
 public:
  // Holds a view and a reference: the document's bytes and the offset table must both outlive the
  // reader.
  Reader(std::string_view pdf, const OffsetTable& offsets) : pdf_(pdf), offsets_(offsets) {}

  Result<std::string_view> body(int object) const {
    auto it = offsets_.find(object);
    if (it == offsets_.end()) return failure(errorf("object {} is not in the table", object));
    return objectBody(pdf_, it->second);
  }

  Result<std::string> stream(int object) {
    auto b = body(object);
    if (!b) return failure(b.error());
    const std::size_t kw = b->find("stream");
    const std::size_t end = b->rfind("endstream");
    // If the only "stream" is the one inside "endstream", kw is end + 3 and this test refuses the
    // object.
    if (kw == std::string_view::npos || end == std::string_view::npos || end < kw + 6) {
      return failure(errorf("object {} has no stream", object));
    }
    std::size_t start = kw + 6;
    // Skips one line end at most, be it CR LF, LF or CR, since whatever follows is data.
    if (start < end && (*b)[start] == '\r') ++start;
    if (start < end && (*b)[start] == '\n') ++start;
    const std::string_view data = b->substr(start, end - start);
    // Only the part before the keyword is searched, so stream bytes cannot pass for a filter name.
    if (b->substr(0, kw).find("/FlateDecode") == std::string_view::npos) {
      if (data.size() > budget_) return failure(Error("the streams are too large"));
      budget_ -= data.size();
      return std::string(data);
    }
    auto out = pdf::Inflate(data, budget_);
    if (!out) return failure(wrap(out.error(), fmt::format("inflate object {}", object)));
    // Relies on Inflate keeping its output within the limit it was given; the unsigned budget
    // would wrap otherwise.
    budget_ -= out->size();
    return out;
  }

  // The font names of a page's resources and the objects they refer to.
  std::map<std::string, int> fonts(int resourceHolder) const {
    std::map<std::string, int> out;
    auto b = body(resourceHolder);
    if (!b) return out;
    std::size_t at = b->find("/Font");
    if (at == std::string_view::npos) return out;
    std::string_view rest = b->substr(at + 5);
    Lexer lex(rest);
    auto first = lex.next();
    if (first && first->kind == Token::Number) {
      // An indirect font dictionary: "/Font N 0 R".
      auto n = wholeNumber(first->text);
      if (!n) return out;
      auto inner = body(*n);
      if (!inner) return out;
      // From here on the lexer reads the referred object, whose body must open with "<<" just as
      // an inline dictionary would.
      lex = Lexer(*inner);
      first = lex.next();
    }
    if (!first || first->kind != Token::DictStart) return out;
    std::vector<Token> run;
    while (auto t = lex.next()) {
      if (t->kind == Token::DictEnd) break;
      run.push_back(std::move(*t));
      // "/Name N 0 R"
      if (run.size() == 4) {
        if (run[0].kind == Token::Name && run[3].text == "R") {
          // "/F1 5 0 R" is stored as F1 → 5. The lexer has dropped the slash here as it does for
          // the operand of Tf, so the two names compare equal.
          if (auto n = wholeNumber(run[1].text)) out[run[0].text] = *n;
        }
        run.clear();
      }
    }
    return out;
  }

  // The ToUnicode map of a font object, read once per font.
  const UnicodeMap* unicodeMap(int font) {
    if (auto it = maps_.find(font); it != maps_.end()) return it->second ? &*it->second : nullptr;
    // The empty slot is made before anything can fail, so each early return below leaves it as a
    // remembered failure. Map nodes do not move, so returned pointers stay valid while other fonts
    // are added.
    std::optional<UnicodeMap>& slot = maps_[font];
    auto b = body(font);
    if (!b) return nullptr;
    std::size_t at = b->find("/ToUnicode");
    if (at == std::string_view::npos) return nullptr;
    Lexer lex(b->substr(at + 10));
    auto n = lex.next();
    auto object = n ? wholeNumber(n->text) : std::nullopt;
    if (!object) return nullptr;
    auto cmap = stream(*object);
    if (!cmap) return nullptr;
    slot = readUnicodeMap(*cmap, mappingsLeft_);
    return &*slot;
  }

 private:
  std::string_view pdf_;
  const OffsetTable& offsets_;
  std::size_t budget_ = kTextInflateLimit;
  std::size_t mappingsLeft_ = kMaxDocumentMappings;
  std::map<int, std::optional<UnicodeMap>> maps_;
};

// The runs of one page's content, appended to `out`.
void pageText(std::string_view content, Reader& reader, const std::map<std::string, int>& fonts,
              std::vector<std::string>& out) {
  Lexer lex(content);
  std::vector<Token> operands;
  // Stays null until a Tf finds a font with a usable map; text shown meanwhile still yields an
  // entry, an empty one.
  const UnicodeMap* font = nullptr;
  int depth = 0;
  std::string array;  // the strings of a TJ array, joined
  bool inArray = false;
  while (auto t = lex.next()) {
    switch (t->kind) {
      case Token::ArrayStart:
        // Gives up on the rest of the page but keeps the runs already appended.
        if (++depth > kMaxDepth) return;
        if (depth == 1) {
          inArray = true;
          array.clear();
        }
        continue;
      case Token::ArrayEnd:
        if (depth > 0 && --depth == 0 && inArray) {
          // The joined array becomes one string operand, so TJ is handled like Tj: [(Hel) -20
          // (lo)] TJ leaves the bytes "Hello". The numbers between the strings are dropped by the
          // default case.
          operands.push_back(Token{Token::String, std::move(array)});
          array.clear();
          inArray = false;
        }
        continue;
      case Token::String:
        if (inArray && depth == 1) {
          array += t->text;
        } else if (depth == 0) {
          operands.push_back(std::move(*t));
        }
        continue;
      case Token::Operator:
        break;
      default:
        // The limit spares memory on long operand lists; strings are added regardless of it, so
        // the text to show is not lost.
        if (depth == 0 && operands.size() < 64) operands.push_back(std::move(*t));
        continue;
    }
    if (depth > 0) continue;
    const std::string& op = t->text;
    // Operands are counted from the end: in "/F1 12 Tf" the name is second to last, whatever
    // stands before it.
    if (op == "Tf" && operands.size() >= 2 && operands[operands.size() - 2].kind == Token::Name) {
      auto it = fonts.find(operands[operands.size() - 2].text);
      font = it == fonts.end() ? nullptr : reader.unicodeMap(it->second);
    } else if ((op == "Tj" || op == "TJ" || op == "'" || op == "\"") && !operands.empty() &&
               operands.back().kind == Token::String) {
      out.push_back(decodeShown(operands.back().text, font));
    } else if (op == "ID") {
      // Must happen before the next token is read: a "(" among the image bytes would otherwise
      // start a string and swallow the operators after it.
      lex.skipInlineImage();
    }
    operands.clear();
  }
}

}  // namespace

Result<std::vector<std::string>> documentText(std::string_view pdf) {
  auto offsets = parseXrefOffsets(pdf);
  if (!offsets) return failure(offsets.error());
  const std::vector<int> pages = pageObjectNumbers(pdf, *offsets);
  if (pages.empty()) return failure(errNoPageObject());
  Reader reader(pdf, *offsets);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int index = static_cast<int>(i);
    auto content = pageContentObject(pdf, *offsets, pages, index);
    if (!content) return failure(content.error());
    auto data = reader.stream(*content);
    if (!data) return failure(wrap(data.error(), fmt::format("page {}", i + 1)));
    std::map<std::string, int> fonts;
    // A page without resources keeps an empty font table, so its operations still yield entries,
    // each of them empty.
    if (auto holder = resourceObject(pdf, *offsets, pages, index)) fonts = reader.fonts(*holder);
    pageText(*data, reader, fonts, out);
  }
  return out;
}

}  // namespace nolt::post
