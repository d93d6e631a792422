// An immutable text that copies share instead of duplicating. The embedded fonts and pictures
// travel through every quotation as base64 text of half a megabyte each, and the stylesheet that
// carries the fonts travels into the document; copying them with each quotation, template value
// and render input cost more than the rest of a command's work.
//
// A text can also be made only when something first reads it: a deferred text knows its size
// and how to make itself, and a joined text is its parts one after another. A document that
// holds a stylesheet that holds a font is then three small records until a reader asks for its
// characters, and a render, which never does, pays for none of them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace nolt {

class SharedText {
 public:
  SharedText() = default;
  // Implicit both ways, so a field of this type reads and assigns like a std::string.
  SharedText(std::string text)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  // A text of `size` bytes that `make` returns when the text is first read; `make` must return
  // exactly that many bytes. It may run on any thread that reads the text, once.
  static SharedText deferred(std::size_t size, std::function<std::string()> make);
  // The parts one after another, joined when first read.
  static SharedText join(std::vector<SharedText> parts);

  const std::string& str() const {
    if (later_) return later_->get();
    return text_ ? *text_ : empty_();
  }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }

  // Neither reads a deferred text.
  std::size_t size() const { return later_ ? later_->size : text_ ? text_->size() : 0; }
  bool empty() const { return size() == 0; }

  bool starts_with(std::string_view prefix) const { return str().starts_with(prefix); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& os, const SharedText& t) { return os << t.str(); }

 private:
  struct Later {
    std::size_t size = 0;
    std::function<std::string()> make;
    std::once_flag once;
    std::string text;

    const std::string& get() {
      std::call_once(once, [this] {
        text = make();
        make = nullptr;  // whatever it held (the parts of a join) is no longer needed
      });
      return text;
    }
  };

  static const std::string& empty_() {
    static const std::string none;
    return none;
  }

  std::shared_ptr<const std::string> text_;
  std::shared_ptr<Later> later_;
};

inline SharedText SharedText::deferred(std::size_t size, std::function<std::string()> make) {
  SharedText t;
  if (size == 0) return t;
  t.later_ = std::make_shared<Later>();
  t.later_->size = size;
  t.later_->make = std::move(make);
  return t;
}

inline SharedText SharedText::join(std::vector<SharedText> parts) {
  std::erase_if(parts, [](const SharedText& p) { return p.empty(); });
  if (parts.empty()) return {};
  if (parts.size() == 1) return std::move(parts.front());
  std::size_t size = 0;
  for (const SharedText& p : parts)
    size += p.size();
  return deferred(size, [parts = std::move(parts), size] {
    std::string out;
    out.reserve(size);
    for (const SharedText& p : parts)
      out += p.str();
    return out;
  });
}

}  // namespace nolt
