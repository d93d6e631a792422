// The prepared record turned into the render input and the customer PDF.
#include <memory>

#include "core/document.h"
#include "core/embedded.h"
#include "core/quotation.h"
#include "font/fallback.h"
#include "pdf/png.h"
#include "pdfengine/renderer.h"
#include "util/base64.h"
#include "util/text.h"
#include "vocab/note.h"

namespace nolt::core {
namespace {

// The three faces under the names the renderer looks them up by; the bytes are the program's.
std::shared_ptr<const render::FileSystem> fontFiles() {
  static const auto fs = [] {
    auto f = std::make_shared<render::MemoryFS>();
    f->AddPermanent("assets/inter-medium.ttf", embedded(kFontRegularPath));
    f->AddPermanent("assets/inter-bold.ttf", embedded(kFontBoldPath));
    f->AddPermanent("assets/inter-italic.ttf", embedded(kFontItalicPath));
    // Still compressed: the engine inflates a fallback face when a document first needs it.
    const std::string_view fallbacks[] = {kFallbackArabicPath,    kFallbackArabicBoldPath,
                                          kFallbackHebrewPath,    kFallbackHebrewBoldPath,
                                          kFallbackCjkPath,       kFallbackKoreanPath,
                                          kFallbackKoreanBoldPath};
    static_assert(std::size(fallbacks) == font::kFallbackCount);
    for (std::size_t i = 0; i < font::kFallbackCount; ++i)
      f->AddPermanent(std::string(font::kFallbacks[i].file), embedded(fallbacks[i]));
    return f;
  }();
  return fs;
}

// A logo the document can draw: a PNG that decodes whole to at least one pixel.
bool drawablePng(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
  auto image = pdf::DecodePng(bytes);
  return image && image->width > 0 && image->height > 0;
}

}  // namespace

Result<std::vector<uint8_t>> decodeDataURL(std::string_view s) {
  if (s.empty()) return std::vector<uint8_t>();
  if (s.starts_with("data:")) {
    if (std::size_t comma = s.find(',', 1); comma != std::string_view::npos)
      s.remove_prefix(comma + 1);
  }
  auto bytes = base64StdDecode(s);
  if (!bytes) return failure(Error("base64: illegal base64 data"));
  return std::move(*bytes);
}

std::string Quotation::uomLabel(const std::string& value) const {
  auto it = units_.find(value);
  return it == units_.end() ? value : it->second;
}

QuotationData Quotation::displayData() const {
  QuotationData d = Data;
  d.Note = std::string(trimSpace(d.Note));
  d.NoteHTML = vocab::note::HTML(d.Note);
  for (QuotationItem& item : d.Items) {
    item.UoM = uomLabel(item.UoM);
    for (QuotationSubItem& part : item.SubItems)
      part.UoM = uomLabel(part.UoM);
  }
  return d;
}

Result<render::Input> Quotation::renderInput() const {
  builtInLogo_ = false;
  const QuotationData d = displayData();
  auto html = RenderHTML(d);
  if (!html) return failure(wrap(html.error(), "execute quotation template"));
  if (html->empty()) return failure(Error("template executed but produced empty output"));
  auto logo = decodeDataURL(d.LogoBase64);
  if (!logo) return failure(wrap(logo.error(), "decode logo"));
  auto qr = decodeDataURL(d.VerifyQRBase64);
  if (!qr) return failure(wrap(qr.error(), "decode verification qr"));
  // The server also takes JPEG, SVG and WebP logos, which the document cannot show, and keeps a
  // PNG that does not decode; neither must cost the customer their PDF, so the built-in logo
  // stands in.
  if (!logo->empty() && !drawablePng(*logo)) {
    auto builtIn = embedded(kLogoPath);
    logo->assign(builtIn.begin(), builtIn.end());
    builtInLogo_ = true;
  }

  render::Input in;
  in.Fonts = fontFiles();
  in.Theme = {d.ThemeQDeep, d.ThemeQAccent, d.ThemeQSoft, d.ThemeQInk};
  in.Date = d.Date;
  in.DisplayPpn = d.PpnAmount != 0 ? d.DisplayPpnAmount : "";
  in.DisplayLeadTime = d.LeadTime;
  in.Labels = d.Labels.WithDefaults();
  in.Terms = termsLines(d);
  in.PpnAmount = d.PpnAmount;
  in.VerificationCode = d.VerifyShortID;
  in.CompanyName = d.CompanyName;
  in.CompanyAddress = d.CompanyAddress;
  in.Currency = d.Currency;
  in.Subject = d.Subject;
  in.Note = d.Note;
  in.RecipientName = d.RecipientName;
  in.RecipientCompany = d.RecipientCompany;
  in.RecipientAddress = d.RecipientAddress;
  in.QuoteNumber = d.QuoteNumber;
  in.HTML = std::move(*html);
  in.ValidUntil = d.ValidUntil;
  in.DisplayGrandTotal = d.DisplayGrandTotal;
  in.DisplayDiscount = d.DisplayDiscountAmount;
  in.DisplaySubTotal = d.DisplaySubTotal;
  in.ShowLineDiscounts = true;
  in.DiscountAmount = d.DiscountAmount;
  in.ServiceCategory = d.ServiceCategory;
  in.Incoterm = d.Incoterm;
  for (const QuotationItem& line : d.Items) {
    render::Item it;
    it.No = line.No;
    it.DisplayDesc = line.DisplayDesc;
    it.Qty = line.Qty;
    it.UoM = line.UoM;
    it.UnitPrice = line.DisplayListUnitPrice;
    it.Total = line.DisplayTotal;
    it.Disc = line.DisplayUnitPrice;
    for (const DescriptionLine& dl : line.DescriptionLines)
      it.DescriptionLines.push_back({dl.No, dl.Text});
    it.ShowSubPrices = line.ShowSubPrices;
    for (const QuotationSubItem& part : line.SubItems) {
      render::SubItem s;
      s.SubNo = part.SubNo;
      s.Description = part.Description;
      s.Qty = part.Qty;
      s.UoM = part.UoM;
      s.UnitPrice = part.DisplayListPrice;
      s.Total = part.DisplayTotal;
      s.Disc = part.DisplayUnitPrice;
      for (const QuotationSubSubItem& b : part.SubSubItems)
        s.Bullets.push_back(b.Description);
      it.SubItems.push_back(std::move(s));
    }
    in.Items.push_back(std::move(it));
  }
  in.LogoPNG = std::move(*logo);
  in.QRPNG = std::move(*qr);
  in.RevisionID = d.RevisionID;
  in.PaymentTerm = d.PaymentTerm;
  in.Validity = d.Validity;
  in.DiscountPercent = d.DiscountPercent;
  in.VerifyURL = in.QRPNG.empty() ? "" : d.VerifyURL;
  in.Created = recorded_ ? recorded_() : now_();
  return in;
}

std::size_t documentRows(const QuotationData& d) {
  std::size_t rows = 0;
  for (const QuotationItem& line : d.Items) {
    rows += 1 + line.DescriptionLines.size();
    for (const QuotationSubItem& part : line.SubItems)
      rows += 1 + part.SubSubItems.size();
  }
  return rows;
}

Result<std::string> Quotation::build() const {
  // Layout holds every row of the document in memory at once; past this the run would take
  // gigabytes before it failed, so it is refused before any of it is built.
  if (const std::size_t rows = documentRows(Data); rows > kMaxDocumentRows) {
    return failure(
        errorf("the document would have {} rows (lines, their description lines, "
               "parts and scope bullets), more than the {} a document may have",
               rows, kMaxDocumentRows));
  }
  auto in = renderInput();
  if (!in) return failure(in.error());
  unshowable_ = pdfengine::ActiveRenderer().Unshowable(*in);
  return pdfengine::ActiveRenderer().Render(*in);
}

}  // namespace nolt::core
