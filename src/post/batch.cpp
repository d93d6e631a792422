#include "post/batch.h"

#include <algorithm>
#include <list>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "post/clips.h"
#include "post/gradient.h"
#include "post/pdfobject.h"

namespace nolt::post {
namespace {

// A pass writes every object anew ("N 0 obj", a line feed, the body, a line feed, "endobj")
// and the next pass reads the body back with those two line feeds, so a body set by pass p
// is read by pass q, and written by the last pass R, with q - p and R - p pairs around it.
// The source document's bodies count as set by pass 1: the first pass reads them as they are.
// The line feeds are only added when a body is read or written out.
struct Object {
  std::string_view source;             // the body as the source document holds it
  std::optional<std::string> made;     // the body a pass set
  std::optional<std::string> content;  // a content stream a pass rewrote, not yet encoded
  int setAt = 1;
};

std::string wrapped(std::string_view body, int pairs) {
  std::string out;
  out.reserve(body.size() + 2 * static_cast<std::size_t>(pairs));
  out.append(static_cast<std::size_t>(pairs), '\n').append(body);
  out.append(static_cast<std::size_t>(pairs), '\n');
  return out;
}

class Batch {
 public:
  Batch(std::string_view pdf, OffsetTable offsets)
      : pdf_(pdf), offsets_(std::move(offsets)), pages_(pageObjectNumbers(pdf_, offsets_)) {}

  // Every object from 1 to the largest, as the first pass's rebuild reads them (a document
  // that fails here fails that rebuild, after the checks of the pass before it).
  Status read() {
    largest_ = offsets_.empty() ? 0 : offsets_.rbegin()->first;
    for (int n = 1; n <= largest_; n++) {
      auto it = offsets_.find(n);
      auto body = objectBody(pdf_, it == offsets_.end() ? 0 : it->second);
      if (!body) return failure(body.error());
      objects_[n].source = *body;
    }
    return {};
  }

  Status clip(int page, std::span<const ClippedFill> fills, Rgb sentinel) {
    ++pass_;
    auto obj = contentObject(page);
    if (!obj) return failure(obj.error());
    auto content = contentOf(*obj);
    if (!content) return failure(content.error());
    auto clipped = clipContent(*content, fills, sentinel);
    if (!clipped) return failure(clipped.error());
    largest_ = std::max(largest_, *obj);
    setContent(*obj, std::move(*clipped));
    return {};
  }

  Status shade(int page, std::span<Gradient> gradients, Rgb sentinel) {
    ++pass_;
    auto obj = contentObject(page);
    if (!obj) return failure(obj.error());
    auto content = contentOf(*obj);
    if (!content) return failure(content.error());
    const int first = largest_ + 1;
    auto shaded = shadeContent(std::move(*content), gradients, first, sentinel);
    if (!shaded) return failure(shaded.error());
    auto holder = resourceObject(pdf_, offsets_, pages_, page);
    if (!holder) return failure(holder.error());
    if (static_cast<int64_t>(first) + static_cast<int64_t>(gradients.size()) - 1 >
        kMaxObjectNumber) {
      return failure(Error::withCause(
          fmt::format("{}: pattern numbers out of range", errMalformedObject().message()),
          errMalformedObject()));
    }
    largest_ = std::max<int>({largest_, *obj, first + static_cast<int>(gradients.size()) - 1});
    for (const Gradient& g : gradients)
      set(g.objNum, patternObject(g));
    if (objects_.contains(*holder)) {  // a pass rewrites objects 1 to the largest only
      auto resources = resourcesWithPattern(bodyNow(*holder), *holder, gradients);
      if (!resources) return failure(resources.error());
      set(*holder, std::move(*resources));
    }
    setContent(*obj, std::move(*shaded));
    return {};
  }

  // The document as the last pass writes it; the source unchanged when no pass ran.
  std::string write() const {
    if (pass_ == 0) return std::string(pdf_);
    std::list<std::string> encoded;  // the bodies point into it (a list never moves)
    std::map<int, BodyText> bodies;
    for (const auto& [n, o] : objects_) {
      std::string_view text = o.made ? std::string_view(*o.made) : o.source;
      if (o.content) text = encoded.emplace_back(reencodeStream(*o.content));
      bodies[n] = BodyText(text, pass_ - o.setAt);
    }
    return assemblePDF(bodies, largest_, trailerInfo(pdf_));
  }

 private:
  // The page list and each page's /Contents and /Resources entries are the same in every
  // pass's document (the passes change content streams, resource dictionaries and add
  // patterns), so they are read from the source.
  Result<int> contentObject(int page) const {
    return pageContentObject(pdf_, offsets_, pages_, page);
  }

  Result<std::string> contentOf(int obj) const {
    auto it = objects_.find(obj);
    if (it != objects_.end() && it->second.content) return *it->second.content;
    auto at = offsets_.find(obj);
    auto body = objectBody(pdf_, at == offsets_.end() ? 0 : at->second);
    if (!body) return failure(body.error());
    return decodeStream(*body);
  }

  // The body of `n` as the current pass reads it from the previous pass's document.
  std::string bodyNow(int n) const {
    const Object& o = objects_.at(n);
    return wrapped(o.made ? std::string_view(*o.made) : o.source, pass_ - o.setAt);
  }

  void set(int n, std::string body) {
    Object& o = objects_[n];
    o.made = std::move(body);
    o.content.reset();
    o.setAt = pass_;
  }

  void setContent(int n, std::string content) {
    Object& o = objects_[n];
    o.content = std::move(content);
    o.made.reset();
    o.setAt = pass_;
  }

  std::string_view pdf_;
  OffsetTable offsets_;
  std::vector<int> pages_;
  std::map<int, Object> objects_;
  int largest_ = 0;
  int pass_ = 0;
};

}  // namespace

Result<std::string> injectAll(std::string_view pdf, std::span<const std::vector<ClippedFill>> clips,
                              std::span<std::vector<Gradient>> gradients, Rgb clipSentinel,
                              Rgb gradientSentinel) {
  // The passes in the order they run, each named as its failures are.
  std::vector<std::pair<bool, std::size_t>> passes;  // (clip pass, page)
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (!clips[i].empty()) passes.emplace_back(true, i);
  }
  for (std::size_t i = 0; i < gradients.size(); ++i) {
    if (!gradients[i].empty()) passes.emplace_back(false, i);
  }
  auto label = [](bool clip, std::size_t page) {
    return clip ? fmt::format("page {} clips", page) : fmt::format("page {} gradient", page);
  };
  if (passes.empty()) return std::string(pdf);

  auto offsets = parseXrefOffsets(pdf);
  if (!offsets) return failure(wrap(offsets.error(), label(passes[0].first, passes[0].second)));
  Batch batch(pdf, std::move(*offsets));
  if (auto st = batch.read(); !st) {
    return failure(wrap(st.error(), label(passes[0].first, passes[0].second)));
  }
  for (const auto& [isClip, page] : passes) {
    const int index = static_cast<int>(page);
    Status st = isClip ? batch.clip(index, clips[page], clipSentinel)
                       : batch.shade(index, gradients[page], gradientSentinel);
    if (!st) return failure(wrap(st.error(), label(isClip, page)));
  }
  return batch.write();
}

}  // namespace nolt::post
