#include "pdfengine/renderer.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "pdfengine/convert.h"
#include "pdfengine/engine.h"
#include "util/utf8.h"

namespace nolt::render {
namespace {

// The engine is built on first use from the first input's fonts, once per renderer: the faces
// are parsed once per process, and a failed build is remembered rather than retried.
class Lazy : public Renderer {
 public:
  std::string_view Name() const override { return pdfengine::kEngineName; }

  Result<std::string> Render(const Input& in) const override {
    auto eng = engine(in);
    if (!eng) return failure(eng.error());
    vocab::theme::Theme theme{in.Theme.Deep, in.Theme.Accent, in.Theme.Soft, in.Theme.Ink};
    return (*eng)->WithTheme(theme).Render(pdfengine::engineInput(in));
  }

  std::vector<UnshowableText> Unshowable(const Input& in) const override {
    auto eng = engine(in);
    if (!eng) return {};
    std::vector<UnshowableText> out;
    // A field met several times (the parts of one line) is named once, with all its characters.
    auto check = [&](const std::string& field, std::initializer_list<std::string_view> texts) {
      for (std::string_view t : texts) {
        for (std::size_t pos = 0; pos < t.size();) {
          utf8::Rune r = utf8::decode(t, pos);
          pos += r.width;
          if (!r.valid || (*eng)->Draws(r.value)) continue;
          if (out.empty() || out.back().field != field) out.push_back({field, {}});
          auto& chars = out.back().characters;
          if (std::find(chars.begin(), chars.end(), r.value) == chars.end())
            chars.push_back(r.value);
        }
      }
    };
    check("company name", {in.CompanyName});
    check("company address", {in.CompanyAddress});
    check("recipient name", {in.RecipientName});
    check("recipient company", {in.RecipientCompany});
    check("recipient address", {in.RecipientAddress});
    check("subject", {in.Subject});
    check("note", {in.Note});
    for (const Item& item : in.Items) {
      std::string field = fmt::format("item {}", item.No);
      check(field, {item.DisplayDesc, item.UoM});
      for (const DescriptionLine& d : item.DescriptionLines)
        check(field, {d.Text});
      for (const SubItem& part : item.SubItems) {
        check(field, {part.Description, part.UoM});
        for (const std::string& b : part.Bullets)
          check(field, {b});
      }
    }
    for (const std::string& term : in.Terms)
      check("terms", {term});
    return out;
  }

 private:
  // The engine, built on the first call from that input's fonts.
  Result<const pdfengine::Engine*> engine(const Input& in) const {
    std::call_once(once_, [&] {
      if (!in.Fonts) {
        err_ = Error("no fonts to read");
        return;
      }
      auto built = pdfengine::NewEngine(*in.Fonts, pdfengine::kRegularFaceName,
                                        pdfengine::kBoldFaceName, pdfengine::kItalicFaceName);
      if (built) {
        eng_.emplace(std::move(*built));
      } else {
        err_ = built.error();
      }
    });
    if (err_) return failure(wrap(*err_, "load render engine"));
    return &*eng_;
  }

  mutable std::once_flag once_;
  mutable std::optional<pdfengine::Engine> eng_;
  mutable std::optional<Error> err_;
};

}  // namespace

}  // namespace nolt::render

namespace nolt::pdfengine {

std::unique_ptr<render::Renderer> NewRenderer() {
  return std::make_unique<render::Lazy>();
}

render::Renderer& ActiveRenderer() {
  // Never destroyed: taking the engine apart at exit costs time and serves no one.
  static render::Renderer& active = *NewRenderer().release();
  return active;
}

}  // namespace nolt::pdfengine
