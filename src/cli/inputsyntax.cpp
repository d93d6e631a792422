#include "cli/inputsyntax.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/json.h"
#include "util/quote.h"
#include "util/utf8.h"

namespace nolt::cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class Tok { End, String, Word, ObjOpen, ObjClose, ArrOpen, ArrClose, Colon, Comma };

struct Token {
  Tok kind = Tok::End;
  std::size_t start = 0;
  std::size_t end = 0;  // one past its last byte
  bool closed = true;   // a string that reaches its closing quote
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsWord(char c) {
  return isBlank(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',' ||
         c == '"';
}

// The token at or after `pos`. Words (numbers, literals, and whatever else stands outside
// quotes) are not judged here: the reader has judged them.
Token scan(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isBlank(text[pos]))
    ++pos;
  Token t{Tok::End, pos, pos};
  if (pos >= text.size()) return t;
  t.end = pos + 1;
  switch (text[pos]) {
    case '{':
      t.kind = Tok::ObjOpen;
      return t;
    case '}':
      t.kind = Tok::ObjClose;
      return t;
    case '[':
      t.kind = Tok::ArrOpen;
      return t;
    case ']':
      t.kind = Tok::ArrClose;
      return t;
    case ':':
      t.kind = Tok::Colon;
      return t;
    case ',':
      t.kind = Tok::Comma;
      return t;
    case '"': {
      t.kind = Tok::String;
      std::size_t i = pos + 1;
      while (i < text.size() && text[i] != '"')
        i += text[i] == '\\' ? 2 : 1;
      t.closed = i < text.size();
      t.end = std::min(i + 1, text.size());
      return t;
    }
    default:
      t.kind = Tok::Word;
      while (t.end < text.size() && !endsWord(text[t.end]))
        ++t.end;
      return t;
  }
}

// What the grammar allows next. A value after a comma in an array is told apart from one
// after a colon, since only the first makes "]" a trailing comma.
enum class Expect {
  RootValue,
  MemberValue,
  ElementValue,
  ValueOrClose,
  KeyOrClose,
  Key,
  Colon,
  CommaOrClose,
  Done
};

struct Frame {
  bool object = false;
  std::size_t open = 0;  // the offset of its { or [
  // Objects: their position as the reader's messages name it. Arrays: what the positions of
  // their elements start with ("items" for items[0]).
  std::string path;
  std::size_t count = 0;  // elements begun so far (arrays)
  std::string key;        // the last key read (objects)
  Token keyToken;
};

std::string foldASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

// The text of a string token that has been read as JSON: its bytes when it has no escape,
// else as the reader decodes it.
std::string decodedString(std::string_view text, const Token& t) {
  const std::string_view token = text.substr(t.start, t.end - t.start);
  const std::string_view inner =
      token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto decoded = ParseJSON<nlohmann::json>(token);
  if (decoded && decoded->is_string()) return decoded->get<std::string>();
  return std::string(inner);
}

// Walks the grammar of the first JSON value of a text, token by token, keeping the open
// containers. run() calls onKey(frame, key, token) for each key and stops when it returns
// false.
class Walk {
 public:
  explicit Walk(std::string_view text) : text_(text) {}

  // True when the first value is complete; false when the text breaks the grammar or ends
  // first (bad and expect say where), when it nests deeper than the reader reads (tooDeep), or
  // when onKey stopped the walk.
  template <class OnKey>
  bool run(OnKey&& onKey) {
    std::size_t pos = text_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    for (;;) {
      const Token t = scan(text_, pos);
      pos = t.end;
      switch (expect) {
        case Expect::Done:
          return true;
        case Expect::ValueOrClose:
          if (t.kind == Tok::ArrClose) {
            close();
            break;
          }
          [[fallthrough]];
        case Expect::RootValue:
        case Expect::MemberValue:
        case Expect::ElementValue:
          if (!beginValue(t)) return false;
          break;
        case Expect::KeyOrClose:
          if (t.kind == Tok::ObjClose) {
            close();
            break;
          }
          [[fallthrough]];
        case Expect::Key: {
          if (t.kind != Tok::String || !t.closed) return fault(t);
          Frame& top = frames.back();
          top.key = decodedString(text_, t);
          top.keyToken = t;
          if (!onKey(std::as_const(top), std::string_view(top.key), t)) return false;
          expect = Expect::Colon;
          break;
        }
        case Expect::Colon:
          if (t.kind != Tok::Colon) return fault(t);
          expect = Expect::MemberValue;
          break;
        case Expect::CommaOrClose: {
          const Frame& top = frames.back();
          if (t.kind == Tok::Comma) {
            expect = top.object ? Expect::Key : Expect::ElementValue;
          } else if (t.kind == (top.object ? Tok::ObjClose : Tok::ArrClose)) {
            close();
          } else {
            return fault(t);
          }
          break;
        }
      }
      if (expect == Expect::Done) return true;
    }
  }

  std::vector<Frame> frames;
  Expect expect = Expect::RootValue;
  Token bad;
  bool tooDeep = false;

 private:
  bool fault(const Token& t) {
    bad = t;
    return false;
  }

  bool beginValue(const Token& t) {
    switch (t.kind) {
      case Tok::String:
        if (!t.closed) return fault(t);
        valueDone();
        return true;
      case Tok::Word:
        valueDone();
        return true;
      case Tok::ObjOpen:
      case Tok::ArrOpen: {
        if (frames.size() >= kMaxJSONDepth) {
          tooDeep = true;
          return fault(t);
        }
        Frame f;
        f.object = t.kind == Tok::ObjOpen;
        f.open = t.start;
        f.path = childPath(f.object);
        if (!frames.empty() && !frames.back().object) ++frames.back().count;
        frames.push_back(std::move(f));
        expect = frames.back().object ? Expect::KeyOrClose : Expect::ValueOrClose;
        return true;
      }
      default:
        return fault(t);
    }
  }

  // Where a container that begins now stands, as the reader names it: "items[0]" for a record
  // in a list, "items[0].\"note\"" for one under a key.
  std::string childPath(bool object) const {
    if (frames.empty()) return {};
    const Frame& parent = frames.back();
    if (!parent.object) return fmt::format("{}[{}]", parent.path, parent.count);
    const std::string key = object ? quote(parent.key) : parent.key;
    return parent.path.empty() ? key : fmt::format("{}.{}", parent.path, key);
  }

  void valueDone() {
    if (frames.empty()) {
      expect = Expect::Done;
      return;
    }
    if (!frames.back().object) ++frames.back().count;
    expect = Expect::CommaOrClose;
  }

  void close() {
    frames.pop_back();
    if (frames.empty()) {
      expect = Expect::Done;
      return;
    }
    expect = Expect::CommaOrClose;
  }

  std::string_view text_;
};

// A token as a hint names it: a string quoted and cut short, a bracket as itself.
std::string shownToken(std::string_view text, const Token& t) {
  const std::string_view token = text.substr(t.start, t.end - t.start);
  if (t.kind == Tok::String) {
    const std::string_view inner =
        token.size() >= 2 ? token.substr(1, token.size() - 2) : token.substr(1);
    return quotePrefix(inner);
  }
  constexpr std::size_t kWordBytes = 20;
  const std::string_view head = utf8::prefix(token, kWordBytes);
  return head.size() < token.size() ? std::string(head) + "..." : std::string(head);
}

}  // namespace

TextPlace placeAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  TextPlace p;
  std::size_t i = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  for (; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

std::string describe(TextPlace place) {
  return fmt::format("line {}, column {}", place.line, place.column);
}

Status refuseRepeatedKeys(std::string_view text) {
  struct Seen {
    std::size_t offset;
    std::string key;
  };
  // One table per open object; an object's table goes when the walk leaves it, which the
  // frame's opening offset tells apart from a later sibling at the same depth.
  std::vector<std::pair<std::size_t, std::unordered_map<std::string, Seen>>> tables;
  std::optional<Error> repeated;
  Walk walk(text);
  walk.run([&](const Frame& frame, std::string_view key, const Token& t) {
    const std::size_t depth = walk.frames.size();
    tables.resize(depth);
    auto& [open, seen] = tables[depth - 1];
    if (open != frame.open || seen.empty()) {
      open = frame.open;
      seen.clear();
    }
    auto [it, fresh] = seen.try_emplace(foldASCII(key), Seen{t.start, std::string(key)});
    if (fresh) return true;
    const std::string first = it->second.key == key
                                  ? std::string("first")
                                  : fmt::format("first as {}", quotePrefix(it->second.key));
    repeated =
        errorf("duplicate key {}{} at {} ({} at {})", quotePrefix(key),
               frame.path.empty() ? std::string() : fmt::format(" in {}", frame.path),
               describe(placeAt(text, t.start)), first, describe(placeAt(text, it->second.offset)));
    return false;
  });
  if (repeated) return failure(*repeated);
  return {};
}

std::optional<std::size_t> keyOffset(std::string_view text, std::string_view where,
                                     std::string_view key) {
  const std::string foldedWhere = foldASCII(where);
  const std::string foldedKey = foldASCII(key);
  std::optional<std::size_t> found;
  Walk walk(text);
  walk.run([&](const Frame& frame, std::string_view k, const Token& t) {
    if (foldASCII(k) != foldedKey || foldASCII(frame.path) != foldedWhere) return true;
    found = t.start;
    return false;
  });
  return found;
}

std::string syntaxSlip(std::string_view text, std::size_t stop) {
  Walk walk(text);
  if (walk.run([](const Frame&, std::string_view, const Token&) { return true; })) return {};
  if (walk.tooDeep) return {};
  const Token& t = walk.bad;
  // Only a fault where the reader stopped is the one it reports.
  if (t.kind == Tok::End ? stop < text.size() : (stop < t.start || stop >= t.end)) return {};
  auto at = [&](std::size_t offset) { return describe(placeAt(text, offset)); };
  auto opener = [&](const Frame& f) {
    return fmt::format("the {} of {}", f.object ? '{' : '[', at(f.open));
  };
  if (t.kind == Tok::End) {
    if (walk.frames.empty()) return {};
    const Frame& open = walk.frames.back();
    return fmt::format("a {} is probably missing: {} is never closed", open.object ? '}' : ']',
                       opener(open));
  }
  const Frame* top = walk.frames.empty() ? nullptr : &walk.frames.back();
  const bool valueStart = t.kind == Tok::String || t.kind == Tok::Word || t.kind == Tok::ObjOpen ||
                          t.kind == Tok::ArrOpen;
  switch (walk.expect) {
    case Expect::CommaOrClose:
      if (!top->object && t.kind == Tok::String && scan(text, t.end).kind == Tok::Colon) {
        // A key where a list goes on: the list was never closed.
        return fmt::format("a ] is probably missing before {} to close {} ({})",
                           shownToken(text, t), opener(*top), at(t.start));
      }
      if (t.kind == Tok::String || (!top->object && valueStart)) {
        return fmt::format("a comma is probably missing before {} ({})", shownToken(text, t),
                           at(t.start));
      }
      if (t.kind == (top->object ? Tok::ArrClose : Tok::ObjClose)) {
        return fmt::format("a {} is probably missing before {} to close {} ({})",
                           top->object ? '}' : ']', text[t.start], opener(*top), at(t.start));
      }
      return {};
    case Expect::Key:
    case Expect::ElementValue:
      // The place given is the bracket's, where the reader stopped, so hint and message name
      // the same column.
      if (t.kind == (walk.expect == Expect::Key ? Tok::ObjClose : Tok::ArrClose)) {
        return fmt::format("remove the comma before {} ({}); JSON allows none after the last entry",
                           text[t.start], at(t.start));
      }
      return {};
    case Expect::Colon:
      if (valueStart) {
        return fmt::format("a colon is probably missing after {} ({})",
                           shownToken(text, top->keyToken), at(top->keyToken.end));
      }
      return {};
    default:
      return {};
  }
}

std::string withCharacterColumn(std::string_view message, std::string_view text, std::size_t stop) {
  constexpr std::string_view kLine = "at line ";
  constexpr std::string_view kColumn = ", column ";
  const std::size_t lineAt = message.find(kLine);
  if (lineAt == std::string_view::npos) return std::string(message);
  auto number = [&](std::size_t from, std::size_t& value) {
    const char* begin = message.data() + from;
    const auto res = std::from_chars(begin, message.data() + message.size(), value);
    return res.ec == std::errc() ? static_cast<std::size_t>(res.ptr - message.data()) : 0;
  };
  std::size_t line = 0;
  const std::size_t lineEnd = number(lineAt + kLine.size(), line);
  if (lineEnd == 0 || message.substr(lineEnd, kColumn.size()) != kColumn) {
    return std::string(message);
  }
  std::size_t column = 0;
  const std::size_t columnAt = lineEnd + kColumn.size();
  const std::size_t columnEnd = number(columnAt, column);
  if (columnEnd == 0) return std::string(message);
  const TextPlace place = placeAt(text, stop);
  if (place.line != line || place.column == column) return std::string(message);
  return fmt::format("{}{}{}", message.substr(0, columnAt), place.column,
                     message.substr(columnEnd));
}

}  // namespace nolt::cli
