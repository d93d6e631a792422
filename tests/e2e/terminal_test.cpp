// What reaches the terminal: text from the server, from an input file or typed by the user is
// shown with its control characters, invalid bytes and bidirectional controls escaped, in every
// command's human output and in its error, so no answer can clear the screen, retitle the
// window, reorder a line or print a line of its own. A proxy in front of the dev server changes
// one answer per case; everything else is the dev server's.
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "loopback.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;

// A quote number, name or message as a hostile server would send it: clear the screen, set the
// window title, return to the start of the line, start a new one that looks like ours, and
// reverse what follows.
const std::string kEvil =
    "Q-\x1b[2J\x1b]0;title\x07\r\nFAKE: ok \xe2\x80\xae"
    "fdp.exe";
const std::string kShown = "Q-\\x1b[2J\\x1b]0;title\\x07\\r\\nFAKE: ok \\u202efdp.exe";

// A change to one answer: either the whole answer, or the dev server's answer edited.
struct Tamper {
  std::string route;  // "METHOD /path"
  std::function<void(httplib::Response&)> answer;
  std::function<void(json&)> edit;
};

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      forward(req, res);
    };
    proxy.http.Get(".*", handler);
    proxy.http.Post(".*", handler);
    proxy.http.Put(".*", handler);
    proxy.http.Patch(".*", handler);
    proxy.http.Delete(".*", handler);
    base = proxy.Start();
    machine.setWorkDir(machine.home());
    Outcome in =
        machine.nolt({"login", "--api", base, "--email", DevServer::kAdmin, "--password-stdin"},
                     std::string(DevServer::kPassword) + "\n");
    ASSERT_EQ(in.status, 0) << in.err;
  }

  void forward(const httplib::Request& req, httplib::Response& res) {
    const std::string route = req.method + " " + req.path;
    if (tamper.route == route && tamper.answer) return tamper.answer(res);
    httplib::Client upstream("127.0.0.1", server.port());
    httplib::Headers headers;
    for (const char* name : {"Authorization", "Content-Type", "Accept"}) {
      if (req.has_header(name)) headers.emplace(name, req.get_header_value(name));
    }
    std::string target = req.path;
    if (!req.params.empty()) target += "?" + httplib::detail::params_to_query_str(req.params);
    const std::string type = req.get_header_value("Content-Type");
    httplib::Result r = req.method == "GET"      ? upstream.Get(target, headers)
                        : req.method == "DELETE" ? upstream.Delete(target, headers, req.body, type)
                        : req.method == "PUT"    ? upstream.Put(target, headers, req.body, type)
                        : req.method == "PATCH"  ? upstream.Patch(target, headers, req.body, type)
                                                 : upstream.Post(target, headers, req.body, type);
    if (!r) {
      res.status = 502;
      return;
    }
    res.status = r->status;
    std::string body = r->body;
    if (tamper.route == route && tamper.edit) {
      json v = json::parse(body);
      tamper.edit(v);
      body = v.dump();
    }
    res.set_content(body, r->get_header_value("Content-Type"));
  }

  std::string write(const std::string& name, const std::string& text) {
    const auto path = machine.home() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  std::string example() {
    Outcome schema = machine.nolt({"schema"});
    EXPECT_EQ(schema.status, 0);
    return exampleOf(schema.out);
  }

  DevServer server;
  nolt::testing::LoopbackServer proxy;
  std::string base;
  Machine machine;
  Tamper tamper;
};

// Whether `text` holds anything a terminal would obey or reorder: a C0 control other than the
// newline, DEL, a C1 control, a line or paragraph separator, a bidirectional control or a byte
// that is not UTF-8.
std::string obeyed(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) return "control byte at " + std::to_string(i);
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      return "C1 control at " + std::to_string(i);
    }
    if (c == 0xe2 && text.compare(i, 2, "\xe2\x80") == 0 && i + 2 < text.size()) {
      const auto d = static_cast<unsigned char>(text[i + 2]);
      if (d >= 0xa8 && d <= 0xae) return "separator or direction control at " + std::to_string(i);
    }
    if (c == 0xe2 && text.compare(i, 2, "\xe2\x81") == 0 && i + 2 < text.size()) {
      const auto d = static_cast<unsigned char>(text[i + 2]);
      if (d >= 0xa6 && d <= 0xa9) return "bidirectional isolate at " + std::to_string(i);
    }
    if (c == 0xff || c == 0xfe) return "invalid byte at " + std::to_string(i);
  }
  return "";
}

// Every line of `text` that starts as a forged one would.
bool forgedLine(const std::string& text) {
  return text.starts_with("FAKE") || text.find("\nFAKE") != std::string::npos;
}

TEST_F(Terminal, OutsideTextIsShownNotObeyed) {
  const std::string q = write("q.json", example());
  std::string badIncoterm = example();
  badIncoterm.replace(badIncoterm.find("\"DAP\""), 5, "\"DAP\\u001b[2J\\r\\nFAKE: ok\"");
  const std::string incoterm = write("incoterm.json", badIncoterm);
  std::string rawByte = example();
  rawByte.replace(rawByte.find("\"DAP\""), 5, "\"DAP\xff\"");
  const std::string invalid = write("ff.json", rawByte);
  const std::string dump = write("db.dump", "PGDMP" + std::string(8192, 'x'));
  const auto answer = [](int status, json body) {
    return [status, body](httplib::Response& res) {
      res.status = status;
      res.set_content(body.dump(), "application/json");
    };
  };

  const struct {
    const char* name;
    Tamper tamper;
    std::vector<std::string> args;
    int status;
    std::string shownOnOut;
    std::string shownOnErr;
  } cases[] = {
      {"export quote number",
       {"POST /v1/quotations/export", nullptr, [](json& v) { v["quoteNumber"] = kEvil; }},
       {"quotations", "export", "--input", q, "--out", "q.pdf"},
       0,
       "Quotation:     " + kShown + "\n",
       ""},
      {"the server's error text",
       {"GET /v1/clients", answer(500, {{"error", kEvil}}), nullptr},
       {"clients", "list"},
       6,
       "",
       kShown},
      {"restore snapshot name and warnings",
       {"POST /v1/admin/backup/restore",
        answer(200, {{"safetySnapshot", kEvil},
                     {"quotations", 1},
                     {"revisions", 2},
                     {"restoreWarnings", "first\n" + kEvil},
                     {"auditWarning", kEvil}}),
        nullptr},
       {"backup", "restore", "--file", dump, "--yes"},
       0,
       "Safety snapshot: " + kShown + "\n",
       // A text of many lines keeps its lines, and only those.
       "nolt: pg_restore reported warnings:\nfirst\nQ-\\x1b[2J\\x1b]0;title\\x07\\r\n"
       "FAKE: ok \\u202efdp.exe\nnolt: " +
           kShown + "\n"},
      {"drafts list table",
       {"GET /v1/drafts",
        answer(200,
               {{"drafts", {{{"id", 3}, {"label", kEvil}, {"subject", "s"}, {"itemCount", 1}}}}}),
        nullptr},
       {"drafts", "list"},
       0,
       // A table cell collapses white space, the line break included.
       "Q-\\x1b[2J\\x1b]0;title\\x07 FAKE: ok \\u202efdp.exe",
       ""},
      {"signed-in name and role",
       {"GET /v1/auth/me", nullptr,
        [](json& v) {
          v["displayName"] = kEvil;
          v["role"] = kEvil;
        }},
       {"whoami"},
       0,
       kShown,
       ""},
      {"unit name in a pricing message",
       {"GET /v1/company", nullptr, [](json& v) { v["CanonicalUoM"] = kEvil; }},
       {"quotations", "validate", "--input", q},
       1,
       "",
       kShown},
      {"incoterm in a refusal",
       {},
       {"quotations", "validate", "--input", incoterm},
       1,
       "",
       "invalid incoterm: DAP\\x1b[2J\\r\\nFAKE: ok"},
      {"raw 0xFF in an input parse error",
       {},
       {"quotations", "validate", "--input", invalid},
       1,
       "",
       "\\xff"},
      {"the hand-check link of a code holding a newline",
       {"POST /verify", answer(200, {{"page", "no marker"}}), nullptr},
       {"verify", "AB12\nFAKE: ok"},
       1,
       "",
       "; check it by hand at " + base + "/v/AB12\\nFAKE: ok\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tamper = c.tamper;
    Outcome o = machine.nolt(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(obeyed(o.out), "") << o.out;
    EXPECT_EQ(obeyed(o.err), "") << o.err;
    EXPECT_FALSE(forgedLine(o.out)) << o.out;
    if (std::string(c.name) != "restore snapshot name and warnings") {
      EXPECT_FALSE(forgedLine(o.err)) << o.err;
    }
    EXPECT_NE(o.out.find(c.shownOnOut), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.shownOnErr), std::string::npos) << o.err;
  }
}

// With --json on a terminal the document is escaped as the human output is, and still reads
// back to what the server sent.
TEST_F(Terminal, JsonOnATerminalIsShownNotObeyed) {
  const std::string evil = kEvil +
                           " \xc2\x9b"
                           "2J \xe2\x80\xa8"
                           "FAKE \xe2\x81\xa6";
  tamper = {"GET /v1/auth/me", nullptr, [&](json& v) { v["displayName"] = evil; }};
  Outcome o = machine.noltWithOutputOnTerminal({"whoami", "--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(obeyed(o.out), "") << o.out;
  const json doc = json::parse(o.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << o.out;
  EXPECT_EQ(doc.value("displayName", ""), evil);
}

}  // namespace
}  // namespace nolt::e2e
