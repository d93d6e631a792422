/*
 * Collects a tree of tagged elements while pages are laid out, then turns it into PDF objects.
 * Layout calls element() to grow the tree and holds a Tagged while it draws, which gives the same
 * MCID to the page's primitives and to the element's kids. Node ids are indexes into nodes_, which
 * only grows, so they stay valid throughout. writeStructure() runs after layout: it reserves all
 * object numbers first, writes each element, and fills the parent tree that leads from page
 * content and links back to elements.
 */
#include "pdfengine/structure.h"

#include <map>

#include <fmt/format.h>

#include "pdf/textstring.h"

namespace nolt::pdfengine {
namespace {

// Writes a PDF hex string, so parentheses and backslashes need no escaping: "a(" becomes <6128>.
std::string hexBytes(std::string_view s) {
  std::string out = "<";
  for (unsigned char c : s)
    out += fmt::format("{:02X}", c);
  return out + ">";
}

// Drops needless decimals: 12.50 becomes 12.5 and 100.00 becomes 100. The loop stops at the
// decimal point at the latest, so zeros of the whole part survive.
std::string coord(double v) {
  std::string s = fmt::format("{:.2f}", v);
  while (s.back() == '0')
    s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

Structure::Structure() {
  // Parent -1 marks the top: writeStructure() points such a node at the tree root instead of at
  // another element.
  nodes_.push_back({"Document", -1, {}, {}});
}

int Structure::add(int parent, std::string type, std::string alt) {
  // An unknown parent, -1 included, falls back to the Document, so no element is left out of the
  // tree.
  if (parent < 0 || parent >= static_cast<int>(nodes_.size())) parent = 0;
  const int id = static_cast<int>(nodes_.size());
  nodes_.push_back({std::move(type), parent, std::move(alt), {}});
  // Looked up by index after the push_back above, which may have moved the nodes.
  nodes_[static_cast<std::size_t>(parent)].kids.push_back({Kid::Kind::Element, id, 0});
  return id;
}

// The node must exist: at() throws for a bad index, where add() falls back to the Document.
void Structure::mark(int node, int page, int mcid) {
  nodes_.at(static_cast<std::size_t>(node)).kids.push_back({Kid::Kind::Content, mcid, page});
}

void Structure::link(Link l) {
  const int node = l.node;
  links_.push_back(std::move(l));
  // A link without an element keeps its annotation; for node -1, writeStructure() files it under
  // the Document.
  if (node >= 0 && node < static_cast<int>(nodes_.size())) {
    nodes_[static_cast<std::size_t>(node)].kids.push_back(
        {Kid::Kind::Annotation, static_cast<int>(links_.size() - 1), links_.back().page});
  }
}

int element(Page& page, int parent, std::string type, std::string alt) {
  // Tagged takes this -1 as nothing to mark, so callers need not check whether the page is tagged.
  if (!page.tags) return -1;
  return page.tags->add(parent, std::move(type), std::move(alt));
}

Tagged::Tagged(Page& page, int node) : page_(page) {
  if (!page.tags || node < 0) return;
  // The counter belongs to the page, so MCIDs are unique per page only and mark() must store the
  // page too.
  const int mcid = page.nextMcid++;
  page.tags->mark(node, page.index, mcid);
  page.add(Mark{page.tags->nodes()[static_cast<std::size_t>(node)].type, mcid});
  open_ = true;
}

Tagged::~Tagged() {
  if (open_) page_.add(Mark{});
}

void writeStructure(const Structure& s, std::span<const int> pageObjects, int& next,
                    post::Amendment& a) {
  const auto& nodes = s.nodes();
  // Numbers are handed out before anything is written because elements refer to kids that come
  // later. With next at 10, three nodes and one link: root 10, elements 11 to 13, annotation 14,
  // parent tree 15, and next ends at 16.
  const int root = next++;
  std::vector<int> objs(nodes.size());
  for (int& o : objs)
    o = next++;
  std::vector<int> annots(s.links().size());
  for (int& o : annots)
    o = next++;
  const int parentTree = next++;
  const int pages = static_cast<int>(pageObjects.size());
  auto pageRef = [&](int page) {
    return page >= 0 && page < pages ? pageObjects[static_cast<std::size_t>(page)] : 0;
  };

  // Which element each marked sequence of a page belongs to, by MCID.
  std::vector<std::map<int, int>> owners(static_cast<std::size_t>(std::max(pages, 0)));
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const auto& node = nodes[n];
    std::string kids;
    int firstPage = -1;
    // The page of the first content kid becomes the element's /Pg. Sequences on that page can then
    // be bare MCIDs, while those on others must name their page, as when a paragraph runs over a
    // page break.
    for (const auto& k : node.kids) {
      if (k.kind == Structure::Kid::Kind::Content && firstPage < 0) firstPage = k.page;
    }
    for (const auto& k : node.kids) {
      if (!kids.empty()) kids += ' ';
      switch (k.kind) {
        case Structure::Kid::Kind::Element:
          kids += fmt::format("{} 0 R", objs[static_cast<std::size_t>(k.index)]);
          break;
        case Structure::Kid::Kind::Content:
          if (k.page >= 0 && k.page < pages)
            owners[static_cast<std::size_t>(k.page)][k.index] = static_cast<int>(n);
          kids += k.page == firstPage
                      ? fmt::format("{}", k.index)
                      : fmt::format("<</Type/MCR/Pg {} 0 R/MCID {}>>", pageRef(k.page), k.index);
          break;
        case Structure::Kid::Kind::Annotation:
          kids += fmt::format("<</Type/OBJR/Obj {} 0 R/Pg {} 0 R>>",
                              annots[static_cast<std::size_t>(k.index)], pageRef(k.page));
          break;
      }
    }
    // /Type is optional for an element and left out: a document has hundreds of them.
    std::string body =
        fmt::format("<</S/{}/P {} 0 R", node.type,
                    node.parent < 0 ? root : objs[static_cast<std::size_t>(node.parent)]);
    if (firstPage >= 0) body += fmt::format("/Pg {} 0 R", pageRef(firstPage));
    if (!node.alt.empty()) body += "/Alt " + pdf::TextString(node.alt);
    // A lone kid is written without brackets; an element with none gets an empty array.
    const bool single = node.kids.size() == 1;
    body += (single ? "/K " + kids : "/K [" + kids + "]") + ">>";
    a.added[objs[n]] = std::move(body);
  }

  std::string nums;
  for (int p = 0; p < pages; ++p) {
    std::string refs;
    const auto& owned = owners[static_cast<std::size_t>(p)];
    // MCIDs run from 0 without gaps on every page; a sequence no element claims has none.
    int count = owned.empty() ? 0 : owned.rbegin()->first + 1;
    // A reference's position in the array is its MCID, so gaps must be filled: owners for 0 and 2
    // give three references, the middle one to the Document.
    for (int mcid = 0; mcid < count; ++mcid) {
      auto it = owned.find(mcid);
      refs += fmt::format("{}{} 0 R", refs.empty() ? "" : " ",
                          objs[static_cast<std::size_t>(it == owned.end() ? 0 : it->second)]);
    }
    nums += fmt::format("{} [{}] ", p, refs);
    a.entries[pageRef(p)] += fmt::format(" /StructParents {}", p);
  }
  std::map<int, std::string> pageAnnots;
  for (std::size_t i = 0; i < s.links().size(); ++i) {
    const auto& l = s.links()[i];
    // Link keys follow the page keys, which keeps the number tree sorted: with 3 pages, the first
    // link has key 3.
    const int key = pages + static_cast<int>(i);
    nums += fmt::format("{} {} 0 R ", key, objs[static_cast<std::size_t>(std::max(l.node, 0))]);
    // Printed (flag 4) as the archival form asks; no border of its own.
    a.added[annots[i]] = fmt::format(
        "<</Type/Annot/Subtype/Link/Rect [{} {} {} {}]/Border [0 0 0]/F 4/Contents {}"
        "/A <</S/URI/URI {}>>/StructParent {}>>",
        coord(l.x), coord(kPageH - l.y - l.h), coord(l.x + l.w), coord(kPageH - l.y),
        pdf::TextString(l.contents), hexBytes(l.uri), key);
    pageAnnots[l.page] += fmt::format(" {} 0 R", annots[i]);
  }
  // Links are gathered by page first so that each page gets a single /Annots; substr(1) drops the
  // list's leading space.
  for (const auto& [page, list] : pageAnnots)
    a.entries[pageRef(page)] += fmt::format(" /Annots [{}] /Tabs /S", list.substr(1));
  a.added[parentTree] = "<</Nums [" + nums + "]>>";
  a.added[root] = fmt::format(
      "<</Type/StructTreeRoot/K [{} 0 R]/ParentTree {} 0 R"
      "/ParentTreeNextKey {}>>",
      objs[0], parentTree, pages + static_cast<int>(s.links().size()));
  // Relies on the catalog being object 1.
  a.entries[1] += fmt::format(" /StructTreeRoot {} 0 R /MarkInfo << /Marked true >>", root);
}

}  // namespace nolt::pdfengine
