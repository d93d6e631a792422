// The document's logical structure for screen readers and reflowing viewers: a tree of
// standard structure elements (Document, H1, P, Table, TR, TH, TD, L, LI, Figure, Link) built
// while the pages are laid out, in reading order. Layout brackets the primitives of each
// leaf element with marks on the page; whatever no mark encloses (frames, rules, gradients,
// the page line) is written as an artifact.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "pdfengine/page.h"
#include "post/amend.h"

namespace nolt::pdfengine {

class Structure {
 public:
  // One kid of an element: another element, a marked sequence of a page, or an annotation.
  struct Kid {
    enum class Kind { Element, Content, Annotation } kind = Kind::Element;
    int index = 0;  // the element, the sequence's MCID, or the annotation (in links())
    int page = 0;
  };
  struct Node {
    std::string type;
    int parent = -1;
    std::string alt;        // alternative text of a figure
    std::vector<Kid> kids;  // in reading order
  };
  // A link annotation over a box of a page, top-down points.
  struct Link {
    int page = 0;
    double x = 0, y = 0, w = 0, h = 0;
    std::string uri, contents;
    int node = -1;
  };

  Structure();  // node 0 is the Document

  int add(int parent, std::string type, std::string alt = {});
  void mark(int node, int page, int mcid);
  void link(Link l);

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<Link>& links() const { return links_; }

  // Where layout is: the items table, and the description cell a split row continues in.
  int table = -1, continued = -1;

 private:
  std::vector<Node> nodes_;
  std::vector<Link> links_;
};

// A new element under `parent` when the page is tagged, else -1.
int element(Page& page, int parent, std::string type, std::string alt = {});

// The primitives added while it lives make up one marked sequence of element `node` (nothing
// when the node is -1 or the page untagged).
class Tagged {
 public:
  Tagged(Page& page, int node);
  ~Tagged();
  Tagged(const Tagged&) = delete;
  Tagged& operator=(const Tagged&) = delete;

 private:
  Page& page_;
  bool open_ = false;
};

// Adds to `a` the structure tree, its parent tree and the link annotations as objects numbered
// from `next`, each page's /StructParents (and /Annots, /Tabs), and the catalog's
// /StructTreeRoot and /MarkInfo. `pageObjects` are the pages' object numbers in order.
void writeStructure(const Structure& s, std::span<const int> pageObjects, int& next,
                    post::Amendment& a);

}  // namespace nolt::pdfengine
