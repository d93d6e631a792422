#include "pdfengine/rows.h"

#include <algorithm>
#include <cmath>

namespace nolt::pdfengine {

std::size_t countItems(const std::vector<SubLine>& subs, std::size_t n) {
  n = std::min(n, subs.size());
  return static_cast<std::size_t>(std::count_if(subs.begin(),
                                                subs.begin() + static_cast<std::ptrdiff_t>(n),
                                                [](const SubLine& s) { return s.first; }));
}

std::size_t countItems(const std::vector<SubLine>& subs) {
  return countItems(subs, subs.size());
}

double rowHeightWithMin(std::size_t lines, const std::vector<SubLine>& subs, std::size_t nSubs,
                        double padY, double minPx) {
  double content = kRowLinePx * static_cast<double>(lines);
  if (nSubs > 0) {
    content += subGapPx + liMarginPx * static_cast<double>(countItems(subs, nSubs)) +
               kRowLinePx * static_cast<double>(nSubs);
  }
  if (content < minPx) content = minPx;
  return padY + 0.75 * std::floor(content + kEpsilon) + 1.5;
}

double rowHeight(std::size_t lines, const std::vector<SubLine>& subs, double padY) {
  return rowHeightWithMin(lines, subs, subs.size(), padY, 0);
}

std::vector<SubLine> wrapBullets(const Engine& e, const std::vector<std::string>& bullets,
                                 double width) {
  std::vector<SubLine> out;
  for (const std::string& b : bullets) {
    bool first = true;
    for (std::string& line : e.Wrap(b, kBodySize, width)) {
      out.push_back({std::move(line), first});
      first = false;
    }
  }
  return out;
}

std::vector<RowBlock> measureRows(const Engine& e, const Input& in, const Metrics& m) {
  const auto& x = m.colX;
  double descW = x[colQty] - x[colDesc] - 0.75 - 15;
  double subW = descW - 12;
  double partW = x[colQty] - x[colDesc] - 0.75 - 22.5 - 7.5;
  double partBulletW = partW - 22.5;
  double scopeW = x[colLast] - x[colDesc] - 0.75 - 22.5 - 7.5;
  double parentW = x[colLast] - x[colDesc] - 0.75 - 15;

  std::vector<RowBlock> rows;
  for (const Item& item : in.Items) {
    auto mainRow = [&] {
      RowBlock r{&item,
                 std::nullopt,
                 e.Wrap(item.DescMain, kBodySize, descW),
                 wrapBullets(e, item.SubItems, subW),
                 0,
                 RowKind::Main};
      r.height = rowHeightWithMin(r.lines.size(), r.subs, r.subs.size(), 15, 15.95);
      rows.push_back(std::move(r));
    };
    auto scopeRow = [&](Part part, std::vector<SubLine> subs) {
      RowBlock r{&item, std::nullopt,  e.Wrap(part.Desc, kBodySize, scopeW), std::move(subs),
                 0,     RowKind::Scope};
      r.part = std::move(part);
      r.height = rowHeight(r.lines.size(), r.subs, 9);
      rows.push_back(std::move(r));
    };
    if (!item.Package) {
      mainRow();
      for (const DescLine& d : item.DescLines) {
        Part p;
        p.SubNo = d.No;
        p.Desc = d.Text;
        scopeRow(std::move(p), {});
      }
    } else if (item.Package->ShowPrices) {
      RowBlock title{&item, std::nullopt,        e.Wrap(item.DescMain, kBodySize, parentW), {},
                     0,     RowKind::ParentTitle};
      title.height = rowHeight(title.lines.size(), title.subs, 15);
      rows.push_back(std::move(title));
      for (const Part& part : item.Package->Parts) {
        RowBlock r{&item,
                   part,
                   e.Wrap(part.Desc, kBodySize, partW),
                   wrapBullets(e, part.Bullets, partBulletW),
                   0,
                   RowKind::Part};
        r.height = rowHeightWithMin(r.lines.size(), r.subs, r.subs.size(), 9, 15.95);
        rows.push_back(std::move(r));
      }
    } else {
      mainRow();
      for (const Part& part : item.Package->Parts) {
        scopeRow(part, wrapBullets(e, part.Bullets, scopeW - 22.5));
      }
    }
  }
  return rows;
}

}  // namespace nolt::pdfengine
