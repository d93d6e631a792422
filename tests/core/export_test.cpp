// Filing a prepared quotation: the request, the answers a server may give, and what is written
// and attached; the verification code and its QR picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "company_server.h"
#include "core/qr.h"
#include "core/quotation.h"
#include "pdf/png.h"
#include "testing.h"
#include "tools.h"
#include "util/base64.h"

namespace nolt::core {
namespace {

using nlohmann::json;

class Export : public ::testing::Test {
 protected:
  Export() {
    server.set("/v1/clients",
               R"({"clients":[{"code":2,"name":"PT Pelanggan","primaryAddress":"Jl. A 1"}]})");
    server.set("/v1/company", R"({"legalName":"PT Sinar","address":"Batam","currency":"IDR"})");
    server.set("/v1/company/units", R"js({"units":[{"value":"Lot","label":"Lot(s)"}]})js");
    server.set("/v1/company/labels", R"({"labels":[]})");
    server.set("document", R"({"hasPdf":true})");
    EXPECT_OK(Startup(holder));
    AuthUser u;
    u.Email = "s@x.id";
    u.Role = "staff";
    u.ID = 1;
    u.IsActive = true;
    q = NewQuotationForRequest(nullptr, u, &holder);
    QuotationInput in;
    in.Subject = "Supply of panels";
    in.RecipientName = "Dr. A. Kelmar";
    in.TaxZone = "NonFTZ";
    in.TaxCategory = "SupplyOnly";
    in.Incoterm = "dap";
    in.PaymentTerm = 30;
    in.Validity = 14;
    in.CustomerID = 2;
    QuotationItemInput line;
    line.Description = "Control panel";
    line.UoM = "Lot";
    line.UnitPrice = 1'000'000;
    line.Qty = 1;
    in.Items = {line};
    EXPECT_OK(q.Prepare(in));
  }

  std::string out(const char* name) { return (dir.path() / name).string(); }

  testing::CompanyServer server;
  nolt::testing::TempDir dir;
  Quotation holder;
  Quotation q;
};

TEST_F(Export, FilesRendersWritesAndAttaches) {
  server.set(
      "export",
      R"({"quoteNumber":"Q-02-2026-0007","uuid":"u-1","shortId":"Ab3x","id":41,"revision":3})",
      201);
  ASSERT_OK(q.SetDraftContext(12));
  ASSERT_OK(q.ExportTo(out("Offer.PDF")));
  json sent = json::parse(server.body("export"));
  EXPECT_EQ(sent["draftId"], 12);
  EXPECT_EQ(sent["input"]["Subject"], "Supply of panels");
  EXPECT_EQ(q.Data.QuoteNumber, "Q-02-2026-0007");
  EXPECT_EQ(q.Data.RevisionID, 3);
  EXPECT_EQ(q.Data.VerifyShortID, "Ab3x");
  EXPECT_EQ(q.VerifyURL(), fmt::format("http://127.0.0.1:{}/v/Ab3x", server.port()));
  EXPECT_EQ(server.documentPath(), "/v1/quotations/41/revisions/3/document");
  json attached = json::parse(server.body("document"));
  std::string written = nolt::testing::readFileOrEmpty(out("Offer.PDF"));
  EXPECT_EQ(base64StdDecode(attached["pdfBase64"].get<std::string>()),
            std::vector<uint8_t>(written.begin(), written.end()));
  EXPECT_EQ(attached["pdfPath"], out("Offer.PDF"));
  EXPECT_EQ(std::filesystem::status(out("Offer.PDF")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));

  // The draft is used up by the accepted export.
  server.set("export", R"({"quoteNumber":"Q-02-2026-0008","shortId":"Zz9","id":42,"revision":1})");
  ASSERT_OK(q.ExportTo(out("second.pdf")));
  EXPECT_FALSE(json::parse(server.body("export")).contains("draftId"));
}

TEST_F(Export, AnswersThatStopTheExport) {
  struct Case {
    const char* answer;
    const char* message;
    bool written;
  } cases[] = {
      {R"({"quoteNumber":"","shortId":"A","id":1,"revision":1})",
       "export quotation: empty quote number from server", false},
      {R"({"quoteNumber":"Q-1","shortId":"a/b","id":1,"revision":1})",
       "export quotation: invalid verification id from server", false},
      {R"({"quoteNumber":"Q-1","shortId":"a b","id":1,"revision":1})",
       "export quotation: invalid verification id from server", false},
      {R"({"quoteNumber":"Q-1","shortId":"A","revision":1})",
       "attach quotation PDF: server gave no quotation id", true},
      {R"({"quoteNumber":"Q-1","shortId":"A","id":1,"revision":1.5})",
       "export quotation: unexpected answer from server", false},
      {R"({"quoteNumber":"Q-1","shortId":"A","id":1e300,"revision":1})",
       "export quotation: unexpected answer from server", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    server.set("export", c.answer);
    std::string path = out(fmt::format("c{}.pdf", n++).c_str());
    auto st = q.ExportTo(path);
    ASSERT_FALSE(st) << c.answer;
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_TRUE(q.Exported());
    EXPECT_EQ(std::filesystem::exists(path), c.written) << c.answer;
  }
}

TEST_F(Export, NoShortIdClearsAnEarlierCode) {
  ASSERT_OK(q.SetVerifyURL("https://q.example/v/Old1"));
  server.set("export", R"({"quoteNumber":"Q-1","id":5,"revision":1})");
  ASSERT_OK(q.ExportTo(out("x.pdf")));
  EXPECT_EQ(q.VerifyURL(), "");
  EXPECT_EQ(q.Data.VerifyShortID, "");
  EXPECT_EQ(q.Data.VerifyQRBase64, "");
}

TEST_F(Export, RefusedBeforeAnyRequest) {
  std::filesystem::create_directory(out("dir.pdf"));
  for (auto [path, message] : std::vector<std::pair<std::string, std::string>>{
           {out("offer.txt"), "validate quotation path: file must use .pdf extension"},
           {out("dir.pdf"), "validate quotation path: destination is a directory"},
           {"  ", "validate quotation path: path is required"}}) {
    auto st = q.ExportTo(path);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), message);
  }
  EXPECT_EQ(server.hits("export"), 0);
  EXPECT_FALSE(q.Exported());
}

TEST_F(Export, FailedAttachKeepsTheServerStatus) {
  server.set("export", R"({"quoteNumber":"Q-1","shortId":"A1","id":5,"revision":2})");
  server.set("document", R"({"error":"revision is locked"})", 409);
  auto st = q.ExportTo(out("y.pdf"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "attach quotation PDF: revision is locked");
  EXPECT_NE(as<api::StatusError>(st.error()), nullptr);
  EXPECT_TRUE(q.PDFWritten());
}

TEST(VerificationQR, DecodesToTheUrlAt320Pixels) {
  const std::string url = "https://quotes.example/v/Ab3xYz9";
  auto qr = BuildVerificationQR(url);
  ASSERT_OK(qr);
  auto png = base64StdDecode(*qr);
  ASSERT_TRUE(png);
  nolt::testing::TempDir dir;
  auto path = dir.path() / "qr.png";
  pdftest::writeFile(path, std::string(png->begin(), png->end()));
  auto decoded = pdftest::runTool("zbarimg -q --raw '" + path.string() + "'");
  // zbarimg may print its own complaints (no system bus) before the decoded text.
  EXPECT_TRUE(decoded.output.ends_with("\n" + url + "\n") || decoded.output == url + "\n")
      << decoded.output;
  auto img = pdf::DecodePng(*png);
  ASSERT_OK(img);
  EXPECT_EQ(img->width, 320u);
  EXPECT_EQ(img->height, 320u);
  EXPECT_EQ(BuildVerificationQR("").error().message(), "verification URL is required");
}

// The error-correction level is read back from the picture's format bits: the two level bits
// sit in modules (0,8) and (1,8) beside the top-left finder, masked by 1 0, so level M (00)
// shows dark then light. The module size is found from the finder's seven-module top edge.
TEST(VerificationQR, KeepsLevelMForShortAndLongUrls) {
  for (std::size_t idLength : {7u, 120u}) {
    auto qr = BuildVerificationQR("https://quotes.example/v/" + std::string(idLength, 'x'));
    ASSERT_OK(qr);
    auto png = base64StdDecode(*qr);
    ASSERT_TRUE(png);
    auto img = pdf::DecodePng(*png);
    ASSERT_OK(img);
    ASSERT_EQ(img->width, 320u);
    auto dark = [&](double px, double py) {
      auto i = (static_cast<std::size_t>(py) * img->width + static_cast<std::size_t>(px)) * 3;
      return static_cast<unsigned char>(img->rgb[i]) < 128;
    };
    auto rowHasDark = [&](std::size_t y) {
      for (std::size_t x = 0; x < 320; ++x)
        if (dark(x, y)) return true;
      return false;
    };
    std::size_t top = 0, left = 0;
    while (top < 320 && !rowHasDark(top))
      ++top;
    while (left < 320 && !dark(left, top))
      ++left;
    std::size_t run = 0;
    while (left + run < 320 && dark(left + run, top))
      ++run;
    const double module = run / 7.0;
    auto at = [&](int mx, int my) {
      return dark(left + (mx + 0.5) * module, top + (my + 0.5) * module);
    };
    EXPECT_TRUE(at(0, 8)) << idLength;
    EXPECT_FALSE(at(1, 8)) << idLength;
  }
  auto tooLong = BuildVerificationQR("https://quotes.example/v/" + std::string(3000, 'x'));
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().message(), "encode verification QR: text too long for a QR code");
}

TEST(DataURL, PlainAndDataForms) {
  auto plain = decodeDataURL("iVBORw0KGgo=");
  auto url = decodeDataURL("data:image/png;base64,iVBORw0KGgo=");
  ASSERT_OK(plain);
  ASSERT_OK(url);
  EXPECT_EQ(*plain, *url);
  EXPECT_TRUE(decodeDataURL("")->empty());
  EXPECT_TRUE(decodeDataURL("not base64!").error().message().starts_with("base64: "));
}

}  // namespace
}  // namespace nolt::core
