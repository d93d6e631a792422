// A small template engine for the document and its stylesheet.
//
// Syntax: {{path}} prints a value, {{fn path}} prints a function of it, {{#if path}} ...
// {{else}} ... {{/if}} and {{#each path}} ... {{/each}} choose and repeat. A path is "." (the
// current value) or dotted field names ("Labels.DocTitle"); its first name is looked up in the
// innermost {{#each}} element first, then outwards to the data itself.
//
// An HTML template escapes every value for the place it stands, found while parsing: element
// text, a quoted attribute value (src and href also accept only data:image base64 URLs), or a
// style element or attribute (only numbers and values of the safe CSS kind). Values of the safe
// HTML kind are printed as they are in element text only. A value anywhere else (a tag name, an
// unquoted attribute, an event handler, a script, a comment) is refused when the template is
// parsed. A text template prints every value as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/sharedtext.h"

namespace nolt::core {

class TemplateValue {
 public:
  enum class Kind { Text, HTML, CSS, Number, Bool, List, Map };

  TemplateValue() = default;
  static TemplateValue Text(SharedText s) { return {Kind::Text, std::move(s)}; }
  // Markup already safe to place in element text as it is.
  static TemplateValue HTML(SharedText s) { return {Kind::HTML, std::move(s)}; }
  // Style rules already safe to place in a style element as they are.
  static TemplateValue CSS(SharedText s) { return {Kind::CSS, std::move(s)}; }
  static TemplateValue Number(uint64_t n);
  static TemplateValue Bool(bool b);
  static TemplateValue List(std::vector<TemplateValue> items);
  static TemplateValue Map(std::map<std::string, TemplateValue> fields);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_.str(); }
  const SharedText& shared() const { return text_; }
  uint64_t number() const { return number_; }
  const std::vector<TemplateValue>& items() const { return items_; }
  const std::map<std::string, TemplateValue>& fields() const { return fields_; }

  // Whether {{#if}} takes its first branch: true, a non-zero number, a non-empty text or list,
  // any map.
  bool truthy() const;

 private:
  TemplateValue(Kind kind, SharedText text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_ = Kind::Text;
  SharedText text_;
  uint64_t number_ = 0;
  std::vector<TemplateValue> items_;
  std::map<std::string, TemplateValue> fields_;
};

class Template {
 public:
  enum class Mode { Text, HTML };
  // A template function: its argument's value to the value printed, or an error that ends the
  // execution.
  using Function = std::function<Result<TemplateValue>(const TemplateValue&)>;

  // Parses `source`. Fails with "NAME:LINE: " and what is wrong: an unclosed or unknown action,
  // an unknown function, a section closed by the wrong tag or left open, or (HTML) a value in a
  // place where it cannot be escaped, or a section that ends in another place than it began.
  [[nodiscard]] static Result<Template> Parse(std::string name, std::string_view source, Mode mode,
                                              std::map<std::string, Function> functions = {});

  // The output for `data`. Fails with "NAME:LINE: " and what is wrong: a name that is not
  // defined, {{#each}} over something that is not a list, a list or map printed, a value of
  // the wrong kind for a style element, or a function's error.
  [[nodiscard]] Result<std::string> Execute(const TemplateValue& data) const;
  // The same output as a shared text that holds the large values it prints (a font, a
  // stylesheet) by reference instead of copying them; it is joined only when read.
  [[nodiscard]] Result<SharedText> ExecuteShared(const TemplateValue& data) const;

  const std::string& name() const { return name_; }

  struct Node;

 private:
  std::string name_;
  std::map<std::string, Function> functions_;
  std::shared_ptr<const std::vector<Node>> nodes_;
};

}  // namespace nolt::core
