/*
 * Checks the printable quotation from the embedded fonts, pictures and templates up to the
 * finished HTML page and the input handed to the renderer. Most tests share a fixture in which a
 * loopback server supplies company data, Startup fills a template holder, and a session made from
 * that holder runs Prepare before RenderHTML or renderInput. Prepare leaves its figures in the
 * session's Data, and the tests build many of their expected fragments from there rather than from
 * fixed amounts. The order matters: server answers must be set before Prepare, and edits to Data
 * made after it reach only the rendering step.
 */
#include "core/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "company_server.h"
#include "core/embedded.h"
#include "core/quotation.h"
#include "font/fallback.h"
#include "staff.h"
#include "testing.h"
#include "util/base64.h"
#include "vocab/theme.h"
#include "worked_example.h"

namespace nolt::core {
namespace {

using namespace std::chrono;

// Counts matches that do not overlap, since each search resumes just past the previous match: "aa"
// is found once in "aaa". The needle must not be empty, because the search position would then
// never advance.
std::size_t count(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(PriceSizePx, StepsDownWithTheLengthOfTheFigure) {
  const std::pair<std::string_view, int> cases[] = {
      {"", 11},
      {"1.234.567.890", 11},       // 13 bytes
      {"12.345.678.901", 10},      // 14
      {"123.456.789.012", 9},      // 15
      {"1,234,567,890.12", 9},     // 16
      {"1.234.567.890.123", 8},    // 17
      {"123.456.789.012.345", 8},  // 19
  };
  for (auto [text, px] : cases)
    EXPECT_EQ(PriceSizePx(text), px) << text;
}

TEST(Embedded, EveryFileIsTheSourceFileByteForByte) {
  const std::string_view paths[] = {kFontRegularPath,  kFontBoldPath,    kFontItalicPath,
                                    kFontLicencePath,  kNotoLicencePath, kDroidLicencePath,
                                    kNanumLicencePath, kLogoPath,        kSignaturePath,
                                    kCSSTemplatePath,  kHTMLTemplatePath};
  // The fallback faces are carried compressed, each under its source path with ".z" added.
  const std::string_view packed[] = {
      kFallbackArabicPath, kFallbackArabicBoldPath, kFallbackHebrewPath,    kFallbackHebrewBoldPath,
      kFallbackCjkPath,    kFallbackKoreanPath,     kFallbackKoreanBoldPath};
  // The two lists together must name the whole embedded set, here 11 plain and 7 compressed files.
  // Embedding another file fails this check until its path is added to one of the lists.
  ASSERT_EQ(EmbeddedFiles().size(), std::size(paths) + std::size(packed));
  // Both ends of both ranges are passed, so a difference in length counts as a mismatch. The cast
  // is needed where char is signed: a byte 0x89 would otherwise be compared as 137 against -119.
  auto same = [](std::span<const uint8_t> got, const std::string& want) {
    return std::equal(got.begin(), got.end(), want.begin(), want.end(),
                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
  };
  for (std::string_view path : paths) {
    const std::string want = nolt::testing::readFileOrEmpty(nolt::testing::sourceDir() / path);
    // An empty source must stop the test here, because embedded() gives an empty span for a path
    // it does not know and two empty ranges would compare equal.
    ASSERT_FALSE(want.empty()) << path;
    EXPECT_TRUE(same(embedded(path), want)) << path;
  }
  for (std::string_view path : packed) {
    // Dropping the last two characters removes the ".z" and leaves the path of the uncompressed
    // face in the source tree.
    std::string_view source = path.substr(0, path.size() - 2);
    const std::string want = nolt::testing::readFileOrEmpty(nolt::testing::sourceDir() / source);
    ASSERT_FALSE(want.empty()) << source;
    auto inflated = font::inflateFace(embedded(path));
    ASSERT_TRUE(inflated) << path;
    EXPECT_TRUE(same(*inflated, want)) << path;
    // Compression has to save more than about a quarter of the size to pass. The product is taken
    // before the division so that integer rounding loses less than one byte.
    EXPECT_LT(embedded(path).size(), want.size() * 3 / 4) << path;
  }
  // An unknown path, the empty one included, yields an empty span and not an error, so callers
  // have to test for emptiness themselves.
  EXPECT_TRUE(embedded("assets/fonts/missing.ttf").empty());
  EXPECT_TRUE(embedded("").empty());

  std::vector<std::string_view> fonts;
  for (const EmbeddedFile& f : EmbeddedFonts()) {
    EXPECT_FALSE(f.Bytes.empty()) << f.Path;
    fonts.push_back(f.Path);
  }
  // The comparison covers the order as well as the content: the document's own faces and their
  // licence come first, then the fallback faces, then the fallback licences.
  EXPECT_EQ(fonts,
            (std::vector<std::string_view>{
                kFontRegularPath, kFontBoldPath, kFontItalicPath, kFontLicencePath,
                kFallbackArabicPath, kFallbackArabicBoldPath, kFallbackHebrewPath,
                kFallbackHebrewBoldPath, kFallbackCjkPath, kFallbackKoreanPath,
                kFallbackKoreanBoldPath, kNotoLicencePath, kDroidLicencePath, kNanumLicencePath}));
}

// Reads four bytes with the most significant first, so 00 00 00 0D gives 13. Each byte is widened
// before the shift, because a plain uint8_t would promote to int, where a high byte shifted by 24
// may not fit. The caller makes sure that at + 3 lies inside the span.
uint32_t bigEndian(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 |
         uint32_t{b[at + 3]};
}

TEST(Embedded, PicturesArePNGsWithAHeader) {
  constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (std::string_view path : {kLogoPath, kSignaturePath}) {
    const std::span<const uint8_t> png = embedded(path);
    // 33 bytes hold the 8-byte signature and the whole IHDR chunk: 4 for its length, 4 for its
    // type, 13 of data and 4 of checksum. Every fixed offset read below stays within them.
    ASSERT_GE(png.size(), 33u) << path;
    EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) << path;
    // The first chunk is a 13-byte IHDR with a sensible size, 8-bit RGBA.
    EXPECT_EQ(bigEndian(png, 8), 13u) << path;
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR") << path;
    // The IHDR data starts at offset 16, after the signature, the chunk length and the chunk type.
    // Width takes bytes 16 to 19, height 20 to 23, and the bit depth and colour type follow at 24
    // and 25.
    const uint32_t width = bigEndian(png, 16);
    const uint32_t height = bigEndian(png, 20);
    EXPECT_GT(width, 0u);
    EXPECT_LE(width, 2000u);
    EXPECT_GT(height, 0u);
    EXPECT_LE(height, 2000u);
    EXPECT_EQ(png[24], 8) << path;  // bit depth
    EXPECT_EQ(png[25], 6) << path;  // colour type RGBA
    // A PNG ends with an empty IEND chunk of 12 bytes: length, type, checksum. The type therefore
    // sits between 8 and 4 bytes from the end, and a file cut short would not have it there.
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND") << path;
  }
}

// The company's reference quotation (a plain line with a bullet, a package priced part by
// part) and a package priced as a whole, so that the document shows all three row forms.
QuotationInput workedExample() {
  QuotationInput in = testing::workedExample();
  // A copy of the existing package, so that fields not set below keep valid values. Replacing
  // SubItems leaves it with a single part, whose two bullets are set separately.
  QuotationItemInput whole = in.Items[1];
  whole.Description = "Spare kit";
  whole.ShowSubPrices = false;
  whole.SubItems = {testing::part("Fuses", 10'000, 10, 20, 0)};
  whole.SubItems[0].SubSubItems = {{"Slow-blow"}, {"Fast-acting"}};
  // Appending keeps the plain line at index 0 and the part-by-part package at index 1. Tests below
  // address the rows by these positions, with the whole-priced package at index 2.
  in.Items.push_back(whole);
  return in;
}

// A session made the way the command line makes one: a template holder loaded by Startup, and
// a company server that a test can give other colours.
class Document : public ::testing::Test {
 protected:
  // An empty label list makes the session use the default labels, which the tests compare against.
  // A test that needs other answers replaces them before it calls Prepare.
  Document() {
    server.set("/v1/clients",
               R"({"clients":[{"code":2,"name":"PT Pelanggan","primaryAddress":"Jl. A 1"}]})");
    server.set("/v1/company", R"({"legalName":"PT Sinar","address":"Batam"})");
    server.set("/v1/company/units", R"({"units":[{"value":"Lot","label":"Lot"}]})");
    server.set("/v1/company/labels", R"({"labels":[]})");
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a holder
    // that did not load.
    ASSERT_OK(Startup(holder));
    q = NewQuotationForRequest(nullptr, staffUser("s@x.id"), &holder);
    // A fixed clock makes the printed date predictable, "March 05, 2026". Noon UTC also falls on
    // the same calendar day in zones up to twelve hours behind and just under twelve ahead.
    q.SetClock([] { return sys_days{2026y / March / 5d} + hours{12}; });
  }

  // Prepares the request in the shared session and renders the result, leaving q.Data filled so
  // that the caller can look up the expected figures. A failure is recorded and gives an empty
  // string, so the caller's remaining checks still run.
  std::string html(const QuotationInput& in) {
    auto st = q.Prepare(in);
    EXPECT_OK(st);
    auto out = q.RenderHTML(q.Data);
    EXPECT_OK(out);
    return out.value_or("");
  }

  // Declaration order matters: the server is constructed first and destroyed last, so the API
  // client it configures is there for as long as both quotations are. The holder likewise outlives
  // the session that was given its address.
  testing::CompanyServer server;
  Quotation holder;
  Quotation q;
};

TEST_F(Document, StartupLoadsAssetsAndTheDefaultStylesheet) {
  const QuotationData& d = holder.Data;
  EXPECT_EQ(d.LogoBase64, base64Std(embedded(kLogoPath)));
  EXPECT_EQ(d.SignatureBase64, base64Std(embedded(kSignaturePath)));
  EXPECT_EQ(d.FontRegularBase64, base64Std(embedded(kFontRegularPath)));
  EXPECT_EQ(d.FontBoldBase64, base64Std(embedded(kFontBoldPath)));

  // Bound by reference and not copied, because the address of this very string is compared with
  // the session's further down.
  const std::string& css = d.CustomCSS;
  const vocab::theme::Palette palette = vocab::theme::DefaultTheme().Resolve();
  EXPECT_EQ(d.Palette, palette);
  // Pinning the number of roles keeps the loop from passing over a shortened or empty table. Each
  // role must then set its CSS property exactly once, with the colour that its member pointer
  // selects from the palette.
  ASSERT_EQ(vocab::theme::PaletteRoles().size(), 19u);
  for (const vocab::theme::PaletteRole& role : vocab::theme::PaletteRoles()) {
    EXPECT_EQ(count(css, fmt::format("{}: {};", role.CSSProperty, palette.*role.Field)), 1u)
        << role.CSSProperty;
  }
  // Only the regular and bold faces are written into the stylesheet; the other embedded fonts are
  // not part of the page.
  EXPECT_EQ(count(css, "@font-face"), 2u);
  EXPECT_TRUE(contains(css, "font-weight: 400;\n  src: url(\"data:font/ttf;base64," +
                                d.FontRegularBase64.str() + "\") format(\"truetype\")"));
  EXPECT_TRUE(contains(css, "font-weight: 700;\n  src: url(\"data:font/ttf;base64," +
                                d.FontBoldBase64.str() + "\") format(\"truetype\")"));
  EXPECT_TRUE(contains(css, "size: A4;\n  margin: 1.3cm;"));
  EXPECT_TRUE(contains(css, "font-size: 11px;\n  line-height: 1.45;"));
  // A leftover opening marker would mean that a template placeholder was not filled in.
  EXPECT_EQ(css.find("{{"), std::string::npos);

  // Sessions share what the holder loaded: the same bytes, not copies of them. A second
  // start-up in the process encodes nothing again.
  EXPECT_EQ(&q.Data.CustomCSS.str(), &css);
  EXPECT_EQ(&q.Data.LogoBase64.str(), &d.LogoBase64.str());
  Quotation again;
  ASSERT_OK(Startup(again));
  EXPECT_EQ(&again.Data.FontRegularBase64.str(), &d.FontRegularBase64.str());
  EXPECT_EQ(&again.Data.SignatureBase64.str(), &d.SignatureBase64.str());
}

TEST_F(Document, StylesheetFollowsTheBrandColoursOfEachPreparation) {
  // The colours arrive after Startup and after the session was made, so they can only show if
  // Prepare takes the company's current answer and builds the stylesheet again.
  server.set("/v1/company", R"({"legalName":"PT Sinar","themeQDeep":"#0B3D2E",
      "themeQAccent":"#12A150","themeQSoft":"#DDF5E6","themeQInk":"#202020"})");
  ASSERT_OK(q.Prepare(workedExample()));
  const vocab::theme::Palette green =
      vocab::theme::Theme{"#0B3D2E", "#12A150", "#DDF5E6", "#202020"}.Resolve();
  EXPECT_EQ(q.Data.Palette, green);
  // The session has to get a stylesheet of its own here, although it began by sharing the
  // holder's.
  EXPECT_NE(q.Data.CustomCSS, holder.Data.CustomCSS);
  for (const vocab::theme::PaletteRole& role : vocab::theme::PaletteRoles()) {
    EXPECT_TRUE(
        contains(q.Data.CustomCSS, fmt::format("{}: {};", role.CSSProperty, green.*role.Field)))
        << role.CSSProperty;
  }
  EXPECT_TRUE(contains(q.Data.CustomCSS, "--deep-blue: #0B3D2E;"));
  // The stylesheet of the page is the session's own.
  auto out = q.RenderHTML(q.Data);
  ASSERT_OK(out);
  EXPECT_TRUE(contains(*out, "<style>\n" + q.Data.CustomCSS.str() + "\n</style>"));
}

TEST_F(Document, WorkedExampleShowsTheThreeRowForms) {
  const std::string out = html(workedExample());
  EXPECT_TRUE(contains(out, "<title>Quotation</title>"));
  EXPECT_TRUE(contains(out, "<h1 class=\"company-name\">PT Sinar</h1>"));
  EXPECT_TRUE(contains(out, "src=\"data:image/png;base64," + q.Data.LogoBase64.str() + "\""));
  EXPECT_TRUE(contains(out, "<h2>QUOTATION</h2>"));
  EXPECT_TRUE(contains(out, "<span class=\"caption\">Address:</span> Jl. A 1"));
  EXPECT_TRUE(contains(out, "<dd>March 05, 2026</dd>"));
  EXPECT_TRUE(contains(out, "<dd>00</dd>"));  // revision, two digits at least
  EXPECT_TRUE(contains(out, "<span class=\"value\">Supply of panels</span>"));
  // Seven columns explain the spans checked below: a row with only a number and a description
  // spans the remaining six.
  EXPECT_EQ(count(out, "<col style=\"width:"), 7u);
  EXPECT_EQ(count(out, " IDR</th>"), 3u);

  // A plain line and a package priced as a whole open with a priced main row; the package
  // priced part by part opens with a title row.
  EXPECT_EQ(count(out, "<tr class=\"main\">"), 2u);
  EXPECT_EQ(count(out, "<tr class=\"title\">"), 1u);
  // The line breaks and indentation in this and similar needles are those of the template, so
  // reindenting the template's markup breaks these checks even when the page looks the same.
  EXPECT_TRUE(
      contains(out,
               "<td class=\"sub-no\">1.1</td>\n          <td class=\"sub-desc\" colspan=\"6\">IP65 "
               "enclosure</td>"));
  EXPECT_TRUE(contains(out, "<td colspan=\"6\">" + q.Data.Items[1].DisplayDesc + "</td>"));
  // The needles include the closing quote of the class attribute, so counting "part" further down
  // does not pick up the "part priced" rows.
  EXPECT_EQ(count(out, "<tr class=\"part priced\">"), 2u);
  EXPECT_TRUE(contains(out,
                       "<td class=\"sub-no\">2.1</td>\n          <td "
                       "class=\"sub-desc\">Panel beds\n            <ul "
                       "class=\"bullets\"><li>Powder-coated</li></ul>"));
  const QuotationSubItem& beds = q.Data.Items[1].SubItems[0];
  EXPECT_TRUE(contains(out, "style=\"font-size: 11px\">" + beds.DisplayListPrice + "</td>"));
  EXPECT_TRUE(contains(out, "style=\"font-size: 11px\">" + beds.DisplayTotal + "</td>"));
  // The unpriced part spans the six columns after its number and carries no price.
  EXPECT_EQ(count(out, "<tr class=\"part\">"), 1u);
  EXPECT_TRUE(contains(out,
                       "<td class=\"sub-desc\" colspan=\"6\">Fuses\n            <ul "
                       "class=\"bullets\"><li>Slow-blow</li><li>Fast-acting</li></ul>"));
  // Four rows carry prices, two main rows and two priced parts, and each has three price cells,
  // one under each IDR heading: 12 in all.
  EXPECT_EQ(count(out, "<td class=\"price\""), 3u * 4);

  EXPECT_TRUE(contains(out, "<div class=\"note-body\">" + q.Data.NoteHTML + "</div>"));
  EXPECT_TRUE(contains(out, "<p>4. Incoterms: dap</p>"));
  EXPECT_TRUE(contains(out, "<dd>Rp" + q.Data.DisplaySubTotal + "</dd>"));
  EXPECT_TRUE(contains(out, "Discount (5%)</dt>\n        <dd class=\"discount\">Rp" +
                                q.Data.DisplayDiscountAmount + "</dd>"));
  EXPECT_TRUE(contains(out, "<dt>PPN 11%</dt>\n        <dd>Rp" + q.Data.DisplayPpnAmount));
  EXPECT_TRUE(contains(out, "<dd class=\"grand\">Rp" + q.Data.DisplayGrandTotal + "</dd>"));
  EXPECT_EQ(out.find("{{"), std::string::npos);
}

TEST_F(Document, TotalsShowOnlyTheLinesThatAreNotZero) {
  QuotationInput in = workedExample();
  in.DiscountPercent = 0;
  in.TaxCategory = "SupplyInstall";  // services: no PPN
  in.Note = "";
  const std::string out = html(in);
  // Stops the test if the request still bears tax, since the missing PPN row checked below is only
  // right when the amount is zero.
  ASSERT_EQ(q.Data.PpnAmount, 0u);
  EXPECT_FALSE(contains(out, "class=\"discount\""));
  EXPECT_FALSE(contains(out, "PPN 11%"));
  EXPECT_FALSE(contains(out, "class=\"note\""));
  EXPECT_TRUE(contains(out, "<dd class=\"grand\">Rp" + q.Data.DisplayGrandTotal + "</dd>"));
}

TEST_F(Document, PendingBlockUntilExportedThenTheVerificationBlock) {
  std::string out = html(workedExample());
  EXPECT_TRUE(contains(out, "Verification code is added when you export"));
  EXPECT_FALSE(contains(out, "Verification QR code"));

  // Works on a copy of the prepared data with the export's results filled in by hand, so the
  // verification block can be rendered without filing anything with the server.
  QuotationData exported = q.Data;
  exported.QuoteNumber = "Q-2026-0042";
  exported.RevisionID = 3;
  exported.VerifyShortID = "AB12CD";
  // The logo serves as the code's picture, since the test only checks that the given base64 text
  // ends up in the image's data URL.
  exported.VerifyQRBase64 = base64Std(embedded(kLogoPath));
  auto verified = q.RenderHTML(exported);
  ASSERT_OK(verified);
  out = *verified;
  EXPECT_FALSE(contains(out, "Verification code is added when you export"));
  EXPECT_TRUE(contains(out, "<img class=\"qr\" src=\"data:image/png;base64," +
                                exported.VerifyQRBase64 + "\" alt=\"Verification QR code\">"));
  EXPECT_TRUE(contains(
      out, "<p class=\"code\">" + vocab::labels::DefaultLabels().VerifyCode + " AB12CD</p>"));
  EXPECT_TRUE(contains(out, "<dd>Q-2026-0042</dd>"));
  EXPECT_TRUE(contains(out, "<dd>03</dd>"));
}

// What the renderer is handed in the cases where the document shows something other than the
// prepared figures: units by their labels, no PPN row, the company's logo or the built-in one,
// no verification code before export.
TEST_F(Document, RenderInputOfEachCase) {
  const std::string logo(embedded(kLogoPath).begin(), embedded(kLogoPath).end());
  // Half the bytes still begin like a PNG, so the damage shows only when the picture is really
  // decoded.
  std::string truncated = logo.substr(0, logo.size() / 2);
  // A PNG whose header claims 0 x 0 pixels.
  std::string empty = logo.substr(0, 16) + std::string(8, '\0') + logo.substr(24);
  // Each case can act at two points: input changes the request before Prepare, and data changes
  // the prepared figures before renderInput. The check also receives the session, because the use
  // of the built-in logo is recorded there and not in the result.
  struct Case {
    const char* name;
    std::function<void(QuotationInput&)> input;
    std::function<void(QuotationData&)> data;
    std::function<void(const Result<render::Input>&, const Quotation&)> check;
  };
  // The generic parameter lets this one lambda fill both the input and the data slot, whose
  // functions take different types.
  auto none = [](auto&) {};
  const Case cases[] = {
      {"goods in the free trade zone: no PPN row",
       [](QuotationInput& in) {
         in.TaxZone = "FTZ";
         in.TaxCategory = "";
       },
       none,
       [](const Result<render::Input>& r, const Quotation&) {
         EXPECT_EQ(r->PpnAmount, 0u);
         EXPECT_EQ(r->DisplayPpn, "");
       }},
      {"goods outside it: the PPN row", none, none,
       [](const Result<render::Input>& r, const Quotation& q) {
         EXPECT_EQ(r->PpnAmount, q.Data.PpnAmount);
         EXPECT_EQ(r->DisplayPpn, q.Data.DisplayPpnAmount);
         EXPECT_NE(r->DisplayPpn, "");
       }},
      {"units print by their labels", [](QuotationInput& in) { in.Items[0].UoM = "Lot"; }, none,
       [](const Result<render::Input>& r, const Quotation&) {
         EXPECT_EQ(r->Items[0].UoM, "Lot(s)");
         EXPECT_EQ(r->Items[1].SubItems[0].UoM, "Pc");
       }},
      {"the company's PNG logo as a data URL", none,
       [&](QuotationData& d) { d.LogoBase64 = "data:image/png;base64," + base64Std(logo); },
       [&](const Result<render::Input>& r, const Quotation& q) {
         // The "data:image/png;base64," prefix has to be stripped before decoding for the bytes to
         // match the original file.
         EXPECT_EQ(std::string(r->LogoPNG.begin(), r->LogoPNG.end()), logo);
         EXPECT_FALSE(q.UsedBuiltInLogo());
       }},
      {"a logo that is not base64", none, [](QuotationData& d) { d.LogoBase64 = "data:,%%%"; },
       [](const Result<render::Input>& r, const Quotation&) {
         // Text that cannot be decoded as base64 is an error, unlike the next two cases, where
         // valid base64 holds an unusable picture and the built-in logo takes its place.
         ASSERT_FALSE(r);
         EXPECT_EQ(r.error().message(), "decode logo: base64: illegal base64 data");
       }},
      {"a truncated PNG logo", none, [&](QuotationData& d) { d.LogoBase64 = base64Std(truncated); },
       [](const Result<render::Input>& r, const Quotation& q) {
         ASSERT_OK(r);
         EXPECT_TRUE(q.UsedBuiltInLogo());
       }},
      {"a PNG logo of 0 x 0 pixels", none,
       [&](QuotationData& d) { d.LogoBase64 = base64Std(empty); },
       [](const Result<render::Input>& r, const Quotation& q) {
         ASSERT_OK(r);
         EXPECT_TRUE(q.UsedBuiltInLogo());
       }},
      {"no verification code before export", none, none,
       [](const Result<render::Input>& r, const Quotation&) {
         EXPECT_TRUE(r->QRPNG.empty());
         EXPECT_EQ(r->VerificationCode, "");
         EXPECT_EQ(r->QuoteNumber, "");
       }},
  };
  // "Lot" gets a label that differs from its value, so a unit printed without the lookup would be
  // noticed. The js delimiter is required because the label's )" would end a plain raw string
  // early.
  server.set("/v1/company/units",
             R"js({"units":[{"value":"Lot","label":"Lot(s)"},{"value":"Pc","label":"Pc"}]})js");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case keeps one case's edited data and logo flag from reaching the
    // next.
    Quotation fresh = NewQuotationForRequest(nullptr, staffUser("s@x.id"), &holder);
    QuotationInput in = workedExample();
    c.input(in);
    ASSERT_OK(fresh.Prepare(in));
    c.data(fresh.Data);
    auto r = fresh.renderInput();
    // One case expects renderInput to fail, so the item count is checked only on success and the
    // verdict on the result is left to the case.
    if (r) {
      ASSERT_EQ(r->Items.size(), 3u);
    }
    c.check(r, fresh);
  }
}

TEST_F(Document, WhatUsersTypeComesOutEscaped) {
  QuotationInput in = workedExample();
  in.RecipientName = "<script>alert(\"x\")</script>";
  in.Subject = "Panels & \"cables\" <b>now</b>";
  // The line starting with "- " becomes a bullet, so this one description tests escaping in both
  // the row text and the list item.
  in.Items[0].Description = "<img src=x onerror='y'> & co\n- <i>bullet</i> \"q\"";
  in.Items[1].SubItems[0].Description = "Beds </td><td>";
  in.Items[2].SubItems[0].SubSubItems[0].Description = "<li>extra";
  // Notes accept light markup, so raw tags must be escaped while *fine* still turns into emphasis.
  in.Note = "<script>note</script> & *fine*";
  server.set("/v1/company", R"({"legalName":"A&B <Co>","address":"\"Batam\""})");
  std::string out = html(in);
  for (std::string_view raw : {"<script>", "<img src=x", "<i>bullet", "<b>now", "</td><td>",
                               "<li>extra", "A&B", "<Co>", "\"Batam\""}) {
    EXPECT_FALSE(contains(out, raw)) << raw;
  }
  // Quotes come out as the numeric entities &#34; and &#39;, which also keeps a value from closing
  // the attribute it is printed in, such as the logo's alt text.
  EXPECT_TRUE(contains(out, "&lt;script&gt;alert(&#34;x&#34;)&lt;/script&gt;"));
  EXPECT_TRUE(contains(out, "Panels &amp; &#34;cables&#34; &lt;b&gt;now&lt;/b&gt;"));
  EXPECT_TRUE(contains(out, "&lt;img src=x onerror=&#39;y&#39;&gt; &amp; co"));
  EXPECT_TRUE(contains(out, "&lt;i&gt;bullet&lt;/i&gt; &#34;q&#34;"));
  EXPECT_TRUE(contains(out, "Beds &lt;/td&gt;&lt;td&gt;"));
  EXPECT_TRUE(contains(out, "<li>&lt;li&gt;extra</li>"));
  EXPECT_TRUE(contains(out, "A&amp;B &lt;Co&gt;"));
  EXPECT_TRUE(contains(out, "alt=\"A&amp;B &lt;Co&gt;\""));
  EXPECT_TRUE(contains(out, "<em>fine</em>"));

  // A logo text from the server that is no picture never becomes a link.
  QuotationData d = q.Data;
  d.LogoBase64 = "javascript:alert(1)";
  // The leading quote would end the src attribute and add an event handler if the text were
  // inserted unchecked.
  d.VerifyQRBase64 = "\" onload=\"alert(1)";
  auto hostile = q.RenderHTML(d);
  ASSERT_OK(hostile);
  EXPECT_FALSE(contains(*hostile, "javascript:"));
  EXPECT_FALSE(contains(*hostile, "onload"));
  // Two replacements are expected, one for the logo and one for the verification picture; the
  // signature is left as loaded.
  EXPECT_EQ(count(*hostile, "src=\"about:invalid\""), 2u);
}

TEST_F(Document, BlankLabelsPrintTheirDefaults) {
  QuotationData d = q.Data;
  d.Labels = vocab::labels::DocumentLabels{};  // the built-in letterhead's empty labels
  // Setting one label while the rest stay blank shows that the defaults are filled in label by
  // label, not only when the whole set is missing.
  d.Labels.DocTitle = "PENAWARAN";
  auto out = q.RenderHTML(d);
  ASSERT_OK(out);
  EXPECT_TRUE(contains(*out, "<h2>PENAWARAN</h2>"));
  EXPECT_TRUE(contains(*out, "<h3>" + vocab::labels::DefaultLabels().TermsHeading + "</h3>"));
}

// A quotation built without a holder has no template to render, and must return an error instead
// of a page.
TEST(DocumentWithoutTemplates, RenderingNeedsTheTemplateHolder) {
  Quotation bare;
  auto out = bare.RenderHTML(bare.Data);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(), "document template is not loaded");
}

// The messages begin with the template's name and the line number, so a failure can be traced to
// the page or the stylesheet. The first text never closes its loop; the second ends its
// placeholder with a single brace.
TEST(DocumentTemplates, BrokenTemplatesReportTheirParseErrors) {
  auto html = ParseDocumentTemplate("<p>{{#each Items}}</p>");
  ASSERT_FALSE(html.has_value());
  EXPECT_EQ(html.error().message(), "quotation:1: {{#each}} is not closed");
  auto css = ParseStylesheetTemplate("a { color: {{Palette.Ink }");
  ASSERT_FALSE(css.has_value());
  EXPECT_EQ(css.error().message(), "css:1: unclosed action");
}

}  // namespace
}  // namespace nolt::core
