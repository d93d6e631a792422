// Requests that change something on the server, sent through a proxy that lets the dev server
// act and then breaks the way back: each is sent once, the dev server's records show what
// happened, and the user is told it may have been done.
#include <signal.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "faultproxy.h"
#include "harness.h"
#include "running.h"

namespace nolt::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Fault;
using testing::FaultProxy;

// Runs nolt as two signed-in users whose stored server address is a proxy in front of the dev
// server, then compares what the user was told with what the server holds. A typical fault test
// takes a baseline of listed records and forwarded requests, sets one rule on the proxy, runs a
// command and checks the differences. Listing clears the rule, so a baseline comes before setRule
// and the recount comes after the run. The last two tests set no fault and use the proxy's request
// count to show that a refused document was not sent.
constexpr const char* kExport = "POST /v1/quotations/export";

// Googletest builds a new fixture for each test, so records, ids and the proxy's request counters
// start afresh and nothing filed by one test is counted by another.
class Filing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    ASSERT_TRUE(proxy.ok());
    // The first pair is spelled out because the loop's element type is deduced from it; a nested
    // brace list alone gives the compiler no type to deduce.
    for (auto [m, email] : {std::pair{&staff, DevServer::kStaff}, {&admin, DevServer::kAdmin}}) {
      // Login stores the address given with --api, so the later commands, which name no server,
      // still pass through the proxy and can be counted and broken there.
      Outcome in = m->nolt({"login", "--api", proxy.url(), "--email", email, "--password-stdin"},
                           std::string(DevServer::kPassword) + "\n");
      ASSERT_EQ(in.status, 0) << in.err;
    }
    Outcome schema = staff.nolt({"schema"});
    ASSERT_EQ(schema.status, 0);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a nolt process reads it.
    std::ofstream(path("q.json"), std::ios::binary) << exampleOf(schema.out);
  }

  std::string path(const std::string& name) const { return (staff.home() / name).string(); }

  // How many records `m` sees in a list command's --json answer under `key`.
  std::size_t count(const Machine& m, std::vector<std::string> args, const std::string& key) {
    // The listing itself goes through the proxy, so a rule left in place could break it. Callers
    // must therefore set their rule again after counting.
    proxy.setRule({});
    args.insert(args.end(), {"--json"});
    Outcome o = m.nolt(args);
    EXPECT_EQ(o.status, 0) << o.err;
    // With exceptions off, unreadable output becomes a discarded value instead of a throw. The
    // next line then returns 0, as it does for a missing key, and the status check above has
    // already recorded a failed command.
    json v = json::parse(o.out, nullptr, false);
    return v.is_object() && v[key].is_array() ? v[key].size() : 0;
  }
  // The limit of 0 lists the archive without a cap; a capped list could keep the same length after
  // one more filing, and the before and after counts would agree wrongly.
  std::size_t filed() { return count(staff, {"quotations", "list", "--limit", "0"}, "quotations"); }

  DevServer server;
  // Declared after the server because its initializer reads the server's port. Members are
  // destroyed in reverse order, so the proxy also goes away while the server still exists.
  FaultProxy proxy{server.port()};
  Machine staff;
  Machine admin;
};

TEST_F(Filing, ALostExportAnswerFilesOnceAndSaysItMayHaveBeenFiled) {
  // A times of -1 breaks every matching answer, 1 only the first. The second row is the telling
  // one: a resend would get its answer through and exit 0, so status 6 there shows that no second
  // attempt was made.
  const struct {
    const char* name;
    Fault fault;
    int times;
    int status;
    bool named;  // the part of the answer that came shows the number
  } cases[] = {
      {"every answer dropped", Fault::DropAnswer, -1, 6, false},
      {"first answer dropped", Fault::DropAnswer, 1, 6, false},
      {"answer past the time-out", Fault::Delay, -1, 6, false},
      {"closed after the headers", Fault::CloseAfterHeaders, -1, 6, false},
      {"reset mid-body", Fault::ResetMidBody, -1, 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("x.pdf"));
    // Both baselines are taken before the rule is set, since filed() clears it. The proxy's
    // counter runs on across the rows, so only its growth within a row means anything.
    const std::size_t before = filed();
    const int sent = proxy.forwarded(kExport);
    // The 4s is the delay for the time-out row: it outlasts the 2s --timeout below, so the client
    // gives up while the server has already filed the quotation.
    proxy.setRule({kExport, c.fault, c.times, 4s});
    Outcome o = staff.nolt({"quotations", "export", "--timeout", "2s", "--input", path("q.json"),
                            "--out", path("x.pdf")});
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(proxy.forwarded(kExport), sent + 1);
    EXPECT_EQ(filed(), before + 1);
    // When part of the body arrived, the message goes on with the quote number in brackets;
    // otherwise a semicolon follows "filed" directly. Matching the next characters tells the two
    // wordings apart.
    const std::string named = c.named ? " (the answer named \"Q-" : ";";
    EXPECT_NE(o.err.find("nolt: the quotation may have been filed" + named), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("check 'nolt quotations list' before retrying"), std::string::npos)
        << o.err;
    // The quotation exists on the server, but its answer was lost, so no document may be left
    // behind that looks like a finished export.
    EXPECT_FALSE(std::filesystem::exists(path("x.pdf")));
  }
}

// The resend used to meet the draft the first request had used up, and the user read only that
// the draft did not exist.
TEST_F(Filing, ALostAnswerWithADraftIsNotHiddenByTheDraftBeingGone) {
  Outcome saved = staff.nolt({"drafts", "save", "--json", "--input", path("q.json")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string draft = std::to_string(json::parse(saved.out).value("id", int64_t{0}));
  const std::size_t before = filed();
  // Only the first answer is dropped, so a resend would reach the user with the server's reply
  // about the used-up draft, which the "no draft" check below would catch.
  proxy.setRule({kExport, Fault::DropAnswer, 1});
  Outcome o = staff.nolt({"quotations", "export", "--input", path("q.json"), "--out", path("d.pdf"),
                          "--draft", draft});
  EXPECT_EQ(o.status, 6) << o.err;
  EXPECT_NE(o.err.find("the quotation may have been filed"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("no draft"), std::string::npos) << o.err;
  // An absolute count is enough here: the proxy is new for this test and nothing before this run
  // has exported.
  EXPECT_EQ(proxy.forwarded(kExport), 1);
  EXPECT_EQ(filed(), before + 1);
  // The export used up the draft although its answer was lost, so the one draft saved above is
  // gone from the list.
  EXPECT_EQ(count(staff, {"drafts", "list"}, "drafts"), 0u);
}

// Every other command that changes something: sent once when its answer is lost, and the user
// is told it may have been done and where to look.
TEST_F(Filing, EveryChangingCommandIsSentOnceAndSaysItMayHaveBeenDone) {
  // Gives the "drafts rm" row something to delete. The "drafts save" row runs first and takes the
  // list from 1 to 2, and the removal then takes it from 2 back to 1.
  Outcome draft = staff.nolt({"drafts", "save", "--json", "--input", path("q.json")});
  ASSERT_EQ(draft.status, 0) << draft.err;
  const std::string draftID = std::to_string(json::parse(draft.out).value("id", int64_t{0}));
  const struct {
    const char* name;
    const Machine& who;
    std::vector<std::string> args;
    std::string request;
    std::vector<std::string> list;  // the list command that shows the effect, and its key
    std::string key;
    int delta;
  } cases[] = {
      {"drafts save",
       staff,
       {"drafts", "save", "--input", path("q.json")},
       "POST /v1/drafts",
       {"drafts", "list"},
       "drafts",
       1},
      {"drafts rm",
       staff,
       {"drafts", "rm", draftID, "--yes"},
       "DELETE /v1/drafts/" + draftID,
       {"drafts", "list"},
       "drafts",
       -1},
      {"clients add",
       admin,
       {"clients", "add", "--code", "33", "--name", "PT Baru", "--address", "Jl. Baru 1, Batam"},
       "POST /v1/admin/clients",
       {"clients", "list"},
       "clients",
       1},
      {"users add",
       admin,
       {"users", "add", "--email", "rina@example.test", "--name", "Rina"},
       "POST /v1/admin/users",
       {"users", "list"},
       "users",
       1},
      {"quotations rm",
       admin,
       {"quotations", "rm", "1", "--yes"},
       "DELETE /v1/quotations/1",
       {"quotations", "list", "--limit", "0"},
       "quotations",
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting as the same user who runs the command keeps the two lists comparable, and counting
    // first matters because it resets the proxy's rule.
    const std::size_t before = count(c.who, c.list, c.key);
    const int sent = proxy.forwarded(c.request);
    proxy.setRule({c.request, Fault::DropAnswer, -1});
    Outcome o = c.who.nolt(c.args);
    EXPECT_EQ(o.status, 6) << o.err;
    EXPECT_EQ(proxy.forwarded(c.request), sent + 1);
    // The counts are unsigned, so a removal would wrap round without the casts: from 2 to 1 must
    // come out as -1 to match the row's delta.
    EXPECT_EQ(static_cast<int>(count(c.who, c.list, c.key)) - static_cast<int>(before), c.delta);
    // The first word of the list command is the command group, so a row listing drafts expects the
    // advice to name 'nolt drafts list', without extra flags such as --limit.
    const std::string check = "nolt " + c.list[0] + " list";
    EXPECT_NE(o.err.find("hint: the server may have done it before its answer was lost; check "
                         "with '" +
                         check + "' before running this again\n"),
              std::string::npos)
        << o.err;
  }
}

// Ctrl-C once the request has reached the server: the run stops, says what it left there, and
// ends as an interrupted run does. The proxy holds the answer back meanwhile.
TEST_F(Filing, CtrlCAfterTheRequestWentOutSaysWhatWasFiled) {
  // The two rows stop the same export at different stages. Held at the POST, the client has no
  // answer and writes no PDF; held at the PUT, the quotation is filed and the PDF is on disk, so
  // only the attach remains. The PUT is given by the start of its path because the new quotation's
  // id is not known before the run.
  const struct {
    const char* name;
    std::string request;
    std::string says;
    bool written;
  } cases[] = {
      {"while filing", kExport,
       "nolt: the quotation may have been filed; check 'nolt quotations list' before retrying\n"
       "nolt: interrupted\n",
       false},
      {"while attaching", "PUT /v1/quotations/", "finish it with: nolt quotations attach ", true},
  };
  // Running starts the binary directly, so the test can signal it midway; it therefore needs the
  // home and config folders where staff's session and server address are stored.
  const std::map<std::string, std::string> env = {
      {"HOME", staff.home().string()}, {"XDG_CONFIG_HOME", (staff.home() / "config").string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("c.pdf"));
    const std::size_t before = filed();
    const int sent = proxy.forwarded(c.request);
    // The answer is held for 60s, so the run is still waiting when the signal arrives and does not
    // end by itself first.
    proxy.setRule({c.request, Fault::Delay, -1, 60s});
    Running run(nolt::testing::buildDir() / "nolt",
                {"quotations", "export", "--input", path("q.json"), "--out", path("c.pdf")}, env);
    ASSERT_TRUE(run.started());
    // Polls every 10ms, up to 6000 times or about 60 seconds, until the proxy has counted the
    // request. Interrupting earlier could stop the run before anything was filed.
    for (int i = 0; i < 6000 && proxy.forwarded(c.request) == sent; ++i)
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(proxy.forwarded(c.request), sent + 1);
    // 130 is the shell's convention for a run ended by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(run.stop(SIGINT), 130);
    EXPECT_NE(run.err().find(c.says), std::string::npos) << run.err();
    EXPECT_EQ(filed(), before + 1);
    EXPECT_EQ(std::filesystem::exists(path("c.pdf")), c.written);
    // A name starting with ".c.pdf" would be a partly written copy of the output; an interrupted
    // run must not leave one beside the real file.
    for (const auto& f : std::filesystem::directory_iterator(staff.home())) {
      EXPECT_FALSE(f.path().filename().string().starts_with(".c.pdf")) << f.path();
    }
  }
}

// The line that finishes an export whose attach failed runs as printed, whatever the file is
// called: pasted into a shell it attaches that file and nothing else happens.
TEST_F(Filing, TheAttachLineAfterAFailureRunsAsPrinted) {
  std::filesystem::create_directories(staff.home() / "sp dir");
  // Pasted without quotes, this name would split at the spaces and the semicolon would start a
  // second command, "rm x.pdf". The decoy x.pdf sits in the folder the shell runs in, so its
  // surviving contents show that this did not happen.
  const std::string out = (staff.home() / "sp dir" / "my quote;rm x.pdf").string();
  std::ofstream(path("x.pdf")) << "keep";
  proxy.setRule({"PUT /v1/quotations/", Fault::DropAnswer, -1});
  Outcome o = staff.nolt({"quotations", "export", "--input", path("q.json"), "--out", out});
  EXPECT_EQ(o.status, 6) << o.err;
  const std::string finish = "finish it with: nolt ";
  const std::size_t at = o.err.find(finish);
  ASSERT_NE(at, std::string::npos) << o.err;
  // Keeps what follows "nolt " up to the end of that line, so the program's path can be put in
  // front without altering the printed arguments.
  std::string line = o.err.substr(at + finish.size());
  line = line.substr(0, line.find('\n'));
  EXPECT_NE(line.find("--pdf '"), std::string::npos) << line;

  // The attach must get its answer this time; with the rule still set the pasted command would
  // fail for the same reason as the export.
  proxy.setRule({});
  const std::string program = (nolt::testing::buildDir() / "nolt").string();
  Outcome pasted = runProgram(
      "/bin/bash", {"-c", "'" + program + "' " + line},
      {{"HOME", staff.home().string()}, {"XDG_CONFIG_HOME", (staff.home() / "config").string()}},
      "", true, staff.home());
  EXPECT_EQ(pasted.status, 0) << pasted.err;
  EXPECT_NE(pasted.out.find("Attached "), std::string::npos) << pasted.out;
  EXPECT_EQ(testing::readFileOrEmpty(path("x.pdf")), "keep");
}

// The customer's document of a revision is replaced only by a file the program could have made
// for that revision; anything else is refused, naming what it lacks, before anything is sent.
TEST_F(Filing, AttachTakesOnlyADocumentOfThatRevision) {
  // The lambda returns a value, so it can use EXPECT but not ASSERT, which needs a void function.
  // A failed export that prints no JSON comes back as a discarded value, and the is_object check
  // below ends the test.
  auto exported = [&](const std::string& name) {
    Outcome o = staff.nolt(
        {"quotations", "export", "--json", "--input", path("q.json"), "--out", path(name)});
    EXPECT_EQ(o.status, 0) << o.err;
    return json::parse(o.out, nullptr, false);
  };
  // The same input filed twice gets two quote numbers and two codes, so b.pdf is a genuine
  // document that belongs to another quotation.
  const json a = exported("a.pdf"), b = exported("b.pdf");
  ASSERT_TRUE(a.is_object() && b.is_object());
  const std::string number = a["quoteNumber"], code = a["shortId"];
  Outcome id = staff.nolt({"quotations", "show", number, "--json"});
  ASSERT_EQ(id.status, 0) << id.err;
  const std::string quotation = std::to_string(json::parse(id.out).value("id", int64_t{0}));
  ASSERT_EQ(staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", path("r.pdf")})
                .status,
            0);
  std::ofstream(path("min.pdf"), std::ios::binary) << "%PDF-1.4 %%EOF\n";

  // The wanted messages are built from what each file lacks. Both a.pdf and b.pdf are revision 01,
  // so b.pdf is faulted for number and code only, while the locally rendered r.pdf lacks the
  // revision too.
  const std::string refused = "\" for revision 01 of quotation " + number + ": it ";
  const std::string force = "; pass --force to attach it anyway\n";
  const struct {
    const char* file;
    std::string revision;
    int status;
    std::string says;  // standard error's first line after "nolt: "
  } cases[] = {
      {"a.pdf", "1", 0, ""},
      {"b.pdf", "1", 5,
       "refused \"" + path("b.pdf") + refused + "does not show the quote number \"" + number +
           "\" or the verification code \"" + code + "\"" + force},
      {"r.pdf", "1", 5,
       "refused \"" + path("r.pdf") + refused + "does not show the quote number \"" + number +
           "\", the revision 01 or the verification code \"" + code + "\"" + force},
      {"min.pdf", "1", 5,
       "refused \"" + path("min.pdf") + refused + "does not read as a PDF this program writes" +
           force},
      {"a.pdf", "2", 4, "quotation " + quotation + " has no revision 2\n"},
  };
  // Taken after the two exports, which attach their own documents with a PUT, so that only the
  // attach commands in the table are counted.
  const int puts = proxy.forwarded("PUT /v1/quotations/");
  int attached = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Outcome o = staff.nolt({"quotations", "attach", quotation, c.revision, "--pdf", path(c.file)});
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.status == 0) {
      ++attached;
      continue;
    }
    // Compares the whole first line with its newline. Without a newline in the output, npos plus
    // one wraps to 0 and the empty text fails the comparison.
    EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), "nolt: " + c.says);
  }
  EXPECT_EQ(proxy.forwarded("PUT /v1/quotations/"), puts + attached);
  json shown = json::parse(staff.nolt({"quotations", "show", quotation, "--json"}).out);
  // The accepted a.pdf was the first row, so a matching size after the later refusals shows that
  // none of them replaced it.
  EXPECT_EQ(shown["pdfBytes"], std::filesystem::file_size(path("a.pdf")));

  Outcome forced =
      staff.nolt({"quotations", "attach", quotation, "1", "--pdf", path("b.pdf"), "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("nolt: attaching \"" + path("b.pdf") +
                            "\" to revision 01 of "
                            "quotation " +
                            number + " although it does not show"),
            std::string::npos)
      << forced.err;
  shown = json::parse(staff.nolt({"quotations", "show", quotation, "--json"}).out);
  EXPECT_EQ(shown["pdfBytes"], std::filesystem::file_size(path("b.pdf")));
}

// The document of a revision the customer already had is not the next revision's: same number,
// but another revision and another code.
TEST_F(Filing, AnEarlierRevisionsDocumentIsNotTheNextOnes) {
  Outcome first = staff.nolt(
      {"quotations", "export", "--json", "--input", path("q.json"), "--out", path("r1.pdf")});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string number = json::parse(first.out).value("quoteNumber", "");
  // Revising by number keeps the quote number and files revision 2 with a code of its own, so
  // r1.pdf and r2.pdf share the number and differ in the rest.
  Outcome second = staff.nolt({"quotations", "export", "--json", "--revise", number, "--input",
                               path("q.json"), "--out", path("r2.pdf")});
  ASSERT_EQ(second.status, 0) << second.err;
  const json r2 = json::parse(second.out);
  ASSERT_EQ(r2.value("quoteNumber", ""), number);
  const std::string code = r2.value("shortId", "");
  Outcome id = staff.nolt({"quotations", "show", number, "--json"});
  ASSERT_EQ(id.status, 0) << id.err;
  const std::string quotation = std::to_string(json::parse(id.out).value("id", int64_t{0}));

  // Both exports have already sent their documents, so this baseline leaves just the two attaches:
  // the refused one must add nothing and the matching one exactly one request.
  const int puts = proxy.forwarded("PUT /v1/quotations/");
  Outcome earlier = staff.nolt({"quotations", "attach", quotation, "2", "--pdf", path("r1.pdf")});
  EXPECT_EQ(earlier.status, 5) << earlier.err;
  EXPECT_NE(earlier.err.find("for revision 02 of quotation " + number + ": it does not show"),
            std::string::npos)
      << earlier.err;
  EXPECT_NE(earlier.err.find("the verification code \"" + code + "\""), std::string::npos)
      << earlier.err;
  EXPECT_EQ(proxy.forwarded("PUT /v1/quotations/"), puts);
  Outcome own = staff.nolt({"quotations", "attach", quotation, "2", "--pdf", path("r2.pdf")});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(proxy.forwarded("PUT /v1/quotations/"), puts + 1);
}

}  // namespace
}  // namespace nolt::e2e
