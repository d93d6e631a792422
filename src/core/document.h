// The customer document's templates: loading them from the embedded files, the stylesheet kept
// in step with the brand colours, and the document's HTML form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/prepared.h"
#include "core/template.h"
#include "render/content.h"
#include "util/error.h"

namespace nolt::core {

class Quotation;

// Loads the stylesheet and document templates and the embedded pictures and fonts into `q`
// (normally the template holder, see Startup) and fills its stylesheet. Fails with "load css
// template: %w", "load html template: %w", "load logo asset: %w", "load signature asset: %w",
// "load regular font asset: %w", "load bold font asset: %w", "parse quotation template: %w",
// "parse css template: %w" or "execute css template: %w".
[[nodiscard]] Status readTemplate(Quotation& q);

// The four terms sentences of the document (payment, validity, lead time, incoterm).
std::vector<std::string> termsLines(const QuotationData& data);

// The font size in CSS pixels that lets a price fit its cell; both forms of the document use it.
using render::PriceSizePx;

// The parsed document template named "quotation" (with the function priceSizePx), or the
// parse error.
[[nodiscard]] Result<Template> ParseDocumentTemplate(std::string_view source);

// The parsed stylesheet template named "css", or the parse error.
[[nodiscard]] Result<Template> ParseStylesheetTemplate(std::string_view source);

// The stylesheet for `data`: its Palette and FontRegularBase64/FontBoldBase64 through the
// stylesheet template; fails with the template's execution error.
[[nodiscard]] Result<SharedText> ExecuteStylesheet(const Template& css, const QuotationData& data);

// The document's HTML for `data` through the document template; fails with the template's
// execution error. Labels blank in `data` print their defaults.
[[nodiscard]] Result<SharedText> ExecuteDocument(const Template& html, const QuotationData& data);

}  // namespace nolt::core
