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

// The recipient card's height without its address lines comes in two pieces, kRecipientTop and
// kRecipientRest; a card without an address counts kNoAddressH in their place.
constexpr double kRecipientTop = 3.75, kRecipientRest = 77.25, kNoAddressH = 18;
// The meta card's padding and borders, top and bottom, and the gaps between its four rows.
constexpr double kMetaPadsH = 2 * (px(metaPadY) + kRule), kMetaGapsH = 3 * px(metaGapY);
// A footer card's padding and borders, top and bottom.
constexpr double kFooterPadsH = 2 * (px(footPadPx) + kRule);
// The note card's fixed height, 47.4 px: two notePadY, the heading's 12 px x 1.45 line,
// noteLabelGapPx and two border pixels.
constexpr double kNoteFrameH = 35.55;
// The document title's line, 19 px.
constexpr double kTitleLineH = px(19);
// The grid shares: the meta card's 0.9 of the recipient/meta row's 2.4 fr; the terms and totals
// cards' 1.2 and 0.8 of the footer's 2 fr.
constexpr double kMetaFr = 0.9, kInfoFr = 2.4, kTermsFr = 1.2, kTotalsFr = 0.8;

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
  double w = leftW - 2 * kRule - 2 * px(cardPadX);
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
  double valueW =
      m.infoRightW - kRule - px(metaPadX) - kRule - px(metaPadX) - metaLabelWidth(e, in);
  std::size_t lines = 0;
  for (const auto& [label, value] : metaRows(in))
    lines += lineCount(e, value, kBodySize, valueW);
  return kCardPitch * static_cast<double>(lines) + kMetaPadsH + kMetaGapsH;
}

double infoHeight(const Engine& e, const Input& in, const Metrics& m) {
  RecipientLines r = recipientLines(e, in, m.infoLeftW);
  std::size_t n = r.address.size();
  // A name or company too wide for the card wraps inside it and pushes the rest down.
  double extra = kCardPitch * (positive(r.name.size()) + positive(r.company.size()));
  double recipient = kRecipientTop + (n > 0 ? kCardPitch * static_cast<double>(n) : kNoAddressH) +
                     kRecipientRest + extra;
  // The meta card leaves room under it for a decorative card.
  double meta = kUnderGap + metaHeight(e, in, m) + kDecorMinH;
  return std::max(recipient, meta);
}

double subjectHeight(const Engine& e, const Input& in, const Metrics& m) {
  double subjectValueW = m.innerW - px(subjectLblPx) - 2 * kRule - 2 * px(cardPadX);
  std::size_t nv = lineCount(e, in.Subject, kBodySize, subjectValueW, true);
  std::size_t nl =
      lineCount(e, in.Labels.Subject, kBodySize, px(subjectLblPx) - 2 * px(subjectLblPadPx));
  return kCardPitch * static_cast<double>(std::max(nv, nl)) + 2 * px(cardPadY) + 2 * kRule;
}

double noteHeight(const Engine& e, const Input& in, const Metrics& m) {
  std::vector<NoteLine> lines = noteLines(e, in, m);
  if (lines.empty()) return 0;
  double h = kNoteFrameH;
  for (const NoteLine& l : lines) {
    h += l.gap;
    if (l.hasContent()) h += kLinePitch;
  }
  return h;
}

double tncHeight(const Engine& e, const Input& in, double w) {
  std::size_t lines = 0;
  for (const std::string& term : in.Terms)
    lines += lineCount(e, term, kBodySize, w - 2 * kRule - 2 * px(footPadPx));
  return kLinePitch * static_cast<double>(lines) + px(tncPPGap) * positive(in.Terms.size()) +
         kTermsHeadH + kFooterPadsH;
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
  double h = kFooterPadsH;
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
  m.eyebrowTop = band + px(leadPadYBot) + kRule + px(eyebrowPadTop);
  m.contentTopY = m.eyebrowTop + kTitleLineH + px(contentPadTop);

  double trackW = m.innerW - px(metaGapX);
  m.infoRightW = std::max(kMetaFr * trackW / kInfoFr, px(metaMinW));
  m.infoLeftW = trackW - m.infoRightW;
  m.infoH = infoHeight(e, in, m);

  m.subjectY = m.contentTopY + m.infoH + px(contentGapPx);
  m.subjectH = subjectHeight(e, in, m);
  m.tableTop = m.subjectY + m.subjectH + px(contentGapPx);

  m.noteH = noteHeight(e, in, m);

  m.footerTncW = kTermsFr * (m.innerW - px(footGapPx)) * 0.5;
  m.footerTotW = kTotalsFr * (m.innerW - px(footGapPx)) * 0.5;
  std::vector<TotalRow> rows = totalsRows(e, in);
  double tncH = tncHeight(e, in, m.footerTncW);
  m.footerTotalsH = totalsHeight(rows);
  // The totals card leaves room under it for a decorative card.
  double stackH = kUnderGap + m.footerTotalsH + kDecorMinH;
  m.footerCardsH = m.footerTncH = std::max(tncH, stackH);
  m.footerTotalsDecorH = m.footerCardsH - m.footerTotalsH - kUnderGap;

  m.closingH = kLinePitch * static_cast<double>(lineCount(e, in.Closing, kBodySize, m.innerW));
  m.verifyH = verifyHeight(in);
  m.footerH = m.footerCardsH + px(contentGapPx) + kClosingTop + m.closingH + px(contentGapPx) +
              px(verifyGapPx) + m.verifyH;
  return m;
}

}  // namespace nolt::pdfengine
