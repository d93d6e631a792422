/*
 * Runs the nolt command against loopback servers and compares its exit status, standard output and
 * standard error for two commands, `verify` and `net diagnose`. Portal serves hand-written pages,
 * so a test can pair one marker with one expected verdict and look at the form that was posted.
 * NetDiagnose uses the dev server over plain http, with dead, silent and unresolvable addresses
 * for the failures. OverTls runs the same server behind a certificate from its own authority and
 * follows a quotation from export to verification. In each fixture the server must be up before a
 * command is given its URL.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "certs.h"
#include "harness.h"
#include "loopback.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Splits at line feeds and drops them. A final newline adds no extra entry, but an empty line
// inside is kept: "a\n\nb\n" gives "a", "" and "b". Empty text gives an empty vector, so a caller
// must check for that before using back().
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(from, end - from));
    // Steps over the newline. For a last line without one, this puts `from` past the size, which
    // ends the loop.
    from = end + 1;
  }
  return out;
}

// A stand-in portal whose "/verify" answers, for each posted code, a page chosen by the test.
class Portal : public ::testing::Test {
 protected:
  // The route is registered before Start(), and the URL is stored after it for the tests to pass
  // as --api.
  void SetUp() override {
    server.http.Post("/verify", [this](const httplib::Request& req, httplib::Response& res) {
      // httplib runs handlers on threads of its own, while the test body fills `pages` and reads
      // `form` on another.
      std::lock_guard lock(mu);
      // Cleared first so that fields of an earlier submission cannot show up in this one. A name
      // posted twice would leave its last value, since `form` is a plain map.
      form.clear();
      for (const auto& [k, v] : req.params)
        form[k] = v;
      // A code with no entry, or a form without an id, falls to the 503 below. A test gets a
      // failing portal simply by not adding the code.
      auto page = pages.find(req.get_param_value("id"));
      if (page == pages.end()) {
        res.status = 503;
        res.set_content(R"({"error":"portal is down"})", "application/json");
        return;
      }
      res.status = page->second.first;
      res.set_content(page->second.second, "text/html; charset=utf-8");
    });
    url = server.Start();
  }

  // Puts the marker on a line of its own, so a newline always follows it. A marker cut off before
  // its closing quote therefore still ends at white space.
  static std::string page(const std::string& marker) {
    return "<!DOCTYPE html><html><body><h1>Quotation</h1>\n" + marker + "\n</body></html>\n";
  }

  nolt::testing::LoopbackServer server;
  std::string url;
  std::mutex mu;
  std::map<std::string, std::pair<int, std::string>> pages;
  // Fields of the latest submission, read by a test once the command has returned.
  std::map<std::string, std::string> form;
  Machine machine;
};

// The class name must match exactly: "verdict-validated", "verdict-valid_old" and "verdict-VALID"
// all end in status 1 with the hand-check link. Tab, CR, LF and form feed separate the two classes
// as a space does; a vertical tab does not, nor does no separator at all. A missing closing quote
// is accepted and single quotes are not. Two verdicts on one page give status 1 even though the
// first is valid.
TEST_F(Portal, EachVerdictAndEachMarkerShape) {
  const std::string handCheck = "; check it by hand at " + url + "/v/";
  const struct {
    std::string code;
    int httpStatus;
    std::string marker;
    // Exit status of the command: 0 valid, 5 altered or superseded, 4 not found, 6 portal
    // unavailable, 1 when no single verdict can be read from the page.
    int status;
    std::string out, err;
  } cases[] = {
      {"Ok12345678", 200, R"(<div class="verdict verdict-valid">)", 0, "valid\n", ""},
      {"Mm12345678", 200, R"(<div class="verdict verdict-mismatch">)", 5, "",
       "nolt: Mm12345678 does not match the record: the printed figures or the code have been "
       "altered\n"},
      {"Sp12345678", 200, R"(<div class="verdict verdict-superseded">)", 5, "",
       "nolt: Sp12345678 is genuine but a later revision replaced it\n"},
      {"Nf12345678", 404, R"(<div class="verdict   verdict-notfound">)", 4, "",
       "nolt: no document matches Nf12345678\n"},
      {"Un12345678", 200, R"(<p class="verdict verdict-unavailable">)", 6, "",
       "nolt: the verification portal could not answer right now; try again shortly\n"},
      {"Ws12345678", 200, "<b class=\"verdict\t\r\n\f verdict-valid\"></b>", 0, "valid\n", ""},
      {"Ed12345678", 200, R"(<b class="verdict verdict-valid)", 0, "valid\n", ""},
      {"Tw12345678", 200,
       R"(<div class="verdict verdict-valid"></div><div class="verdict verdict-mismatch">)", 1, "",
       "nolt: the portal's page carries 2 verdicts, so none can be trusted" + handCheck +
           "Tw12345678\n"},
      {"Vd12345678", 200, R"(<div class="verdict verdict-validated">)", 1, "",
       "nolt: the portal's page does not carry a verdict this tool recognises" + handCheck +
           "Vd12345678\n"},
      {"Us12345678", 200, R"(<div class="verdict verdict-valid_old">)", 1, "",
       "nolt: the portal's page does not carry a verdict this tool recognises" + handCheck +
           "Us12345678\n"},
      {"Uc12345678", 200, R"(<div class="verdict verdict-VALID">)", 1, "",
       "nolt: the portal's page does not carry a verdict this tool recognises" + handCheck +
           "Uc12345678\n"},
      {"Ns12345678", 200, R"(<div class="verdictverdict-valid">)", 1, "",
       "nolt: the portal's page does not carry a verdict this tool recognises" + handCheck +
           "Ns12345678\n"},
      {"Vt12345678", 200, "<div class=\"verdict\vverdict-valid\">", 1, "",
       "nolt: the portal's page does not carry a verdict this tool recognises" + handCheck +
           "Vt12345678\n"},
      {"Sq12345678", 200, R"(<div class='verdict verdict-valid'>)", 1, "",
       "nolt: the portal's page does not carry a verdict this tool recognises" + handCheck +
           "Sq12345678\n"},
  };
  for (const auto& c : cases) {
    {
      // The lock ends with this block, before the command starts. Held any longer, it would block
      // the handler while the test waits for the command that waits for the handler.
      std::lock_guard lock(mu);
      pages[c.code] = {c.httpStatus, page(c.marker)};
    }
    Outcome o = machine.nolt({"verify", c.code, "--api", url});
    EXPECT_EQ(o.status, c.status) << c.code << ": " << o.err;
    EXPECT_EQ(o.out, c.out) << c.code;
    EXPECT_EQ(o.err, c.err) << c.code;
  }
  // A portal that fails as a server is a network trouble, not a verdict.
  Outcome down = machine.nolt({"verify", "Gone123456", "--api", url});
  // Status 6 is also what the "unavailable" page gives, but here the message is the `error` text
  // of the 503 answer.
  EXPECT_EQ(down.status, 6);
  EXPECT_EQ(down.err, "nolt: portal is down\n");
}

TEST_F(Portal, SubmitsTheTrimmedCodeAndOnlyTheFiguresGiven) {
  pages["Ok12345678"] = {200, page(R"(<div class="verdict verdict-valid">)")};
  Outcome bare = machine.nolt({"verify", "  Ok12345678 \t", "--api", url});
  EXPECT_EQ(bare.status, 0) << bare.err;
  // Comparing the whole map also proves that no empty "number" or "amount" is sent when the
  // options are left out.
  EXPECT_EQ(form, (std::map<std::string, std::string>{{"id", "Ok12345678"}}));

  Outcome figures = machine.nolt({"verify", "Ok12345678", "--number", "Q-02-2026-0007", "--amount",
                                  "Rp 22.472.000", "--api", url});
  EXPECT_EQ(figures.status, 0) << figures.err;
  // The amount arrives as typed, with its currency and dots. The map sorts by name, so the order
  // of the posted fields is not checked.
  EXPECT_EQ(form,
            (std::map<std::string, std::string>{
                {"amount", "Rp 22.472.000"}, {"id", "Ok12345678"}, {"number", "Q-02-2026-0007"}}));

  Outcome none = machine.nolt({"verify", "--api", url});
  // With no code there is nothing to submit, and the command ends with the usage status.
  EXPECT_EQ(none.status, 2);
}

TEST_F(Portal, JsonCarriesTheVerdictAndErrorsStillGoToStandardError) {
  pages["Sp12345678"] = {200, page(R"(<div class="verdict verdict-superseded">)")};
  pages["Ok12345678"] = {200, page(R"(<div class="verdict verdict-valid">)")};
  Outcome superseded = machine.nolt({"verify", "Sp12345678", "--json", "--api", url});
  EXPECT_EQ(superseded.status, 5);
  // Parsing and dumping again removes differences in spacing, while ordered_json keeps the key
  // order, so the order of the fields is part of what is checked.
  EXPECT_EQ(ordered_json::parse(superseded.out).dump(),
            R"({"id":"Sp12345678","valid":false,"verdict":"superseded"})");
  EXPECT_EQ(superseded.err, "nolt: Sp12345678 is genuine but a later revision replaced it\n");

  Outcome valid = machine.nolt({"verify", "Ok12345678", "--json", "--api", url});
  EXPECT_EQ(valid.status, 0) << valid.err;
  EXPECT_EQ(ordered_json::parse(valid.out).dump(),
            R"({"id":"Ok12345678","valid":true,"verdict":"valid"})");
  EXPECT_EQ(valid.err, "");
}

class NetDiagnose : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << "the dev server did not start"; }
  DevServer server;
  Machine machine;
};

TEST_F(NetDiagnose, TableOfStagesWithReuseOnlyForASecondRequest) {
  // The address without its scheme, which is how the table prints the remote end.
  const std::string remote = server.url().substr(std::string("http://").size());
  // A single request has no second one to reuse the connection, so the Reuse line is absent and
  // the count is exactly nine: address, heading, three stages, status, remote, an empty line and
  // the verdict.
  Outcome one = machine.nolt({"net", "diagnose", "--requests", "1", "--api", server.url()});
  ASSERT_EQ(one.status, 0) << one.err;
  auto l = lines(one.out);
  ASSERT_EQ(l.size(), 9u) << one.out;
  EXPECT_EQ(l[0], "API:           " + server.url() + "/health");
  EXPECT_TRUE(l[1].starts_with("STAGE    TIME")) << l[1];
  // Connect is the first stage here: the plain http address gives neither a dns nor a tls row.
  EXPECT_TRUE(l[2].starts_with("connect  ")) << l[2];
  EXPECT_NE(l[2].find(" ms "), std::string::npos) << l[2];
  EXPECT_TRUE(l[2].ends_with("  tcp " + remote)) << l[2];
  EXPECT_TRUE(l[3].starts_with("ttfb     ")) << l[3];
  EXPECT_TRUE(l[4].starts_with("total    ")) << l[4];
  EXPECT_EQ(l[5], "Status:        200 HTTP/1.1");
  EXPECT_EQ(l[6], "Remote:        " + remote);
  EXPECT_EQ(l[7], "");
  EXPECT_TRUE(l[8].starts_with("OK: reached the API in ")) << l[8];
  EXPECT_EQ(one.err, "");

  // Without --requests the default is enough to show a reused connection.
  Outcome two = machine.nolt({"net", "diagnose", "--api", server.url()});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_NE(two.out.find("\nReuse:         reused in "), std::string::npos) << two.out;

  Outcome json = machine.nolt({"net", "diagnose", "--json", "--api", server.url()});
  ASSERT_EQ(json.status, 0) << json.err;
  // The Outcome named `json` hides the type alias of that name from here to the end of the test,
  // so the parsing goes through ordered_json.
  ordered_json report = ordered_json::parse(json.out);
  // Inside nolt, `testing` means nolt::testing. This is why the fixtures spell the GoogleTest base
  // with leading colons.
  const std::vector<std::string> keys = testing::jsonKeys(report);
  std::vector<std::string> stages;
  for (auto& s : report["stages"])
    stages.push_back(s["name"]);
  // dnsMs and tlsMs are present even though neither stage took place; the `stages` array below
  // lists just the ones that did.
  EXPECT_EQ(keys, (std::vector<std::string>{"url", "ok", "status", "httpVersion", "remoteAddr",
                                            "reused", "reuseMs", "dnsMs", "connectMs", "tlsMs",
                                            "ttfbMs", "totalMs", "stages"}));
  EXPECT_EQ(stages, (std::vector<std::string>{"connect", "ttfb", "total"}));
  EXPECT_EQ(report["reused"], true);

  // Zero is refused as a usage error, before any report is made.
  Outcome zero = machine.nolt({"net", "diagnose", "--requests", "0", "--api", server.url()});
  EXPECT_EQ(zero.status, 2);
  EXPECT_TRUE(zero.err.starts_with("nolt: --requests must be at least 1\n")) << zero.err;
}

TEST_F(NetDiagnose, FailuresAreReportsThatNameTheirStage) {
  // Must outlive the loop and the verify call after it, which both use its port.
  testing::SilentServer silent;
  // A DNS label may hold at most 63 bytes. With 64 the name cannot be looked up, so the failure
  // does not depend on the network the test runs on.
  const std::string unresolvable = "https://" + std::string(64, 'a') + ".invalid";
  const struct {
    std::vector<std::string> args;
    std::string verdict;
  } cases[] = {
      {{"--api", fmt::format("http://127.0.0.1:{}", testing::closedPort())},
       "FAILED at connect: connect 127.0.0.1:"},
      {{"--api", unresolvable}, "FAILED at dns: lookup \"" + std::string(64, 'a') + ".invalid\""},
      {{"--api", fmt::format("http://127.0.0.1:{}", silent.port()), "--timeout", "1s"},
       "FAILED at header: "},
      {{"--api", "http://" + std::string(64, 'a') + ".invalid", "--insecure"}, "FAILED at dns: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"net", "diagnose"};
    // Each case puts its URL second, after --api, which is why c.args[1] labels the failures
    // below.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto started = std::chrono::steady_clock::now();
    Outcome o = machine.nolt(args);
    // A generous limit over the one-second time-out of the silent case: it catches a hang without
    // failing on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8)) << c.args[1];
    // A failed connection is a finding of `net diagnose`, not an error of the command, so the
    // status stays 0 and the verdict goes to standard output.
    EXPECT_EQ(o.status, 0) << c.args[1] << ": " << o.err;
    // No second request follows a failed first one.
    EXPECT_NE(o.out.find("\nReuse:         not reused\n"), std::string::npos) << o.out;
    auto l = lines(o.out);
    // back() on an empty vector is undefined, so an empty output must stop the test here.
    ASSERT_FALSE(l.empty());
    // Just the start of the last line is compared; the rest may hold a port number or other
    // detail.
    EXPECT_TRUE(l.back().starts_with(c.verdict)) << c.args[1] << ":\n" << o.out;
  }

  // The verification form is bounded by the same time-out as every request.
  const auto started = std::chrono::steady_clock::now();
  Outcome verify = machine.nolt({"verify", "Ab12345678", "--timeout", "1s", "--api",
                                 fmt::format("http://127.0.0.1:{}", silent.port())});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  // The same silent server that `net diagnose` reports with status 0 makes `verify` fail with 6,
  // because it has no verdict to give.
  EXPECT_EQ(verify.status, 6);
  EXPECT_TRUE(verify.err.starts_with("nolt: reach the quotation server: ")) << verify.err;

  // Plain http to another machine is refused before anything is sent.
  Outcome remote =
      machine.nolt({"net", "diagnose", "--api", "http://" + std::string(64, 'a') + ".invalid"});
  // The fourth case above uses this address with --insecure and gets as far as the lookup. Without
  // the option there is no report at all, just an error.
  EXPECT_EQ(remote.status, 1);
  EXPECT_NE(remote.err.find("is plain http on a remote host"), std::string::npos) << remote.err;
  EXPECT_EQ(remote.out, "");
}

// The dev server over real TLS, with a certificate from an authority made for this test.
class OverTls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The authority is checked first because the certificate and the server are built from it; if
    // it failed, the server's own failure would merely hide the cause.
    ASSERT_EQ(ca.error(), "");
    ASSERT_TRUE(server.ok()) << "the dev server did not start over TLS";
  }

  // Extra settings passed to single calls. A call made without them does not trust the test
  // authority, which the refusal cases rely on.
  std::map<std::string, std::string> trusting() const {
    return {{"NOLT_CA_BUNDLE", ca.caCert().string()}};
  }

  // Files a quotation through the export route, as the export command does (a re-issue of
  // `quoteNumber` when given), and returns the server's answer with the verification code.
  json exportOne(const std::string& token, const std::string& quoteNumber = "") {
    httplib::SSLClient client("127.0.0.1", server.port());
    // This client bypasses the command, so it has to be given the test authority itself, with
    // verification left on.
    client.set_ca_cert_path(ca.caCert().c_str());
    client.enable_server_certificate_verification(true);
    const json input = json::parse(R"({
      "Subject": "Control panel replacement", "RecipientName": "Dr. A. Kelmar",
      "Incoterm": "DAP", "TaxZone": "FTZ", "TaxType": "Goods", "CustomerID": 2,
      "PaymentTerm": 30, "Validity": 30, "DiscountPercent": 0,
      "Items": [{"Description": "Control panel", "UoM": "Lot", "UnitPrice": 15000000, "Qty": 2,
                 "MarginPercent": 20, "MarginEnabled": true, "DiscountPercent": 0,
                 "DiscountEnabled": false, "ShowSubPrices": false, "SubItems": null}]})");
    json request = {{"input", input}};
    // Left out for a new quotation; when present, the server files a further revision under that
    // number.
    if (!quoteNumber.empty()) request["quoteNumber"] = quoteNumber;
    auto res = client.Post("/v1/quotations/export", {{"Authorization", "Bearer " + token}},
                           request.dump(), "application/json");
    // `res` is tested before its status because a failed connection leaves it empty. ADD_FAILURE
    // is used since the ASSERT macros cannot return from a function with a result; the empty
    // object then lets callers read missing fields through their defaults.
    if (!res || res->status != 201) {
      ADD_FAILURE() << "export failed: " << (res ? res->body : httplib::to_string(res.error()));
      return json::object();
    }
    return json::parse(res->body);
  }

  // Members are built in the order declared: the authority, then the certificate it issues, then
  // the server that is given both files. Moving one up would use another before it exists.
  testing::TestAuthority ca;
  testing::TestAuthority::Issued issued = ca.issue("devserver");
  DevServer server{issued.cert.string(), issued.key.string()};
  Machine machine;
};

TEST_F(OverTls, UnknownAuthorityIsRefusedUntilTheBundleNamesIt) {
  const std::vector<std::string> login = {"login",   "--api",           server.url(),
                                          "--email", DevServer::kStaff, "--password-stdin"};
  const std::string password = std::string(DevServer::kPassword) + "\n";
  Outcome refused = machine.nolt(login, password);
  EXPECT_EQ(refused.status, 6);
  // The full text is compared, since it must name both the cause and the setting that mends it.
  EXPECT_EQ(refused.err,
            "nolt: reach the quotation server: POST \"" + server.url() +
                "/v1/auth/login\": the certificate of 127.0.0.1 was refused: it was issued by an "
                "unknown authority; if this network uses its own certificate authority, set "
                "NOLT_CA_BUNDLE to a file holding that authority's certificate\n");
  // A refused login must leave no session behind for a later command to pick up.
  EXPECT_FALSE(std::filesystem::exists(machine.sessionFile()));

  // The same arguments and password succeed, so the bundle is the one difference between refusal
  // and sign-in.
  Outcome in = machine.nolt(login, password, trusting());
  ASSERT_EQ(in.status, 0) << in.err;
  Outcome list = machine.nolt({"quotations", "list"}, "", trusting());
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("Q-"), std::string::npos) << list.out;
}

TEST_F(OverTls, VerifyAnswersValidForAnExportedCode) {
  Outcome in = signIn(machine, server, DevServer::kStaff, trusting());
  ASSERT_EQ(in.status, 0) << in.err;
  // The token is taken from the session file so that exportOne can later call the server as the
  // same user.
  const std::string token =
      json::parse(testing::readFileOrEmpty(machine.sessionFile())).value("token", "");
  // The code comes from the export command itself, filed and attached over TLS.
  Outcome schema = machine.nolt({"schema"});
  ASSERT_EQ(schema.status, 0);
  const auto input = machine.home() / "q.json";
  std::ofstream(input, std::ios::binary) << exampleOf(schema.out);
  Outcome exported = machine.nolt({"quotations", "export", "--json", "--input", input.string(),
                                   "--out", (machine.home() / "offer.pdf").string()},
                                  "", trusting());
  ASSERT_EQ(exported.status, 0) << exported.err;
  const json filed = json::parse(exported.out);
  const std::string code = filed.value("shortId", "");
  // Stops here on a missing shortId, which would otherwise reach the verify calls below as an
  // empty code.
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(filed.value("verifyUrl", ""), server.url() + "/v/" + code);
  EXPECT_TRUE(std::filesystem::is_regular_file(machine.home() / "offer.pdf"));

  // A customer has no session: the portal needs none.
  Machine customer;
  Outcome valid = customer.nolt({"verify", code, "--api", server.url()}, "", trusting());
  EXPECT_EQ(valid.status, 0) << valid.err;
  EXPECT_EQ(valid.out, "valid\n");
  // Figures are optional, but one that is given must agree with the record: the code just found
  // valid gives status 5 with an amount of "Rp 1".
  Outcome altered =
      customer.nolt({"verify", code, "--amount", "Rp 1", "--api", server.url()}, "", trusting());
  EXPECT_EQ(altered.status, 5);
  EXPECT_EQ(altered.err, "nolt: " + code +
                             " does not match the record: the printed figures or the code have "
                             "been altered\n");
  // Ten characters like a real code, so the answer is "not found" rather than a complaint about
  // its form.
  Outcome unknown = customer.nolt({"verify", "Zz99999999", "--api", server.url()}, "", trusting());
  EXPECT_EQ(unknown.status, 4);

  // A re-issue replaces the first revision; its own code is the valid one now.
  const json reissued = exportOne(token, filed.value("quoteNumber", ""));
  // The unchanged code that gave status 0 above now gives 5, and the message still calls the
  // document genuine.
  Outcome superseded = customer.nolt({"verify", code, "--api", server.url()}, "", trusting());
  EXPECT_EQ(superseded.status, 5);
  EXPECT_EQ(superseded.err, "nolt: " + code + " is genuine but a later revision replaced it\n");
  Outcome current = customer.nolt(
      {"verify", reissued.value("shortId", ""), "--json", "--api", server.url()}, "", trusting());
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_EQ(json::parse(current.out)["verdict"], "valid");
}

TEST_F(OverTls, DiagnoseMeasuresTheHandshake) {
  Outcome o = machine.nolt({"net", "diagnose", "--api", server.url()}, "", trusting());
  ASSERT_EQ(o.status, 0) << o.err;
  auto l = lines(o.out);
  // Guards the fixed indexes below, the highest of which is 4.
  ASSERT_GE(l.size(), 6u) << o.out;
  EXPECT_TRUE(l[2].starts_with("connect  ")) << o.out;
  // The tls row comes between connect and ttfb, which moves ttfb from index 3, where plain http
  // has it, to index 4.
  EXPECT_TRUE(l[3].starts_with("tls      ")) << o.out;
  EXPECT_TRUE(l[4].starts_with("ttfb     ")) << o.out;
  EXPECT_NE(o.out.find("\nReuse:         reused in "), std::string::npos) << o.out;
  EXPECT_TRUE(l.back().starts_with("OK: reached the API in ")) << o.out;

  // Without the bundle the handshake fails after the connection is made. The report names tls as
  // the failed stage and the status is still 0, where a login refused for the same reason gives 6.
  Outcome untrusted = machine.nolt({"net", "diagnose", "--api", server.url()});
  EXPECT_EQ(untrusted.status, 0) << untrusted.err;
  EXPECT_NE(untrusted.out.find("\nFAILED at tls: the certificate of 127.0.0.1 was refused: it was "
                               "issued by an unknown authority"),
            std::string::npos)
      << untrusted.out;
}

}  // namespace
}  // namespace nolt::e2e
