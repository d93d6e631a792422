/*
 * Loads the embedded templates, fonts and pictures into a quotation and renders its stylesheet and
 * HTML. Rendering first converts QuotationData into a tree of TemplateValue maps and lists, then
 * executes a parsed template on it. The two renders are chained: the stylesheet takes the palette
 * and fonts, and its output goes into the document as CustomCSS, so it has to be executed first.
 * readTemplate() does the loading, the parsing and that first stylesheet run, drawing on base64
 * assets shared by the process.
 */
#include "core/document.h"

#include <cctype>
#include <optional>

#include "core/embedded.h"
#include "core/quotation.h"
#include "util/base64.h"
#include "vocab/labels.h"
#include "vocab/theme.h"

namespace nolt::core {
namespace {

using V = TemplateValue;
using Fields = std::map<std::string, TemplateValue>;

// An embedded file's bytes, or why it is missing.
Result<std::span<const uint8_t>> asset(std::string_view path) {
  // embedded() returns an empty span for an unknown path, so an embedded file of zero bytes is
  // also reported as missing.
  std::span<const uint8_t> bytes = embedded(path);
  if (bytes.empty()) return failure(errorf("{} is not embedded in the program", path));
  return bytes;
}

// A picture for an img element: a data URL kept as it is, plain base64 made a PNG data URL,
// nothing for nothing. The template still refuses any URL that is not an embedded picture.
std::string pictureURL(const std::string& picture) {
  if (picture.empty() || picture.starts_with("data:")) return picture;
  return "data:image/png;base64," + picture;
}

// Builds one map entry per declared label, so a label added to Declarations() reaches the template
// without a change here. Defaults are filled in first, which is why blank labels still print.
V labelsValue(const vocab::labels::DocumentLabels& labels) {
  const vocab::labels::DocumentLabels full = labels.WithDefaults();
  Fields m;
  for (const vocab::labels::LabelDefault& d : vocab::labels::Declarations()) {
    std::string field = d.Key;
    // The template's field name is the label key with its first letter in upper case: "abc"
    // becomes "Abc". The cast matters because toupper() is undefined for negative char values.
    field[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
    m[field] = V::Text(full.Get(d.Key));
  }
  return V::Map(std::move(m));
}

// Converts a sub-item and its bullets, innermost level first, because each list is moved into the
// map that holds it. The map keys are the names the template refers to, so renaming one means
// changing the template too.
V subItemValue(const QuotationSubItem& s) {
  std::vector<V> bullets;
  for (const QuotationSubSubItem& b : s.SubSubItems) {
    bullets.push_back(V::Map({{"Description", V::Text(b.Description)}}));
  }
  return V::Map({
      {"SubNo", V::Text(s.SubNo)},
      {"Description", V::Text(s.Description)},
      {"SubSubItems", V::List(std::move(bullets))},
      {"Qty", V::Number(s.Qty)},
      {"UoM", V::Text(s.UoM)},
      {"DisplayListPrice", V::Text(s.DisplayListPrice)},
      {"DisplayUnitPrice", V::Text(s.DisplayUnitPrice)},
      {"DisplayTotal", V::Text(s.DisplayTotal)},
  });
}

// DisplayDesc is passed as HTML while the other texts are passed as plain text, so any user text
// in it must be escaped before it gets here.
V itemValue(const QuotationItem& it) {
  std::vector<V> lines;
  for (const DescriptionLine& l : it.DescriptionLines) {
    lines.push_back(V::Map({{"No", V::Text(l.No)}, {"Text", V::Text(l.Text)}}));
  }
  std::vector<V> parts;
  for (const QuotationSubItem& s : it.SubItems)
    parts.push_back(subItemValue(s));
  return V::Map({
      {"No", V::Number(it.No)},
      {"DisplayDesc", V::HTML(it.DisplayDesc)},
      {"Qty", V::Number(it.Qty)},
      {"UoM", V::Text(it.UoM)},
      {"DisplayListUnitPrice", V::Text(it.DisplayListUnitPrice)},
      {"DisplayUnitPrice", V::Text(it.DisplayUnitPrice)},
      {"DisplayTotal", V::Text(it.DisplayTotal)},
      {"DescriptionLines", V::List(std::move(lines))},
      {"SubItems", V::List(std::move(parts))},
      {"ShowSubPrices", V::Bool(it.ShowSubPrices)},
  });
}

// Builds the whole tree for the document template. CustomCSS and NoteHTML go in as finished CSS
// and markup, and the amounts as already formatted texts; the discount and PPN figures are also
// passed as numbers. RevisionID is padded to at least two digits: 3 gives "03", 12 gives "12" and
// 100 stays "100".
V documentValue(const QuotationData& d) {
  std::vector<V> items;
  for (const QuotationItem& it : d.Items)
    items.push_back(itemValue(it));
  std::vector<V> terms;
  for (const std::string& t : d.Terms)
    terms.push_back(V::Text(t));
  return V::Map({
      {"CustomCSS", V::CSS(d.CustomCSS)},
      {"CompanyName", V::Text(d.CompanyName)},
      {"CompanyAddress", V::Text(d.CompanyAddress)},
      {"LogoURL", V::Text(pictureURL(d.LogoBase64))},
      {"Labels", labelsValue(d.Labels)},
      {"RecipientName", V::Text(d.RecipientName)},
      {"RecipientCompany", V::Text(d.RecipientCompany)},
      {"RecipientAddress", V::Text(d.RecipientAddress)},
      {"QuoteNumber", V::Text(d.QuoteNumber)},
      {"Date", V::Text(d.Date)},
      {"ValidUntil", V::Text(d.ValidUntil)},
      {"RevisionID", V::Text(fmt::format("{:02d}", d.RevisionID))},
      {"Subject", V::Text(d.Subject)},
      {"Currency", V::Text(d.Currency)},
      {"CurrencyPrefix", V::Text(d.CurrencyPrefix)},
      {"CurrencySuffix", V::Text(d.CurrencySuffix)},
      {"Items", V::List(std::move(items))},
      {"Note", V::Text(d.Note)},
      {"NoteHTML", V::HTML(d.NoteHTML)},
      {"Terms", V::List(std::move(terms))},
      {"DisplaySubTotal", V::Text(d.DisplaySubTotal)},
      {"DiscountAmount", V::Number(d.DiscountAmount)},
      {"DiscountPercent", V::Number(d.DiscountPercent)},
      {"DisplayDiscountAmount", V::Text(d.DisplayDiscountAmount)},
      {"PpnAmount", V::Number(d.PpnAmount)},
      {"DisplayPpnAmount", V::Text(d.DisplayPpnAmount)},
      {"DisplayGrandTotal", V::Text(d.DisplayGrandTotal)},
      {"VerifyQRBase64", V::Text(d.VerifyQRBase64)},
      {"VerifyQRURL", V::Text(pictureURL(d.VerifyQRBase64))},
      {"VerifyShortID", V::Text(d.VerifyShortID)},
  });
}

// Reads each colour through the role's member pointer, so the set of palette entries follows
// PaletteRoles(). The palette must be resolved before this runs.
V stylesheetValue(const QuotationData& d) {
  Fields palette;
  for (const vocab::theme::PaletteRole& role : vocab::theme::PaletteRoles()) {
    // The palette holds only validated "#RRGGBB" texts, so they are safe as they stand.
    palette[std::string(role.Name)] = V::CSS(d.Palette.*role.Field);
  }
  return V::Map({
      {"Palette", V::Map(std::move(palette))},
      {"FontRegularBase64", V::CSS(d.FontRegularBase64)},
      {"FontBoldBase64", V::CSS(d.FontBoldBase64)},
  });
}

}  // namespace

Result<Template> ParseDocumentTemplate(std::string_view source) {
  // The function table is handed to Parse() together with the source, so a helper the template
  // calls has to be registered here first.
  std::map<std::string, Template::Function> functions;
  functions["priceSizePx"] = [](const TemplateValue& v) -> Result<TemplateValue> {
    return TemplateValue::Number(static_cast<uint64_t>(PriceSizePx(v.text())));
  };
  return Template::Parse("quotation", source, Template::Mode::HTML, std::move(functions));
}

Result<Template> ParseStylesheetTemplate(std::string_view source) {
  return Template::Parse("css", source, Template::Mode::Text);
}

Result<SharedText> ExecuteStylesheet(const Template& css, const QuotationData& data) {
  return css.ExecuteShared(stylesheetValue(data));
}

Result<SharedText> ExecuteDocument(const Template& html, const QuotationData& data) {
  return html.ExecuteShared(documentValue(data));
}

namespace {

// The embedded pictures and fonts as base64, shared by every quotation of the process (the dev
// server starts one per request) and encoded when first read: a render carries the fonts into
// the stylesheet and the stylesheet into the document, and nothing reads them on the way.
struct EncodedAssets {
  SharedText logo, signature, fontRegular, fontBold;
  // Set for the first asset that fails; the fields after it then stay empty, so check this before
  // using them.
  std::optional<Error> error;  // why an asset is missing
};

// The static is initialised once, even when several threads call at the same time, and the outcome
// is kept for the life of the process, a failure included.
const EncodedAssets& encodedAssets() {
  static const EncodedAssets encoded = [] {
    EncodedAssets e;
    // The order of the rows decides which missing asset is reported, since the loop stops at the
    // first one.
    const struct {
      std::string_view path;
      SharedText EncodedAssets::*field;
      const char* context;
    } wanted[] = {
        {kLogoPath, &EncodedAssets::logo, "load logo asset"},
        {kSignaturePath, &EncodedAssets::signature, "load signature asset"},
        {kFontRegularPath, &EncodedAssets::fontRegular, "load regular font asset"},
        {kFontBoldPath, &EncodedAssets::fontBold, "load bold font asset"},
    };
    for (const auto& [path, field, context] : wanted) {
      auto bytes = asset(path);
      if (!bytes) {
        e.error = wrap(bytes.error(), context);
        break;
      }
      const std::span<const uint8_t> data = *bytes;
      // The encoded length is given up front while the encoding waits: every started group of 3
      // bytes becomes 4 characters, so 10 bytes give (10 + 2) / 3 * 4 = 16. The lambda may run
      // much later, which works because the span it copies points to bytes that live as long as
      // the program.
      e.*field =
          SharedText::deferred((data.size() + 2) / 3 * 4, [data] { return base64Std(data); });
    }
    return e;
  }();
  return encoded;
}

}  // namespace

// Checks that both templates are present before parsing either, so a missing file is reported as a
// load error. Up to the parse of the document template a failure leaves `q` untouched; a later one
// can leave its fonts and palette already set.
Status readTemplate(Quotation& q) {
  if (auto css = asset(kCSSTemplatePath); !css) {
    return failure(wrap(css.error(), "load css template"));
  }
  if (auto html = asset(kHTMLTemplatePath); !html) {
    return failure(wrap(html.error(), "load html template"));
  }
  const EncodedAssets& assets = encodedAssets();
  if (assets.error) return failure(*assets.error);

  auto document = ParseDocumentTemplate(embeddedText(kHTMLTemplatePath));
  if (!document) return failure(wrap(document.error(), "parse quotation template"));
  // The fonts must be in q.Data before ExecuteStylesheet() runs, because stylesheetValue() reads
  // them from there.
  q.Data.FontRegularBase64 = assets.fontRegular;
  q.Data.FontBoldBase64 = assets.fontBold;
  auto stylesheet = ParseStylesheetTemplate(embeddedText(kCSSTemplatePath));
  if (!stylesheet) return failure(wrap(stylesheet.error(), "parse css template"));

  // Fills the colours the stylesheet is about to read; executed earlier, it would print the
  // palette as it stood before.
  q.resolvePalette();
  auto out = ExecuteStylesheet(*stylesheet, q.Data);
  if (!out) return failure(wrap(out.error(), "execute css template"));

  // Moved only after the stylesheet has been executed, since `stylesheet` is empty-handed from
  // here on. Shared pointers to const let several holders use one parsed template without copying
  // it.
  q.cssTemplate_ = std::make_shared<const Template>(std::move(*stylesheet));
  q.htmlTemplate_ = std::make_shared<const Template>(std::move(*document));
  q.Data.CustomCSS = std::move(*out);
  q.Data.LogoBase64 = assets.logo;
  q.Data.SignatureBase64 = assets.signature;
  return {};
}

}  // namespace nolt::core
