// Filing a prepared quotation: the request, the answers a server may give, and what is written
// and attached; the verification code and its QR picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "company_server.h"
#include "core/qr.h"
#include "core/quotation.h"
#include "core/quotation_export.h"
#include "pdf/png.h"
#include "platform/files.h"
#include "testing.h"
#include "tools.h"
#include "util/base64.h"

namespace nolt::core {
namespace {

using nlohmann::json;

// Fixture for a quotation that is ready to file. The constructor gives the local server its
// company answers, starts the holder against it, and builds q from the holder with one valid line.
// A test then sets the "export" answer, calls ExportTo and looks at q's state, the file on disk
// and the requests the server received.
class Export : public ::testing::Test {
 protected:
  // The answers are registered before Startup, so what it asks for is already there. The checks
  // are EXPECT_OK because gtest's ASSERT macros return from the function, which a constructor does
  // not allow.
  Export() {
    server.set("/v1/clients",
               R"({"clients":[{"code":2,"name":"PT Pelanggan","primaryAddress":"Jl. A 1"}]})");
    server.set("/v1/company", R"({"legalName":"PT Sinar","address":"Batam","currency":"IDR"})");
    // The label contains a closing bracket followed by a quote, which would end a plain R"(
    // literal early, hence the js delimiter.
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
    QuotationInput& in = input;
    in.Subject = "Supply of panels";
    in.RecipientName = "Dr. A. Kelmar";
    in.TaxZone = "NonFTZ";
    in.TaxCategory = "SupplyOnly";
    in.Incoterm = "dap";
    in.PaymentTerm = 30;
    in.Validity = 14;
    // Matches code 2 in the client list above; a quotation for a client the server does not list
    // would be a different test.
    in.CustomerID = 2;
    QuotationItemInput line;
    line.Description = "Control panel";
    line.UoM = "Lot";
    line.UnitPrice = 1'000'000;
    line.Qty = 1;
    in.Items = {line};
    EXPECT_OK(q.Prepare(in));
  }

  // Builds a path in the test's own directory as a string; nothing is created.
  std::string out(const char* name) { return (dir.path() / name).string(); }

  // Members are destroyed in reverse order, so the server and the directory outlast both
  // quotations, and holder outlasts q, which was built from a pointer to it.
  testing::CompanyServer server;
  nolt::testing::TempDir dir;
  QuotationInput input;
  Quotation holder;
  Quotation q;
};

// One filing followed from end to end: the draft id goes out with the input, the number, revision
// and short id come back into q.Data, the PDF is written, and the same bytes are uploaded to the
// filed revision.
TEST_F(Export, FilesRendersWritesAndAttaches) {
  server.set(
      "export",
      R"({"quoteNumber":"Q-02-2026-0007","uuid":"u-1","shortId":"Ab3x","id":41,"revision":3})",
      201);
  ASSERT_OK(q.SetDraftContext(12));
  // The extension is in capitals on purpose: the path check accepts .PDF as well as .pdf.
  ASSERT_OK(q.ExportTo(out("Offer.PDF")));
  json sent = json::parse(server.body("export"));
  EXPECT_EQ(sent["draftId"], 12);
  EXPECT_EQ(sent["input"]["Subject"], "Supply of panels");
  EXPECT_EQ(q.Data.QuoteNumber, "Q-02-2026-0007");
  EXPECT_EQ(q.Data.RevisionID, 3);
  EXPECT_EQ(q.Data.VerifyShortID, "Ab3x");
  EXPECT_EQ(q.VerifyURL(), fmt::format("http://127.0.0.1:{}/v/Ab3x", server.port()));
  // Both numbers come from the answer: id 41 and revision 3.
  EXPECT_EQ(server.documentPath(), "/v1/quotations/41/revisions/3/document");
  json attached = json::parse(server.body("document"));
  std::string written = nolt::testing::readFileOrEmpty(out("Offer.PDF"));
  // The upload is decoded and compared with the file on disk, so the server must hold the very
  // document the user has, not a second rendering.
  EXPECT_EQ(base64StdDecode(attached["pdfBase64"].get<std::string>()),
            std::vector<uint8_t>(written.begin(), written.end()));
  EXPECT_EQ(attached["pdfPath"], out("Offer.PDF"));
  // A new file: 0666 less the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 this expects 0644. The mask can be read only by setting it, so it is set
  // to 0 and put straight back.
  EXPECT_EQ(std::filesystem::status(out("Offer.PDF")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0666 & ~mask));

  // The draft is used up by the accepted export.
  server.set("export", R"({"quoteNumber":"Q-02-2026-0008","shortId":"Zz9","id":42,"revision":1})");
  ASSERT_OK(q.ExportTo(out("second.pdf")));
  EXPECT_FALSE(json::parse(server.body("export")).contains("draftId"));
}

// A revision names the filed quotation and the revision it follows; a plain export names none,
// so the server numbers a new quotation.
TEST_F(Export, ARevisionNamesTheFiledNumberAndTheRevisionItFollows) {
  server.set("export", R"({"quoteNumber":"Q-02-2026-0007","shortId":"Cd5y","id":41,"revision":3})",
             201);
  // The 2 is the revision being followed and goes out in the request. The 3 that ends up in
  // RevisionID is the server's answer, not 2 + 1 worked out here.
  q.SetArchiveContext("Q-02-2026-0007", 2);
  ASSERT_OK(q.ExportTo(out("r3.pdf")));
  json sent = json::parse(server.body("export"));
  EXPECT_EQ(sent["quoteNumber"], "Q-02-2026-0007");
  EXPECT_EQ(sent["revision"], 2);
  EXPECT_EQ(q.Data.RevisionID, 3);
  EXPECT_EQ(server.documentPath(), "/v1/quotations/41/revisions/3/document");

  // An empty number ends the revision context even though a revision is passed with it: the 2 must
  // not reach the server alone.
  q.SetArchiveContext("", 2);
  ASSERT_OK(q.ExportTo(out("new.pdf")));
  sent = json::parse(server.body("export"));
  EXPECT_FALSE(sent.contains("quoteNumber"));
  EXPECT_FALSE(sent.contains("revision"));
}

// Two kinds of refusal. When the answer can be read but its content is refused, the quotation
// counts as exported. When it cannot be read, nobody knows whether it was filed, and MaybeFiled
// says so instead.
TEST_F(Export, AnswersThatStopTheExport) {
  struct Case {
    const char* answer;
    const char* message;
    // Whether the PDF is on disk after the failure. It is true just for the answer without an id,
    // which is refused at the attach step, after the file was written.
    bool written;
    bool readable;  // else the export may or may not have been filed
  } cases[] = {
      {R"({"quoteNumber":"","shortId":"A","id":1,"revision":1})",
       "export quotation: empty quote number from server", false, true},
      {R"({"quoteNumber":"Q-1","shortId":"a/b","id":1,"revision":1})",
       "export quotation: invalid verification id from server", false, true},
      {R"({"quoteNumber":"Q-1","shortId":"a b","id":1,"revision":1})",
       "export quotation: invalid verification id from server", false, true},
      {R"({"quoteNumber":"Q-1","shortId":"A","revision":1})",
       "attach quotation PDF: server gave no quotation id", true, true},
      {R"({"quoteNumber":"Q-1","shortId":"A","id":1,"revision":1.5})",
       "export quotation: unexpected answer from server", false, false},
      {R"({"quoteNumber":"Q-1","shortId":"A","id":1e300,"revision":1})",
       "export quotation: unexpected answer from server", false, false},
      {R"({"quoteNumber":"Q-1","shortId":"A","id":-4,"revision":1})",
       "export quotation: unexpected answer from server", false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A copy for each case, so that the state one answer leaves behind does not reach the next.
    Quotation fresh = q;
    server.set("export", c.answer);
    // A new file name for each case, c0.pdf, c1.pdf and so on, so the existence check below cannot
    // see an earlier case's file.
    std::string path = out(fmt::format("c{}.pdf", n++).c_str());
    auto st = fresh.ExportTo(path);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_EQ(fresh.Exported(), c.readable);
    EXPECT_EQ(fresh.MaybeFiled(), !c.readable);
    if (!c.readable) {
      // The revision 1.5 and the ids 1e300 and -4 make the answer unreadable as a whole, yet the
      // number in it is still picked out, so that the user has something to look up.
      EXPECT_EQ(fresh.AnsweredNumber(), "Q-1");
    }
    EXPECT_EQ(std::filesystem::exists(path), c.written);
  }
}

// Whatever can fail on this machine fails before the server is asked for a number.
TEST_F(Export, LocalFailuresFileNothing) {
  std::string png =
      nolt::testing::readFileOrEmpty(nolt::testing::sourceDir() / "assets" / "images" / "logo.png");
  // readFileOrEmpty gives an empty string for a missing file; stop here rather than index into it
  // below.
  ASSERT_GT(png.size(), 100u);
  std::string badCrc = png;
  // A PNG starts with an 8-byte signature, then the IHDR length, type and 13 data bytes, which end
  // at offset 28. The checksum is at 29 to 32, so this changes its second byte and leaves the
  // picture data as it was.
  badCrc[30] = static_cast<char>(badCrc[30] ^ 0x55);
  EXPECT_OK(platform::writeFile(out("kept.pdf"), "kept"));
  std::filesystem::permissions(out("kept.pdf"), std::filesystem::perms(0444));
  struct Case {
    const char* name;
    std::string logo;
    std::string dest;
    const char* prefix;
  } cases[] = {
      {"read-only destination", png, out("kept.pdf"), "write quotation: permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quotation fresh = q;
    fresh.Data.LogoBase64 = base64Std(c.logo);
    // The server would accept the export, so the count of 0 requests below shows that the local
    // check came first.
    server.set("export", R"({"quoteNumber":"Q-1","shortId":"A1","id":5,"revision":1})");
    auto st = fresh.ExportTo(c.dest);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().message().starts_with(c.prefix)) << st.error().message();
    EXPECT_FALSE(fresh.Exported());
    EXPECT_FALSE(fresh.MaybeFiled());
  }
  EXPECT_EQ(server.hits("export"), 0);
  EXPECT_EQ(nolt::testing::readFileOrEmpty(out("kept.pdf")), "kept");
  // A refused write leaves no temporary file beside the destination.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

  // A logo that does not decode costs no one the document: it shows the built-in logo.
  for (const std::string& logo : {png.substr(0, png.size() / 2), badCrc}) {
    // The first logo is cut to half its bytes, the second has the changed checksum.
    Quotation fresh = q;
    fresh.Data.LogoBase64 = base64Std(logo);
    server.set("export", R"({"quoteNumber":"Q-1","shortId":"A1","id":5,"revision":1})");
    // Both rounds write to the same path, so the second also shows that an existing, writable file
    // is replaced.
    EXPECT_OK(fresh.ExportTo(out("builtin.pdf")));
    EXPECT_TRUE(fresh.UsedBuiltInLogo());
  }

  // The same logo, whole, exports.
  q.Data.LogoBase64 = base64Std(png);
  server.set("export", R"({"quoteNumber":"Q-1","shortId":"A1","id":5,"revision":1})");
  // Shows that the damage, not the logo itself, brought in the built-in one above.
  EXPECT_OK(q.ExportTo(out("whole.pdf")));
}

// Layout would take gigabytes for such a document; it is refused before, and files nothing.
TEST_F(Export, ADocumentPastTheRowLimitIsRefusedBeforeLayout) {
  QuotationItemInput line = input.Items.front();
  QuotationSubItemInput part;
  part.Description = "Breaker";
  part.UoM = "Unit";
  part.UnitCost = 1000;
  part.Qty = 1;
  part.SubSubItems = {{"Tested"}, {"Labelled"}};
  line.SubItems = {part, part};  // 1 + 2 * (1 + 2) = 7 rows a line
  // The division rounds down, so these lines stay within the limit and the one added next passes
  // it. With a limit of 1000, for example, 142 lines make 994 rows and 143 make 1001.
  input.Items.assign(kMaxDocumentRows / 7, line);
  input.Items.push_back(input.Items.front());
  // Prepare takes the long input; the limit is applied when the document is rendered or exported.
  ASSERT_OK(q.Prepare(input));
  EXPECT_EQ(documentRows(q.Data), (kMaxDocumentRows / 7 + 1) * 7);
  auto pdf = q.RenderPDF();
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().message(),
            fmt::format("the document would have {} rows (lines, their description lines, parts "
                        "and scope bullets), more than the {} a document may have",
                        (kMaxDocumentRows / 7 + 1) * 7, kMaxDocumentRows));
  server.set("export", R"({"quoteNumber":"Q-1","shortId":"A1","id":5,"revision":1})");
  auto st = q.ExportTo(out("big.pdf"));
  ASSERT_FALSE(st);
  // ExportTo reports the same refusal as RenderPDF, under its own prefix.
  EXPECT_TRUE(st.error().message().starts_with("build quotation: the document would have "));
  EXPECT_EQ(server.hits("export"), 0);
}

TEST_F(Export, AFailedWriteAfterFilingKeepsTheDocumentToAttach) {
  // The recovered copy goes below the cache directory, so it is pointed at a temporary one and the
  // user's own cache stays untouched.
  nolt::testing::TempDir cache;
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  const auto folder = dir.path() / "out";
  std::filesystem::create_directory(folder);
  // The number in this answer also names the recovered file.
  server.set("export", R"({"quoteNumber":"Q-02-2026-0009","shortId":"A1","id":5,"revision":2})");
  // The destination's folder goes while the server files the quotation.
  server.onRequest("export", [&](httplib::Response&) { std::filesystem::remove_all(folder); });
  auto st = q.ExportTo((folder / "q.pdf").string());
  ::unsetenv("XDG_CACHE_HOME");
  // The variable is already unset here, so a fatal failure that leaves the test early does not
  // pass it on to later tests.
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("write quotation: ")) << st.error().message();
  // Filed but not written: these two flags together tell a caller that the number is taken while
  // the file is missing from its destination. Nothing has been attached either.
  EXPECT_TRUE(q.Exported());
  EXPECT_FALSE(q.PDFWritten());
  EXPECT_EQ(server.hits("document"), 0);
  EXPECT_EQ(q.RecoveryPath(),
            (cache.path() / "nolt" / "recovered" / "Q-02-2026-0009.pdf").string());
  const std::string kept = nolt::testing::readFileOrEmpty(q.RecoveryPath());
  EXPECT_TRUE(kept.starts_with("%PDF-")) << kept.substr(0, 20);
  // Finding the number in the text shows that the kept copy is the final document, with the number
  // the server gave.
  auto text = pdftest::runTool("pdftotext -raw '" + q.RecoveryPath() + "' -");
  EXPECT_NE(text.output.find("Q-02-2026-0009"), std::string::npos) << text.output;
}

// A connection that opens, sends a piece of the answer and then goes quiet leaves the outcome
// unknown: the request arrived, but its result did not.
TEST_F(Export, AnAnswerThatStallsMayHaveFiled) {
  auto client = api::New(fmt::format("http://127.0.0.1:{}", server.port()), [] { return "t"; });
  // The server stays quiet for 1.5 seconds, so a limit of 1 second runs out first.
  client->SetTimeout(std::chrono::seconds(1));
  ConfigureAPI(client);
  server.set("export", "");
  server.onRequest("export", [](httplib::Response& res) {
    res.set_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset == 0) sink.write(R"({"quoteNumber":"Q-)", 16);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      // Returning false ends the stream, so the answer stays incomplete even for a client that
      // waited.
      return false;
    });
  });
  auto st = q.ExportTo(out("s.pdf"));
  ASSERT_FALSE(st);
  // Which of the two errors appears depends on how the broken body is noticed, so either one
  // passes.
  EXPECT_TRUE(as<api::TransportError>(st.error()) || as<api::UnreadableAnswer>(st.error()))
      << st.error().message();
  EXPECT_TRUE(q.MaybeFiled());
  EXPECT_FALSE(q.Exported());
  EXPECT_FALSE(std::filesystem::exists(out("s.pdf")));
}

// The short id is optional, so the export succeeds without it. The address, id and QR picture set
// earlier must then go, or the PDF would carry a code for another document.
TEST_F(Export, NoShortIdClearsAnEarlierCode) {
  ASSERT_OK(q.SetVerifyURL("https://q.example/v/Old1"));
  server.set("export", R"({"quoteNumber":"Q-1","id":5,"revision":1})");
  ASSERT_OK(q.ExportTo(out("x.pdf")));
  EXPECT_EQ(q.VerifyURL(), "");
  EXPECT_EQ(q.Data.VerifyShortID, "");
  EXPECT_EQ(q.Data.VerifyQRBase64, "");
}

TEST_F(Export, RefusedBeforeAnyRequest) {
  // The directory's name ends in .pdf, so it passes the extension check and reaches the one for
  // directories.
  std::filesystem::create_directory(out("dir.pdf"));
  for (auto [path, message] : std::vector<std::pair<std::string, std::string>>{
           {out("offer.txt"), "validate quotation path: file must use .pdf extension"},
           {out("dir.pdf"), "validate quotation path: destination is a directory"},
           {"  ", "validate quotation path: path is required"}}) {
    // The blank path counts as no path at all.
    auto st = q.ExportTo(path);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), message);
  }
  EXPECT_EQ(server.hits("export"), 0);
  EXPECT_FALSE(q.Exported());
}

// Filing and writing succeed and just the upload is refused. The server's own text follows the
// step's prefix, and the StatusError can still be found inside the wrapped error.
TEST_F(Export, FailedAttachKeepsTheServerStatus) {
  server.set("export", R"({"quoteNumber":"Q-1","shortId":"A1","id":5,"revision":2})");
  server.set("document", R"({"error":"revision is locked"})", 409);
  auto st = q.ExportTo(out("y.pdf"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "attach quotation PDF: revision is locked");
  EXPECT_NE(as<api::StatusError>(st.error()), nullptr);
  EXPECT_TRUE(q.PDFWritten());
}

// The picture is read back by a separate program, so a mistake in the encoder cannot hide behind a
// matching one in a decoder of our own.
TEST(VerificationQR, DecodesToTheUrlAt320Pixels) {
  const std::string url = "https://quotes.example/v/Ab3xYz9";
  auto qr = BuildVerificationQR(url);
  ASSERT_OK(qr);
  auto png = base64StdDecode(*qr);
  ASSERT_TRUE(png);
  nolt::testing::TempDir dir;
  auto path = dir.path() / "qr.png";
  pdftest::writeFile(path, std::string(png->begin(), png->end()));
  // The command goes through a string, so the path is quoted. With --raw the tool prints the text
  // without the name of the code type.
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
  // The fixed part of the address is 25 characters, so the two addresses have 32 and 145. They
  // need symbols of different sizes, which is why the module width is measured and not assumed.
  for (std::size_t idLength : {7u, 120u}) {
    auto qr = BuildVerificationQR("https://quotes.example/v/" + std::string(idLength, 'x'));
    ASSERT_OK(qr);
    auto png = base64StdDecode(*qr);
    ASSERT_TRUE(png);
    auto img = pdf::DecodePng(*png);
    ASSERT_OK(img);
    ASSERT_EQ(img->width, 320u);
    // Three bytes a pixel, row after row. One channel is enough to tell black from white.
    auto dark = [&](double px, double py) {
      auto i = (static_cast<std::size_t>(py) * img->width + static_cast<std::size_t>(px)) * 3;
      return static_cast<unsigned char>(img->rgb[i]) < 128;
    };
    auto rowHasDark = [&](std::size_t y) {
      for (std::size_t x = 0; x < 320; ++x)
        if (dark(x, y)) return true;
      return false;
    };
    // Skips the light margin: down to the first row with a dark pixel, then right to the first
    // dark pixel in it. That is the outer corner of the top-left finder. The bounds end the search
    // on a blank picture.
    std::size_t top = 0, left = 0;
    while (top < 320 && !rowHasDark(top))
      ++top;
    while (left < 320 && !dark(left, top))
      ++left;
    std::size_t run = 0;
    while (left + run < 320 && dark(left + run, top))
      ++run;
    // Kept as a fraction, since a module need not be a whole number of pixels: a run of 60 gives
    // about 8.57.
    const double module = run / 7.0;
    // Column first, then row. The added half aims at the middle of the module, away from its
    // edges: with modules of 8 pixels, column 1 is read 12 pixels right of the corner.
    auto at = [&](int mx, int my) {
      return dark(left + (mx + 0.5) * module, top + (my + 0.5) * module);
    };
    EXPECT_TRUE(at(0, 8)) << idLength;
    EXPECT_FALSE(at(1, 8)) << idLength;
  }
  // 3000 more characters are past what the largest QR symbol holds; the text is refused, not
  // shortened.
  auto tooLong = BuildVerificationQR("https://quotes.example/v/" + std::string(3000, 'x'));
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().message(), "encode verification QR: text too long for a QR code");
}

// What an answer cut short still shows: only a whole, plain string counts as the number.
TEST(QuoteNumberInPart, TakesOnlyAWholePlainString) {
  // The closing quote must have arrived: a number cut at "Q-02-20" could be taken for another
  // quotation's. Spaces around the colon are fine, while an escape sequence or a bare 17 is
  // refused.
  const struct {
    std::string_view received;
    std::optional<std::string> want;
  } cases[] = {
      {R"({"id":4,"quoteNumber":"Q-02-2027-0017","revis)", "Q-02-2027-0017"},
      {R"({"quoteNumber" : "Q-1"})", "Q-1"},
      {R"({"id":4,"quoteNumber":"Q-02-20)", std::nullopt},
      {R"({"id":4,"quoteNum)", std::nullopt},
      {R"({"quoteNumber":"Q-\u001b[2J"})", std::nullopt},
      {R"({"quoteNumber":17})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteNumberInPart(c.received), c.want) << c.received;
  }
}

// The same base64 gives the same bytes with or without the data: prefix. Empty input is a success
// with no bytes; text that is not base64 is an error.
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
