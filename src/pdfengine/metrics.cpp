#include "pdfengine/metrics.h"

#include <algorithm>
#include <cmath>

#include "pdfengine/notelayout.h"
#include "vocab/currency.h"

namespace nolt::pdfengine {
namespace {

std::size_t lineCount(const Engine& e, std::string_view text, double size, double maxW,
                      bool bold = false) {
  return e.Wrap(text, size, maxW, bold).size();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += ' ';
    out += l;
  }
  return out;
}

double positive(std::size_t n) {
  return n > 0 ? static_cast<double>(n - 1) : 0.0;
}

}  // namespace

std::array<double, 8> columnEdges(double tableX, double tableW) {
  std::array<double, 8> x{};
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = tableX + px(colOffsetsPx[i]);
  x[colLast] = tableX + tableW;
  return x;
}

Input withEffectiveLabels(Input in) {
  in.Labels = in.Labels.WithDefaults();
  return in;
}

double letterheadBand(const Engine& e, const Input& in, const Metrics& m) {
  double top = m.cardY + kRule + px(ribbonH) + px(leadPadYTop);
  double h1W = m.innerW - kLogoSize - kLogoGap;
  std::size_t nameLines = lineCount(e, in.CompanyName, px(h1SizePx), h1W);
  std::size_t addressLines =
      lineCount(e, joined(in.CompanyAddress), px(leadPSizePx), px(brandMaxW));
  double textBottom = top + kAddressDrop + kNamePitch * positive(nameLines) +
                      kAddressPitch * positive(addressLines) + kAddressDescent;
  return std::max(top + kLogoSize, textBottom);
}

RecipientLines recipientLines(const Engine& e, const Input& in, double leftW) {
  double w = leftW - 1.5 - 21;
  RecipientLines r;
  r.name = e.Wrap(in.RecipientName, kRecipientNameSize, w, true);
  r.company = e.Wrap(in.RecipientCompany, kBodySize, w, true);
  if (!in.RecipientAddress.empty()) r.address = e.Wrap(in.RecipientAddress, kBodySize, w);
  return r;
}

std::array<std::pair<std::string, std::string>, 4> metaRows(const Input& in) {
  return {{{in.Labels.MetaQuotationNo, in.QuoteNumber},
           {in.Labels.MetaIssueDate, in.Date},
           {in.Labels.MetaValidUntil, in.ValidUntil},
           {in.Labels.MetaRevision, in.Revision}}};
}

double metaLabelWidth(const Engine& e, const Input& in) {
  auto rows = metaRows(in);
  const std::string* longest = &rows[0].first;
  for (const auto& [label, value] : rows) {
    if (label.size() > longest->size()) longest = &label;
  }
  return std::min(e.Width(*longest, kBodySize, true), metaLabelMaxW);
}

double metaHeight(const Engine& e, const Input& in, const Metrics& m) {
  double valueW = m.infoRightW - 0.75 - 12 - 0.75 - 12 - metaLabelWidth(e, in);
  std::size_t lines = 0;
  for (const auto& [label, value] : metaRows(in))
    lines += lineCount(e, value, kBodySize, valueW);
  return kCardPitch * static_cast<double>(lines) + 22.5 + 18;
}

double infoHeight(const Engine& e, const Input& in, const Metrics& m) {
  RecipientLines r = recipientLines(e, in, m.infoLeftW);
  std::size_t n = r.address.size();
  // A name or company too wide for the card wraps inside it and pushes the rest down.
  double extra = kCardPitch * (positive(r.name.size()) + positive(r.company.size()));
  double recipient = 3.75 + (n > 0 ? kCardPitch * static_cast<double>(n) : 18.0) + 77.25 + extra;
  double meta = 9 + metaHeight(e, in, m) + 1.5;
  return std::max(recipient, meta);
}

double subjectHeight(const Engine& e, const Input& in, const Metrics& m) {
  double subjectValueW = m.innerW - px(subjectLblPx) - 1.5 - 21;
  std::size_t nv = lineCount(e, in.Subject, kBodySize, subjectValueW, true);
  std::size_t nl = lineCount(e, in.Labels.Subject, kBodySize, px(subjectLblPx) - 2 * 9);
  return kCardPitch * static_cast<double>(std::max(nv, nl)) + 18 + 1.5;
}

double noteHeight(const Engine& e, const Input& in, const Metrics& m) {
  std::vector<NoteLine> lines = noteLines(e, in, m);
  if (lines.empty()) return 0;
  double h = 35.55;
  for (const NoteLine& l : lines) {
    h += l.gap;
    if (l.hasContent()) h += kLinePitch;
  }
  return h;
}

double tncHeight(const Engine& e, const Input& in, double w) {
  std::size_t lines = 0;
  for (const std::string& term : in.Terms)
    lines += lineCount(e, term, kBodySize, w - 1.5 - 21);
  return kLinePitch * static_cast<double>(lines) + 3 * positive(in.Terms.size()) + kTermsHeadH +
         22.5;
}

double verifyHeight(const Input&) {
  // The QR card's height before export too: the placeholder is drawn at the top of that space,
  // so a preview paginates exactly as the exported document will.
  return px(qrCardPx);
}

std::vector<TotalRow> totalsRows(const Engine& e, const Input& in) {
  auto decorate = [&in](std::string_view bare) {
    return vocab::currency::Decorate(in.Currency, bare);
  };
  std::vector<TotalRow> rows;
  rows.push_back({in.Labels.TotalSubTotal, decorate(in.DisplaySubTotal), "", false});
  if (in.DiscountAmount != 0) {
    rows.push_back({in.Labels.TotalDiscount + " (" + in.DiscountPercent + "%)",
                    decorate(in.DisplayDiscount), e.pal().Green, false});
  }
  if (in.PpnAmount != 0) rows.push_back({in.Labels.TotalPpn, decorate(in.DisplayPpn), "", false});
  rows.push_back({in.Labels.TotalGrandTotal, decorate(in.DisplayGrandTotal), "", true});
  return rows;
}

double totalsHeight(const std::vector<TotalRow>& rows) {
  double h = 22.5;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    if (j > 0) h += px(totalsGap);
    h += rows[j].grand ? kGrandRowH : kLinePitch;
  }
  return h;
}

Metrics derive(const Engine& e, const Input& in) {
  Metrics m;
  m.colX = columnEdges(m.tableX, m.tableW);

  double band = letterheadBand(e, in, m);
  m.eyebrowTop = band + px(leadPadYBot) + 0.75 + px(eyebrowPadTop);
  m.contentTopY = m.eyebrowTop + 14.25 + px(contentPadTop);

  double trackW = m.innerW - px(metaGapX);
  m.infoRightW = std::max(0.9 * trackW / 2.4, px(metaMinW));
  m.infoLeftW = trackW - m.infoRightW;
  m.infoH = infoHeight(e, in, m);

  m.subjectY = m.contentTopY + m.infoH + px(contentGapPx);
  m.subjectH = subjectHeight(e, in, m);
  m.tableTop = m.subjectY + m.subjectH + px(contentGapPx);

  m.noteH = noteHeight(e, in, m);

  m.footerTncW = 1.2 * (m.innerW - px(footGapPx)) * 0.5;
  m.footerTotW = 0.8 * (m.innerW - px(footGapPx)) * 0.5;
  std::vector<TotalRow> rows = totalsRows(e, in);
  double tncH = tncHeight(e, in, m.footerTncW);
  m.footerTotalsH = totalsHeight(rows);
  double stackH = 9 + m.footerTotalsH + 1.5;
  m.footerCardsH = m.footerTncH = std::max(tncH, stackH);
  m.footerTotalsDecorH = m.footerCardsH - m.footerTotalsH - 9;

  m.closingH =
      kBodySize * 1.45 * static_cast<double>(lineCount(e, in.Closing, kBodySize, m.innerW));
  m.verifyH = verifyHeight(in);
  m.footerH = m.footerCardsH + px(contentGapPx) + kClosingTop + m.closingH + px(contentGapPx) +
              px(verifyGapPx) + m.verifyH;
  return m;
}

}  // namespace nolt::pdfengine
