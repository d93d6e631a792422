#include "render/renderer.h"

#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "pdfengine/convert.h"
#include "pdfengine/engine.h"

namespace nolt::render {

Result<std::vector<uint8_t>> MemoryFS::ReadFile(std::string_view name) const {
  auto it = files_.find(name);
  if (it == files_.end()) return failure(errorf("open {}: file does not exist", name));
  return std::vector<uint8_t>(it->second.bytes.begin(), it->second.bytes.end());
}

std::optional<std::span<const uint8_t>> MemoryFS::Permanent(std::string_view name) const {
  auto it = files_.find(name);
  if (it == files_.end() || !it->second.permanent) return std::nullopt;
  return it->second.bytes;
}

namespace {

// The engine is built on first use from the first input's fonts, once per renderer: the faces
// are parsed once per process, and a failed build is remembered rather than retried.
class Lazy : public Renderer {
 public:
  std::string_view Name() const override { return kEngineName; }

  Result<std::string> Render(const Input& in) const override {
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
    vocab::theme::Theme theme{in.Theme.Deep, in.Theme.Accent, in.Theme.Soft, in.Theme.Ink};
    return eng_->WithTheme(theme).Render(pdfengine::engineInput(in));
  }

 private:
  mutable std::once_flag once_;
  mutable std::optional<pdfengine::Engine> eng_;
  mutable std::optional<Error> err_;
};

}  // namespace

std::unique_ptr<Renderer> New() {
  return std::make_unique<Lazy>();
}

Renderer& Active() {
  // Never destroyed: taking the engine apart at exit costs time and serves no one.
  static Renderer& active = *New().release();
  return active;
}

}  // namespace nolt::render
