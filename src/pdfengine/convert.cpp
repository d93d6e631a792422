/*
 * Maps a render record onto the engine's own Input, mostly field by field, so that layout starts
 * from plain texts. engineInput is the entry: it sends the address through splitLines and the
 * items through engineItems, which strips markup from the main description. The other texts are
 * passed on as they come. HeadLabels is separate from that path and only builds column heads.
 */
#include "pdfengine/convert.h"

#include <fmt/format.h>

#include "util/text.h"
#include "vocab/currency.h"

namespace nolt::pdfengine {
namespace {

// One pass from left to right; text put in by a replacement is not scanned again, so "&amp;amp;"
// becomes "&amp;" and no further. `from` must not be empty, or `pos` would never advance.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (std::size_t at; (at = s.find(from, pos)) != std::string::npos; pos = at + from.size()) {
    out.append(s, pos, at - pos).append(to);
  }
  out.append(s, pos);
  s = std::move(out);
}

}  // namespace

// Counts nesting depth and keeps characters at depth zero: "a<b<c>d>e" gives "ae".
std::string stripTags(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  int depth = 0;
  for (char c : text) {
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      // A stray ">" is dropped too, but the depth stays at zero, so the text after it is kept.
      if (depth > 0) --depth;
    } else if (depth == 0) {
      kept += c;
    }
  }
  // Entities are decoded only after the tags are gone, so "&lt;b&gt;" survives as the literal text
  // "<b>".
  std::string out(trimSpace(kept));
  // "&amp;" first, so an escaped entity such as "&amp;lt;" ends as "<".
  replaceAll(out, "&amp;", "&");
  replaceAll(out, "&lt;", "<");
  replaceAll(out, "&gt;", ">");
  replaceAll(out, "&#34;", "\"");
  replaceAll(out, "&#39;", "'");
  replaceAll(out, "&quot;", "\"");
  return out;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  if (trimSpace(text).empty()) return lines;
  std::string s(text);
  replaceAll(s, "\r\n", "\n");
  std::size_t pos = 0;
  while (true) {
    std::size_t nl = s.find('\n', pos);
    // On the last line `nl` is npos; the count is then larger than what is left, and substr cuts
    // it to the end.
    std::string_view piece = trimSpace(std::string_view(s).substr(pos, nl - pos));
    if (!piece.empty()) lines.emplace_back(piece);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::array<std::string, 7> HeadLabels(const vocab::labels::DocumentLabels& labels,
                                      std::string_view currencyCode) {
  std::string code = vocab::currency::Normalize(currencyCode);
  return {labels.ColumnNo,
          labels.ColumnDescription,
          labels.ColumnQty,
          labels.ColumnUoM,
          labels.ColumnUnitPrice + " " + code,
          labels.ColumnAfterDisc + " " + code,
          labels.ColumnTotal + " " + code};
}

std::vector<Item> engineItems(const std::vector<render::Item>& items) {
  std::vector<Item> out;
  out.reserve(items.size());
  for (const render::Item& it : items) {
    Item e;
    e.DescMain = stripTags(it.DisplayDesc);
    e.Qty = fmt::format("{}", it.Qty);
    e.UoM = it.UoM;
    e.UnitPrice = it.UnitPrice;
    e.Total = it.Total;
    e.Disc = it.Disc;
    e.No = it.No;
    for (const render::DescriptionLine& d : it.DescriptionLines)
      e.DescLines.push_back({d.No, d.Text});
    // Package is assigned only when there are sub-items; an item without them keeps its default.
    if (!it.SubItems.empty()) {
      Package pkg;
      pkg.ShowPrices = it.ShowSubPrices;
      for (const render::SubItem& s : it.SubItems) {
        // Values go to Part by position, so this order has to follow Part's own.
        pkg.Parts.push_back(Part{s.SubNo, s.Description, fmt::format("{}", s.Qty), s.UoM,
                                 s.UnitPrice, s.Total, s.Disc, s.Bullets});
      }
      e.Package = std::move(pkg);
    }
    out.push_back(std::move(e));
  }
  return out;
}

Input engineInput(const render::Input& in) {
  Input e;
  e.CompanyName = in.CompanyName;
  e.CompanyAddress = splitLines(in.CompanyAddress);
  e.LogoPNG = in.LogoPNG;
  e.Subject = in.Subject;
  e.RecipientName = in.RecipientName;
  e.RecipientCompany = in.RecipientCompany;
  e.RecipientAddress = in.RecipientAddress;
  e.QuoteNumber = in.QuoteNumber;
  e.Date = in.Date;
  e.ValidUntil = in.ValidUntil;
  // Pads to at least two digits: 3 gives "03", while 123 stays "123".
  e.Revision = fmt::format("{:02}", in.RevisionID);
  e.Note = in.Note;
  e.Terms = in.Terms;
  e.Items = engineItems(in.Items);
  e.Labels = in.Labels;
  e.DisplaySubTotal = in.DisplaySubTotal;
  e.DisplayDiscount = in.DisplayDiscount;
  e.DiscountAmount = in.DiscountAmount;
  e.PpnAmount = in.PpnAmount;
  e.DisplayPpn = in.DisplayPpn;
  e.DisplayGrandTotal = in.DisplayGrandTotal;
  e.DiscountPercent = fmt::format("{}", in.DiscountPercent);
  e.Currency = in.Currency;
  e.Closing = in.Labels.Closing;
  e.VerificationCode = in.VerificationCode;
  e.QRPNG = in.QRPNG;
  e.VerifyURL = in.VerifyURL;
  e.Created = in.Created;
  return e;
}

}  // namespace nolt::pdfengine
