/*
 * Parses a small template language into a tree of nodes and runs that tree against a
 * TemplateValue. The Parser cuts the source into literals and {{...}} actions; in HTML mode it
 * feeds the literals to a MarkupScan, which tells where each printed value will land, and stores
 * that place in the node. The Executor walks the tree with a stack of scopes, looks paths up,
 * applies functions and escapes by the stored place, collecting the result in an Output. Misplaced
 * values and unknown functions therefore fail at parse time, while missing fields and wrong kinds
 * of value fail at execution.
 */
#include "core/template.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/format.h"

namespace nolt::core {

// Where a printed value stands, which decides how it is escaped.
enum class Place { Plain, Text, Attr, URLAttr, StyleAttr, Style };

// One step of a parsed template. `body` is the true branch of an If or the repeated part of an
// Each, so the nodes form a tree that the Executor walks recursively.
struct Template::Node {
  enum class Op { Literal, Print, If, Each };
  Op op = Op::Literal;
  int line = 0;
  std::string text;               // Literal: the text; Print/If/Each: the path as written
  std::vector<std::string> path;  // empty: the current value
  std::string function;           // Print: the function applied, if any
  Place place = Place::Plain;
  std::vector<Node> body;
  std::vector<Node> alt;  // If: the {{else}} branch
};

namespace {

using Node = Template::Node;

Node makeNode(Node::Op op, int line, std::string text) {
  Node n;
  n.op = op;
  n.line = line;
  n.text = std::move(text);
  return n;
}

// The cast matters: passing a negative char, such as a byte of UTF-8 text, to the <cctype>
// functions is undefined.
bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool isNameChar(char c) {
  return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool startsWithFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Follows literal markup far enough to know where a value would land. Elements whose content
// is not markup (style, script, title, textarea) are skipped to their end tag.
class MarkupScan {
 public:
  // The state carries over between calls, so markup may be split by actions. Fed `<a href="`, the
  // scan goes through TagName, Tag, AttrName and AfterEquals to Quoted with attr_ "href", and a
  // value printed next is treated as a URL.
  void feed(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      switch (state_) {
        case State::Text:
          if (c == '<') state_ = State::AfterLess;
          break;
        case State::AfterLess:
          // tag_ starts empty for an end tag because the slash is not part of the name; TagName
          // then appends the letters.
          if (isNameStart(c) || c == '/') {
            state_ = State::TagName;
            closing_ = c == '/';
            tag_ = closing_ ? "" : std::string(1, lower(c));
          } else if (c == '!' && s.substr(i + 1).starts_with("--")) {
            state_ = State::Comment;
            i += 2;
          } else if (c != '<') {
            state_ = State::Text;  // a lone "<" is text
          }
          break;
        case State::TagName:
          if (isNameChar(c)) {
            tag_ += lower(c);
          } else if (c == '>') {
            endTag();
          } else {
            state_ = State::Tag;
          }
          break;
        case State::Tag:
          if (c == '>') {
            endTag();
          } else if (c == '=') {
            // attr_ keeps the name just read, since place() needs it once the value's quote opens.
            state_ = State::AfterEquals;
          } else if (!isSpace(c) && c != '/') {
            attr_.assign(1, lower(c));
            state_ = State::AttrName;
          }
          break;
        case State::AttrName:
          if (c == '>') {
            endTag();
          } else if (c == '=') {
            state_ = State::AfterEquals;
          } else if (isSpace(c)) {
            state_ = State::Tag;
          } else {
            attr_ += lower(c);
          }
          break;
        case State::AfterEquals:
          if (c == '"' || c == '\'') {
            quote_ = c;
            state_ = State::Quoted;
          } else if (c == '>') {
            endTag();
          } else if (!isSpace(c)) {
            state_ = State::Unquoted;
          }
          break;
        case State::Unquoted:
          if (c == '>') {
            endTag();
          } else if (isSpace(c)) {
            state_ = State::Tag;
          }
          break;
        case State::Quoted:
          if (c == quote_) state_ = State::Tag;
          break;
        case State::Raw:
          // The "<" signs in raw content are ignored unless they begin the end tag of the element
          // that was opened.
          if (c == '<' && s.size() > i + 1 && s[i + 1] == '/' &&
              startsWithFold(s.substr(i + 2), tag_)) {
            state_ = State::Tag;
            closing_ = true;
            // Moves to the last letter of the name, and the loop's ++i steps past it. For
            // "</style>" that is 6 characters on from "<", so the next one read is ">".
            i += 1 + tag_.size();
          }
          break;
        case State::Comment:
          if (s.substr(i).starts_with("-->")) {
            state_ = State::Text;
            i += 2;
          }
          break;
      }
    }
  }

  // Where a value would stand now; nullopt where no escaping makes it safe.
  std::optional<Place> place() const {
    // The switch accepts only element text, quoted attribute values and style content. Tag names,
    // unquoted values, comments and the content of script, title and textarea all give nullopt,
    // which the parser turns into an error.
    switch (state_) {
      case State::Text:
        return Place::Text;
      case State::Quoted:
        if (attr_.starts_with("on")) return std::nullopt;  // event handlers are script
        if (attr_ == "style") return Place::StyleAttr;
        return attr_ == "src" || attr_ == "href" ? Place::URLAttr : Place::Attr;
      case State::Raw:
        if (tag_ == "style") return Place::Style;
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

  // Whether a value would be treated alike here and in `other`.
  bool samePlace(const MarkupScan& other) const {
    if (state_ != other.state_) return false;
    if (state_ == State::Quoted) return quote_ == other.quote_ && attr_ == other.attr_;
    if (state_ == State::Raw) return tag_ == other.tag_;
    // In text, tag_ still holds the last tag seen. Comparing it there would refuse a section that
    // merely contains a complete element, such as <b>...</b> inside a paragraph.
    return state_ == State::Text || state_ == State::Comment || tag_ == other.tag_;
  }

 private:
  enum class State {
    Text,
    AfterLess,
    TagName,
    Tag,
    AttrName,
    AfterEquals,
    Unquoted,
    Quoted,
    Raw,
    Comment
  };

  // closing_ keeps "</style>" from entering Raw again, because tag_ is still "style" when its ">"
  // arrives.
  void endTag() {
    const bool raw = tag_ == "style" || tag_ == "script" || tag_ == "title" || tag_ == "textarea";
    state_ = !closing_ && raw ? State::Raw : State::Text;
    attr_.clear();
  }

  State state_ = State::Text;
  std::string tag_;
  std::string attr_;
  char quote_ = 0;
  bool closing_ = false;
};

// One {{...}} split into its words. `path` stays empty for "else" and the closing keywords.
struct Action {
  std::string keyword;  // "#if", "#each", "else", "/if", "/each", or "" for a print
  std::string function;
  std::string path;
};

// Makes one pass over the source, with pos_, line_ and scan_ moving forward together. It keeps
// references to the name and the function map and a view of the source, so all three must outlive
// it.
class Parser {
 public:
  Parser(const std::string& name, std::string_view source, Template::Mode mode,
         const std::map<std::string, Template::Function>& functions)
      : name_(name), src_(source), mode_(mode), functions_(functions) {}

  // The top level wants no closer, so a stray {{else}} or {{/if}} is an error and `closer` stays
  // empty.
  Result<std::vector<Node>> parse() {
    std::vector<Node> nodes;
    std::string closer;
    if (auto st = parseList(nodes, "", closer); !st) return failure(st.error());
    return nodes;
  }

 private:
  Error fail(std::string_view what) const { return errorf("{}:{}: {}", name_, line_, what); }

  // Parses until {{/want}} or {{else}} (returned in `closer`), or the end when want is "".
  Status parseList(std::vector<Node>& out, std::string_view want, std::string& closer) {
    while (pos_ < src_.size()) {
      const std::size_t open = src_.find("{{", pos_);
      const std::string_view literal =
          src_.substr(pos_, open == std::string_view::npos ? std::string_view::npos : open - pos_);
      // The node takes line_ before the literal's newlines are counted, and the scan must be fed
      // before the next action asks for its place.
      if (!literal.empty()) {
        out.push_back(makeNode(Node::Op::Literal, line_, std::string(literal)));
        scan_.feed(literal);
        line_ += static_cast<int>(std::count(literal.begin(), literal.end(), '\n'));
      }
      if (open == std::string_view::npos) {
        pos_ = src_.size();
        break;
      }
      const std::size_t close = src_.find("}}", open + 2);
      if (close == std::string_view::npos) return failure(fail("unclosed action"));
      const std::string_view inner = src_.substr(open + 2, close - open - 2);
      pos_ = close + 2;
      auto action = splitAction(inner);
      if (!action) return failure(action.error());
      // Counted after splitAction, so a malformed action is reported on the line where it opens,
      // while its node carries the line where it ends.
      line_ += static_cast<int>(std::count(inner.begin(), inner.end(), '\n'));

      // substr(1) drops the slash, so "/if" closes only an "if" list. {{else}} is accepted only in
      // an "if" list, which makes it an error directly inside an #each.
      if (action->keyword == "else" || action->keyword.starts_with("/")) {
        const std::string got = action->keyword;
        if (want.empty() || (got == "else" && want != "if") ||
            (got != "else" && got.substr(1) != want)) {
          return failure(fail(fmt::format("unexpected {{{{{}}}}}", got)));
        }
        closer = std::string(got);
        return {};
      }
      if (action->keyword.empty()) {
        auto node = printNode(*action);
        if (!node) return failure(node.error());
        out.push_back(std::move(*node));
        continue;
      }
      auto node = sectionNode(*action);
      if (!node) return failure(node.error());
      out.push_back(std::move(*node));
    }
    // The source ended inside a section; the error names the last line reached, not the line of
    // the opening action.
    if (!want.empty()) return failure(fail(fmt::format("{{{{#{}}}}} is not closed", want)));
    return {};
  }

  Result<Node> printNode(const Action& a) {
    Node n = makeNode(Node::Op::Print, line_, a.path);
    n.function = a.function;
    n.path = splitPath(a.path);
    // Checked here because the Executor fetches the function with at(), which would throw for an
    // unknown name.
    if (!a.function.empty() && !functions_.contains(a.function)) {
      return failure(fail(fmt::format("function \"{}\" is not defined", a.function)));
    }
    // In other modes the node keeps Place::Plain, and its value is printed unescaped.
    if (mode_ == Template::Mode::HTML) {
      const auto place = scan_.place();
      if (!place) {
        return failure(fail(fmt::format(
            "{{{{{}}}}} stands where it cannot be escaped: values belong in element text, a "
            "quoted attribute value or a style element",
            a.path)));
      }
      n.place = *place;
    }
    return n;
  }

  Result<Node> sectionNode(const Action& a) {
    const bool isIf = a.keyword == "#if";
    Node n = makeNode(isIf ? Node::Op::If : Node::Op::Each, line_, a.path);
    n.path = splitPath(a.path);
    // A copy of the scan at the opening action: both branches are parsed from it, and each must
    // end where it began.
    const MarkupScan start = scan_;
    const std::string_view want = isIf ? "if" : "each";
    std::string closer;
    if (auto st = parseList(n.body, want, closer); !st) return failure(st.error());
    // A section may be skipped or repeated, and this check makes the markup after it the same in
    // each case. A body that closes the quote it started in fails: `<a href="{{#if x}}">{{/if}}`.
    if (auto st = sameMarkupPlace(start); !st) return failure(st.error());
    if (closer == "else") {
      // The else branch replaces the body, so it is scanned from the opening position and not from
      // where the body ended.
      scan_ = start;
      if (auto st = parseList(n.alt, want, closer); !st) return failure(st.error());
      // parseList also returns on a second {{else}}, because the wanted closer is still "if".
      if (closer == "else") return failure(fail("unexpected {{else}}"));
      if (auto st = sameMarkupPlace(start); !st) return failure(st.error());
    }
    return n;
  }

  // A section must leave the markup where it found it, or a value after it could be escaped
  // for the wrong place.
  Status sameMarkupPlace(const MarkupScan& start) const {
    if (mode_ == Template::Mode::HTML && !scan_.samePlace(start)) {
      return failure(fail("a section must end in the same place of the markup as it began"));
    }
    return {};
  }

  // Splits at white space and sorts by the first word: " upper name " is the function "upper" on
  // the path "name", and "name" alone is a plain print. An unknown word with "#" or "/" in front
  // is refused as a malformed path or as an undefined function.
  Result<Action> splitAction(std::string_view inner) const {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < inner.size()) {
      while (i < inner.size() && isSpace(inner[i]))
        ++i;
      std::size_t j = i;
      while (j < inner.size() && !isSpace(inner[j]))
        ++j;
      if (j > i) words.push_back(inner.substr(i, j - i));
      i = j;
    }
    // In a format string "{{" prints one brace, so the four outer braces on each side print two
    // around the action's text.
    const auto bad = [&] { return fail(fmt::format("malformed action {{{{{}}}}}", inner)); };
    if (words.empty() || words.size() > 2) return failure(bad());
    Action a;
    if (words[0] == "#if" || words[0] == "#each") {
      if (words.size() != 2) return failure(bad());
      a.keyword = words[0];
      a.path = words[1];
    } else if (words[0] == "else" || words[0] == "/if" || words[0] == "/each") {
      if (words.size() != 1) return failure(bad());
      a.keyword = words[0];
      return a;
    } else if (words.size() == 2) {
      a.function = words[0];
      a.path = words[1];
    } else {
      a.path = words[0];
    }
    if (!validPath(a.path)) return failure(bad());
    return a;
  }

  // Each dot must be followed by a new name, so "a.", ".a", "a..b" and "items.0" are refused. The
  // lone "." names the current value.
  static bool validPath(std::string_view p) {
    if (p == ".") return true;
    std::size_t i = 0;
    while (true) {
      if (i >= p.size() || !isNameStart(p[i])) return false;
      while (i < p.size() && isNameChar(p[i]))
        ++i;
      if (i == p.size()) return true;
      if (p[i] != '.') return false;
      ++i;
    }
  }

  // "client.name" gives "client" and "name". The loop runs one step past the end so that the last
  // name is stored too, and "." gives an empty list, which lookup() reads as the current value.
  static std::vector<std::string> splitPath(std::string_view p) {
    std::vector<std::string> out;
    if (p == ".") return out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= p.size(); ++i) {
      if (i == p.size() || p[i] == '.') {
        out.emplace_back(p.substr(start, i - start));
        start = i + 1;
      }
    }
    return out;
  }

  const std::string& name_;
  std::string_view src_;
  Template::Mode mode_;
  const std::map<std::string, Template::Function>& functions_;
  std::size_t pos_ = 0;
  int line_ = 1;
  MarkupScan scan_;
};

bool isBase64Char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/' || c == '=';
}

// Only pictures carried in the document itself may be linked: "data:image/<type>;base64," and
// base64 text. Anything else could make a reader fetch or run something.
std::string filterURL(std::string_view url) {
  constexpr std::string_view kPrefix = "data:image/";
  const std::size_t comma = url.find(',');
  // The prefix holds no comma, so once it matches, the comma lies beyond it and the subtraction
  // below cannot wrap.
  if (startsWithFold(url, kPrefix) && comma != std::string_view::npos) {
    const std::string_view type = url.substr(kPrefix.size(), comma - kPrefix.size());
    // ";base64" is 7 characters long, and ends_with is tested first, so end() - 7 stays within
    // `type`. For "png;base64" the character test sees "png"; the plus sign admits names such as
    // "svg+xml".
    const bool typeOK =
        type.ends_with(";base64") && std::all_of(type.begin(), type.end() - 7, [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' ||
                 c == '.';
        });
    const std::string_view payload = url.substr(comma + 1);
    if (typeOK && std::all_of(payload.begin(), payload.end(), isBase64Char)) {
      return std::string(url);
    }
  }
  return "about:invalid";
}

// What an execution prints: literal text and small values are copied into the current chunk;
// a large value that is printed as it is joins the output by reference.
class Output {
 public:
  void operator+=(std::string_view text) { chunk_ += text; }

  void append(const SharedText& text) {
    if (text.size() < kShareFrom) {
      chunk_ += text.str();
      return;
    }
    // The text collected so far must become a part of its own first, or the large value would be
    // printed ahead of it.
    flush();
    parts_.push_back(text);
  }

  SharedText take() && {
    flush();
    return SharedText::join(std::move(parts_));
  }

 private:
  static constexpr std::size_t kShareFrom = 4096;

  void flush() {
    if (!chunk_.empty()) parts_.emplace_back(std::move(chunk_));
    // A moved-from string has an unspecified value, so it is emptied before more text is added.
    chunk_.clear();
  }

  std::string chunk_;
  std::vector<SharedText> parts_;
};

// Runs one execution. scopes_ holds pointers into the caller's data, innermost scope last, so the
// data must stay alive and unchanged, and the root must be pushed before run().
class Executor {
 public:
  Executor(const std::string& name, const std::map<std::string, Template::Function>& functions)
      : name_(name), functions_(functions) {}

  Status run(const std::vector<Node>& nodes, Output& out) {
    for (const Node& n : nodes) {
      switch (n.op) {
        case Node::Op::Literal:
          out += n.text;
          break;
        case Node::Op::Print: {
          auto v = lookup(n);
          if (!v) return failure(v.error());
          // Works on a copy, so a function's result replaces the value for this print only and the
          // data stays as it was.
          TemplateValue value = **v;
          if (!n.function.empty()) {
            auto applied = functions_.at(n.function)(value);
            if (!applied) {
              return failure(
                  wrap(applied.error(), fmt::format("{}:{}: {}", name_, n.line, n.function)));
            }
            value = std::move(*applied);
          }
          if (auto st = print(n, value, out); !st) return st;
          break;
        }
        case Node::Op::If: {
          auto v = lookup(n);
          if (!v) return failure(v.error());
          // An If opens no scope, so paths in its branches resolve as they do outside. A missing
          // field is an error here too, not a false condition.
          if (auto st = run((*v)->truthy() ? n.body : n.alt, out); !st) return st;
          break;
        }
        case Node::Op::Each: {
          auto v = lookup(n);
          if (!v) return failure(v.error());
          if ((*v)->kind() != TemplateValue::Kind::List) {
            return failure(errorf("{}:{}: {{{{#each {}}}}} needs a list", name_, n.line, n.text));
          }
          for (const TemplateValue& item : (*v)->items()) {
            scopes_.push_back(&item);
            auto st = run(n.body, out);
            // Popped before the status is checked, so the stack is balanced on failure as well.
            scopes_.pop_back();
            if (!st) return st;
          }
          break;
        }
      }
    }
    return {};
  }

  std::vector<const TemplateValue*> scopes_;

 private:
  Result<const TemplateValue*> lookup(const Node& n) const {
    if (n.path.empty()) return scopes_.back();
    const TemplateValue* v = nullptr;
    // Only the first name is searched for from the innermost scope outwards. Scopes that are not
    // maps are skipped, so an #each over plain texts can still reach the outer fields.
    for (auto it = scopes_.rbegin(); it != scopes_.rend() && v == nullptr; ++it) {
      if ((*it)->kind() != TemplateValue::Kind::Map) continue;
      auto f = (*it)->fields().find(n.path[0]);
      if (f != (*it)->fields().end()) v = &f->second;
    }
    // The remaining names are followed from the value found, with no return to outer scopes: if an
    // item has its own "client" without "name", {{client.name}} fails even when an outer client
    // has one.
    for (std::size_t i = 1; v != nullptr && i < n.path.size(); ++i) {
      if (v->kind() != TemplateValue::Kind::Map) {
        v = nullptr;
        break;
      }
      auto f = v->fields().find(n.path[i]);
      v = f == v->fields().end() ? nullptr : &f->second;
    }
    if (v == nullptr) return failure(errorf("{}:{}: {} is not defined", name_, n.line, n.text));
    return v;
  }

  Status print(const Node& n, const TemplateValue& v, Output& out) const {
    using Kind = TemplateValue::Kind;
    // Lists and maps carry an empty text, so without this check they would silently print nothing.
    if (v.kind() == Kind::List || v.kind() == Kind::Map) {
      return failure(errorf("{}:{}: {} is not printable", name_, n.line, n.text));
    }
    switch (n.place) {
      case Place::Plain:
        out.append(v.shared());
        break;
      case Place::Text:
        // Only element text lets a value of kind HTML through as markup; in an attribute the same
        // value is escaped.
        if (v.kind() == Kind::HTML) {
          out.append(v.shared());
        } else {
          out += htmlEscape(v.text());
        }
        break;
      case Place::Attr:
        out += htmlEscape(v.text());
        break;
      case Place::URLAttr:
        // The filter has to see the URL as given, so escaping comes second.
        out += htmlEscape(filterURL(v.text()));
        break;
      case Place::StyleAttr:
      case Place::Style:
        // Style positions have no escaping step, so a value of another kind is refused instead of
        // altered.
        if (v.kind() != Kind::CSS && v.kind() != Kind::Number) {
          return failure(
              errorf("{}:{}: {} is not safe CSS for a style element", name_, n.line, n.text));
        }
        out.append(v.shared());
        break;
    }
    return {};
  }

  const std::string& name_;
  const std::map<std::string, Template::Function>& functions_;
};

}  // namespace

TemplateValue TemplateValue::Number(uint64_t n) {
  TemplateValue v(Kind::Number, fmt::format("{}", n));
  // Kept beside the text because the printed "0" is not empty, yet zero must count as false in
  // truthy().
  v.number_ = n;
  return v;
}

TemplateValue TemplateValue::Bool(bool b) {
  TemplateValue v(Kind::Bool, b ? "true" : "false");
  v.number_ = b ? 1 : 0;
  return v;
}

TemplateValue TemplateValue::List(std::vector<TemplateValue> items) {
  TemplateValue v(Kind::List, "");
  v.items_ = std::move(items);
  return v;
}

TemplateValue TemplateValue::Map(std::map<std::string, TemplateValue> fields) {
  TemplateValue v(Kind::Map, "");
  v.fields_ = std::move(fields);
  return v;
}

// A map is true even when empty. The kinds left to the default case go by their text, so a text
// "0" or "false" is true.
bool TemplateValue::truthy() const {
  switch (kind_) {
    case Kind::Number:
    case Kind::Bool:
      return number_ != 0;
    case Kind::List:
      return !items_.empty();
    case Kind::Map:
      return true;
    default:
      return !text_.empty();
  }
}

Result<Template> Template::Parse(std::string name, std::string_view source, Mode mode,
                                 std::map<std::string, Function> functions) {
  // The parser refers to `name` and `functions`, so both are moved into the template only after
  // parse() has returned. The nodes own copies of their text, so `source` is not needed
  // afterwards.
  Parser parser(name, source, mode, functions);
  auto nodes = parser.parse();
  if (!nodes) return failure(nodes.error());
  Template t;
  t.name_ = std::move(name);
  t.functions_ = std::move(functions);
  // The tree is const and held by a shared pointer, so copies of a template can share it.
  t.nodes_ = std::make_shared<const std::vector<Node>>(std::move(*nodes));
  return t;
}

Result<SharedText> Template::ExecuteShared(const TemplateValue& data) const {
  // A default-constructed Template has no tree; only Parse sets one.
  if (!nodes_) return failure(Error("template is not parsed"));
  Executor exec(name_, functions_);
  // The root value is the outermost scope: it gives {{.}} its meaning at the top level and is
  // where name lookups end.
  exec.scopes_.push_back(&data);
  Output out;
  // On failure the output gathered so far is discarded, so a caller gets either the whole result
  // or an error.
  if (auto st = exec.run(*nodes_, out); !st) return failure(st.error());
  return std::move(out).take();
}

Result<std::string> Template::Execute(const TemplateValue& data) const {
  auto out = ExecuteShared(data);
  if (!out) return failure(out.error());
  return out->str();
}

}  // namespace nolt::core
