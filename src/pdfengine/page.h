// Device-independent drawing: the primitives the content blocks append to a page (boxes, text
// runs, pictures), and the shapes they are built from. Nothing here talks to the PDF writer;
// draw.h plays a finished page through it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/writer.h"
#include "pdfengine/engine.h"
#include "pdfengine/metrics.h"

namespace nolt::pdfengine {

using Path = std::vector<pdf::Segment>;

// The two colours of a left-to-right gradient.
struct Ramp {
  std::string c0, c1;
};

// A rounded outline a fill is clipped to; radii top-left, top-right, bottom-right, bottom-left.
struct ClipRegion {
  double x = 0, y = 0, w = 0, h = 0;
  double tl = 0, tr = 0, br = 0, bl = 0;
};

struct Box {
  std::optional<Ramp> gradient;
  std::shared_ptr<const Path> path;  // drawn instead of the rectangle when set
  std::optional<ClipRegion> clip;
  std::string fill;    // "#RRGGBB"; empty: no fill
  std::string stroke;  // empty: no stroke
  double x = 0, y = 0, w = 0, h = 0;
  double lw = 0;
  double radius = 0;
};

// One line of text; an empty text draws nothing.
struct Run {
  std::string text;
  std::string color;  // empty: black
  double x = 0, baseline = 0, size = 0;
  double tracking = 0;  // extra space after every glyph
  bool bold = false, italic = false;
};

// A PNG scaled into its box, proportions not kept.
struct Picture {
  std::vector<uint8_t> data;  // PNG bytes; empty draws nothing
  double x = 0, y = 0, w = 0, h = 0;
};

class Structure;

// The start of a marked sequence of a structure element (its type and the sequence's id on
// the page), or with an empty tag the end of the open one.
struct Mark {
  std::string tag;
  int mcid = -1;
};

// The primitives of one page in drawing order; later ones paint over earlier ones. (Kept in one
// list per kind plus the order, rather than a list of variants: smaller, and no copies of
// texts when the card is put underneath.)
class Page {
 public:
  void add(Box b) { push(Kind::Box, boxes_, std::move(b)); }
  void add(Run r) { push(Kind::Run, runs_, std::move(r)); }
  void add(Picture p) { push(Kind::Picture, pictures_, std::move(p)); }
  void add(Mark m) { push(Kind::Mark, marks_, std::move(m)); }

  // Puts `boxes` underneath everything already on the page, in their order.
  void underlay(std::vector<Box> boxes);

  // Calls f with each primitive (const Box&, const Run&, const Picture&, const Mark&) in drawing
  // order and stops at the first call that returns false.
  template <class F>
  void forEach(F&& f) const {
    for (const Entry& e : order_) {
      bool go = e.kind == Kind::Box       ? f(boxes_[e.index])
                : e.kind == Kind::Run     ? f(runs_[e.index])
                : e.kind == Kind::Picture ? f(pictures_[e.index])
                                          : f(marks_[e.index]);
      if (!go) return;
    }
  }

  const std::vector<Box>& boxes() const { return boxes_; }
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<Picture>& pictures() const { return pictures_; }
  std::size_t size() const { return order_.size(); }

  double bottom = 0;  // where this page's card ends

  // The document's structure while it is laid out (none: the page is not tagged), this page's
  // position in the document and the id of its next marked sequence.
  Structure* tags = nullptr;
  int index = 0;
  int nextMcid = 0;

 private:
  enum class Kind : uint8_t { Box, Run, Picture, Mark };
  struct Entry {
    Kind kind;
    uint32_t index;
  };
  template <class T>
  void push(Kind kind, std::vector<T>& list, T item) {
    order_.push_back({kind, static_cast<uint32_t>(list.size())});
    list.push_back(std::move(item));
  }

  std::vector<Entry> order_;
  std::vector<Box> boxes_;
  std::vector<Run> runs_;
  std::vector<Picture> pictures_;
  std::vector<Mark> marks_;
};

// A picture of a copy of `png`.
Picture picture(const std::vector<uint8_t>& png, double x, double y, double w, double h);

// A filled rectangle: the common box.
Box fillBox(double x, double y, double w, double h, std::string fill,
            std::optional<ClipRegion> clip = std::nullopt);

// A rectangle with rounded corners (each radius limited to half the shorter side); square
// corners get no curve, so the path has 6 to 10 segments.
Path roundedPath(double x, double y, double w, double h, double tl, double tr, double br,
                 double bl);
// A circle of diameter d centred at (cx, cy), four curves.
Path discPath(double cx, double cy, double d);

// The page card: its paper and four borders, to be placed under everything on the page.
std::vector<Box> cardFor(const Engine& e, const Metrics& m, double bottom);

// Closes the page: its card, ending at `bottom`, goes underneath what is already drawn.
void closePage(const Engine& e, const Metrics& m, Page& page, double bottom);

}  // namespace nolt::pdfengine
