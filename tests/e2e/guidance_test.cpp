// What a newcomer meets when they get something wrong: numbers read as typed, help on --help,
// questions that name what they destroy, a hint after a mistake's message, and a warning where
// the result silently differs from what the file says. Each table row is a command line, the
// first line it must print (unchanged where the message was already set) and the extra line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;

// Runs nolt as a staff user and an admin against one dev server and compares exit status, wording
// and output with tables of expected text. SetUp signs both in and builds a valid example input;
// variant() derives broken or odd files from it, and the tests pass those files to the commands.
// This helper cuts output to its first line, or returns it whole when there is no newline, so the
// main message can be checked apart from the hints and warnings around it. Records added in one
// test stay until it ends, so client codes within a test must not clash and some rows depend on
// earlier ones.
std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Both machines share the one server, so the admin can remove what staff has filed. Each test gets
// its own fixture and so starts with freshly signed-in users.
class Guidance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    signIn(staff, DevServer::kStaff);
    signIn(admin, DevServer::kAdmin);
    Outcome schema = staff.nolt({"schema"});
    ASSERT_EQ(schema.status, 0);
    example = json::parse(exampleOf(schema.out));
    // Indented by two spaces, the same layout variant() uses; the json type sorts its keys, so the
    // files come out the same on every run.
    write("q.json", example.dump(2));
  }

  void signIn(const Machine& m, const char* email) {
    // The member function hides the free signIn of the same name, so the namespace has to be
    // written out for this call to find it.
    Outcome in = e2e::signIn(m, server, email);
    ASSERT_EQ(in.status, 0) << in.err;
  }

  std::string write(const std::string& name, const std::string& text) {
    const auto path = staff.home() / name;
    // Binary mode keeps the bytes as given, which the UTF-16 and curly-quote files need. The
    // temporary stream closes at the end of the statement, so the returned path names a complete
    // file.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The example with one change, written under `name`.
  std::string variant(const std::string& name, const std::function<void(json&)>& change) {
    // Works on a copy, so the shared example stays valid and each variant differs from it only by
    // its own change.
    json doc = example;
    change(doc);
    return write(name, doc.dump(2));
  }

  // The arguments are taken by value so that --json can be added without touching the caller's
  // list. Output that is not JSON yields a discarded value, not an exception.
  json jsonOf(const Machine& m, std::vector<std::string> args) {
    args.push_back("--json");
    Outcome o = m.nolt(args);
    EXPECT_EQ(o.status, 0) << o.err;
    return json::parse(o.out, nullptr, false);
  }

  DevServer server;
  Machine staff;
  Machine admin;
  json example;
};

TEST_F(Guidance, IntegerFlagsAreDecimalAsTyped) {
  // Leading zeros must not switch to octal: 010 means 10, not 8, and 08 is a valid 8. The prefixes
  // 0x and 0b are refused instead of being read as 16 or 1. The next-number row asks for client 8,
  // which the second row added, so the order of the rows matters.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string first;  // of standard output on success, of standard error otherwise
  } cases[] = {
      {{"clients", "add", "--code", "010", "--name", "PT Sepuluh", "--address", "Jl. 10"},
       0,
       "Added client 10: PT Sepuluh"},
      {{"clients", "add", "--code", "08", "--name", "PT Delapan", "--address", "Jl. 8"},
       0,
       "Added client 8: PT Delapan"},
      {{"clients", "add", "--code", "0x10", "--name", "PT Hex", "--address", "Jl. 16"},
       1,
       "nolt: invalid value \"0x10\" for flag -code: parse error"},
      {{"clients", "add", "--code", "0b1", "--name", "PT Bin", "--address", "Jl. 1"},
       1,
       "nolt: invalid value \"0b1\" for flag -code: parse error"},
      {{"quotations", "next-number", "--client", "08"}, 0, "Q-08-"},
      {{"quotations", "list", "--limit", "007"}, 0, "ID "},
  };
  for (const auto& c : cases) {
    Outcome o = admin.nolt(c.args);
    // The failure text quotes the third and fourth arguments, so every row needs at least four.
    EXPECT_EQ(o.status, c.status) << c.args[2] << " " << c.args[3] << ": " << o.err;
    // Results go to standard output and errors to standard error, so the expected status decides
    // which stream's first line is compared.
    EXPECT_TRUE(firstLine(c.status == 0 ? o.out : o.err).starts_with(c.first)) << c.first << "\n"
                                                                               << o.out << o.err;
  }
}

TEST_F(Guidance, HelpFlagPrintsTheCommandsHelp) {
  // The first list names its type so that the loop's element type can be deduced. The last entry
  // is a command group and not a command, since help must work at that level too.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"quotations", "list"}, {"clients", "add"}, {"quotations"}}) {
    std::vector<std::string> help = {"help"};
    help.insert(help.end(), words.begin(), words.end());
    // The help command's own output is the reference, so the help text can change without this
    // test, as long as the three flag spellings keep printing the same.
    const Outcome want = staff.nolt(help);
    ASSERT_EQ(want.status, 0);
    for (const char* flag : {"--help", "-h", "-help"}) {
      std::vector<std::string> args = words;
      args.push_back(flag);
      Outcome o = staff.nolt(args);
      EXPECT_EQ(o.status, 0) << flag;
      EXPECT_EQ(o.out, want.out) << flag;
      EXPECT_EQ(o.err, "") << flag;
    }
  }
}

TEST_F(Guidance, QuestionsNameWhatTheyDestroy) {
  // The table needs real records, because each question quotes details of the one it would
  // destroy: a client with a name and code, a labelled draft and a filed quotation.
  json client = jsonOf(
      admin, {"clients", "add", "--code", "16", "--name", "PT Hex", "--address", "Jl. Enam Belas"});
  const std::string clientID = std::to_string(client.value("id", 0));
  json draft = jsonOf(staff, {"drafts", "save", "--input", (staff.home() / "q.json").string(),
                              "--label", "Pumps for Cikarang"});
  const std::string draftID = std::to_string(draft.value("id", 0));
  json exported =
      jsonOf(staff, {"quotations", "export", "--input", (staff.home() / "q.json").string(), "--out",
                     (staff.home() / "q.pdf").string()});
  const std::string number = exported.value("quoteNumber", "");
  std::string quotationID;
  // Held in a named variable because the loop walks a part of it; a temporary document would be
  // destroyed before the first row was read. The export's number is then matched to find the
  // record's id, which the rm command takes.
  const json archive = jsonOf(staff, {"quotations", "list", "--limit", "0"});
  for (const auto& row : archive["quotations"]) {
    if (row.value("quoteNumber", "") == number) quotationID = std::to_string(row.value("id", 0));
  }
  // Still empty means that no row had the number, and the question expected below would then name
  // no record.
  ASSERT_FALSE(quotationID.empty()) << number;
  // Staff's own user id is found by email, so the test does not depend on the order in which the
  // server created its users.
  json users = jsonOf(admin, {"users", "list"});
  std::string staffID;
  for (const auto& u : users["users"]) {
    if (u.value("email", "") == DevServer::kStaff) staffID = std::to_string(u.value("id", 0));
  }
  ASSERT_FALSE(staffID.empty());

  const struct {
    const Machine* who;
    std::vector<std::string> args;
    std::string question;
  } cases[] = {
      {&admin,
       {"clients", "rm", clientID},
       "Remove client " + clientID +
           " (PT Hex, code 16)? A client with quotations cannot be removed. [y/N] "},
      {&staff,
       {"drafts", "rm", draftID},
       "Delete draft " + draftID + " (Pumps for Cikarang)? [y/N] "},
      {&admin,
       {"quotations", "rm", quotationID},
       "Delete quotation " + quotationID + " (" + number +
           ", revision 01) and all its revisions? This cannot be undone. [y/N] "},
      {&admin,
       {"users", "rm", staffID},
       "Permanently delete user " + staffID + " (" + DevServer::kStaff +
           ")? Their account cannot be restored; disable it instead if this is temporary. [y/N] "},
  };
  for (const auto& c : cases) {
    // Each question is answered no first, so the table changes nothing and the same client is
    // still there for the yes that follows.
    Outcome no = c.who->noltOnTerminal(c.args, "n\n");
    EXPECT_EQ(no.status, 1) << no.err;
    // Standard error is compared whole, so an additional warning or a second question would fail
    // the row as well.
    EXPECT_EQ(no.err, c.question + "nolt: cancelled\n");
  }
  // Answered yes, the record named is the one removed.
  Outcome yes = admin.noltOnTerminal({"clients", "rm", clientID}, "y\n");
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.out, "Removed client " + clientID + ".\n");
  // An id nobody has is reported before anything is asked.
  Outcome gone = admin.noltOnTerminal({"clients", "rm", clientID}, "y\n");
  // The waiting "y" makes no difference: the lookup for the question's details already fails, and
  // the run ends with 4 for a record that does not exist.
  EXPECT_EQ(gone.status, 4);
  EXPECT_EQ(firstLine(gone.err),
            "nolt: no client has id " + clientID + "; 'nolt clients list' shows the ids");
  // Without a terminal the refusal is as it was, and comes before any request: the id that no
  // longer exists is not looked up.
  Outcome piped = admin.nolt({"clients", "rm", clientID});
  EXPECT_EQ(piped.status, 2);
  // This question lacks the name and code in brackets, which only a lookup on the server could
  // supply.
  EXPECT_EQ(firstLine(piped.err),
            "nolt: Remove client " + clientID +
                "? A client with quotations cannot be removed. (pass --yes to confirm in a "
                "non-interactive run)");
}

TEST_F(Guidance, MistakesAreFollowedByAHint) {
  const std::string q = (staff.home() / "q.json").string();
  auto with = [&](const std::string& name, const std::function<void(json&)>& change) {
    return variant(name, change);
  };
  // Indexes in the file count from 0 and messages count from 1, so items[0] is reported as "item
  // 1". The typo case further down is different: it names the path items[1] as it stands in the
  // JSON.
  const std::string unit = with("unit.json", [](json& d) { d["items"][0]["uom"] = "pcs"; });
  const std::string incoterm = with("incoterm.json", [](json& d) { d["incoterm"] = "FOX"; });
  const std::string zone = with("zone.json", [](json& d) { d["taxZone"] = "Batam"; });
  const std::string type = with("type.json", [](json& d) { d["taxType"] = "Good"; });
  // The tax type has to be Services as well, since the error wanted here is about the category
  // that services require.
  const std::string category = with("category.json", [](json& d) {
    d["taxType"] = "Services";
    d["serviceCategory"] = "Install";
  });
  const std::string code = with("code.json", [](json& d) { d["customerCode"] = 99; });
  const std::string recipient = with("recipient.json", [](json& d) { d.erase("recipientName"); });
  const std::string comma = write("comma.json", "{\n  \"customerCode\": 2,\n  \"items\": [],\n}\n");
  const std::string curly =
      write("curly.json", "{\n  \"subject\": \xE2\x80\x9CPumps\xE2\x80\x9D\n}\n");
  // The length is passed explicitly because the text contains zero bytes, and a plain C string
  // would end at the first one. The six bytes are a little-endian byte order mark followed by an
  // opening brace and a quote.
  const std::string utf16 = write("utf16.json", std::string("\xFF\xFE{\0\"\0", 6));
  // Two spaces and the nine characters of "subject" with its quotes fill columns 3 to 11, so the
  // missing colon belongs at column 12, the place the hint names.
  const std::string colon = write("colon.json", "{\n  \"subject\" \"Pumps\"\n}\n");
  const std::string other = write("other.json", "{\n  \"subject\": Pumps\n}\n");
  const std::string noComma =
      write("nocomma.json",
            "{\n  \"items\": [\n    {\"description\": \"Pump\", \"qty\": 2 \"unitCost\": 5}\n");
  const std::string noBracket =
      write("nobracket.json", "{\n  \"items\": [\n    {\"qty\": 2}\n  \"subject\": \"Pumps\"\n}\n");
  const std::string unclosed = write("unclosed.json", "{\n  \"items\": [{\"qty\": 2}]\n");
  const std::string typo = with("typo.json", [](json& d) {
    d["items"][1]["qyt"] = d["items"][1]["qty"];
    d["items"][1].erase("qty");
  });
  // Accepts connections and never answers, so every request runs into its time-out.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0, so the system picks a free one at bind, and getsockname reads back
  // which it was.
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening is enough: the kernel completes connections for the backlog without an accept, so
  // the client connects and then waits in vain for an answer.
  ASSERT_EQ(::listen(silent, 8), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string silentURL = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  // Port 1 on the loopback address is expected to have no listener, so the connection is refused
  // at once; this is the unreachable server, as opposed to the silent one above.
  const std::string unreachable = "http://127.0.0.1:1";

  // Both texts are compared as beginnings, so a row can stop before a part that varies, such as
  // the parser's wording or a list of units. The status depends on the command as well as the
  // mistake: the same unknown unit exits 1 from validate and 5 from preview. In the time-out row
  // the suggested 600ms is twice the 300ms given.
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::string first;
    std::string hint;
  } cases[] = {
      {{"quotatoins", "list"},
       {},
       2,
       "nolt: unknown command \"quotatoins\"",
       "hint: did you mean 'quotations'?"},
      {{"xyzzy"}, {}, 2, "nolt: unknown command \"xyzzy\"", "hint: the commands are "},
      {{"quotations", "lsit"},
       {},
       2,
       "nolt: \"lsit\" is not a command under \"nolt quotations\"",
       "hint: did you mean 'list'?"},
      {{"quotations", "list", "--limt", "3"},
       {},
       1,
       "nolt: flag provided but not defined: -limt",
       "hint: did you mean --limit?"},
      {{"quotations", "list", "--frobnicate"},
       {},
       1,
       "nolt: flag provided but not defined: -frobnicate",
       "hint: nolt quotations list takes --"},
      {{"quotations", "validate", "goods.json"},
       {},
       2,
       "nolt: nolt quotations validate takes no arguments, got 1",
       "hint: did you mean --input goods.json?"},
      {{"quotations", "validate", "--input", unit},
       {},
       1,
       "nolt: item 1: unit of measure \"pcs\" is not on the company's unit list",
       "hint: did you mean \"Pc\"? the company's units are "},
      {{"quotations", "validate", "--input", incoterm},
       {},
       1,
       "nolt: invalid incoterm: FOX",
       "hint: \"incoterm\" is one of EXW, FCA, FAS, FOB, CFR, CIF, CPT, CIP, DPU, DAP, DDP"},
      {{"quotations", "validate", "--input", zone},
       {},
       1,
       "nolt: invalid tax zone: \"Batam\"",
       "hint: \"taxZone\" is FTZ or NonFTZ"},
      {{"quotations", "validate", "--input", type},
       {},
       1,
       "nolt: invalid tax type: \"Good\"",
       "hint: \"taxType\" is Goods or Services"},
      {{"quotations", "validate", "--input", category},
       {},
       1,
       "nolt: services require a category: \"Install\"",
       "hint: \"serviceCategory\" is NonConstruction or Construction"},
      {{"quotations", "validate", "--input", code},
       {},
       1,
       "nolt: invalid customer ID: 99",
       "hint: \"customerCode\" is a client code; run 'nolt clients list' for the codes"},
      {{"quotations", "validate", "--input", recipient},
       {},
       1,
       "nolt: recipient name are required",
       "hint: add \"recipientName\" to the input file"},
      {{"quotations", "preview", "--input", unit},
       {},
       5,
       "nolt: item 1: unit of measure \"pcs\" is not on the company's unit list",
       "hint: did you mean \"Pc\"? the company's units are "},
      {{"quotations", "validate", "--input", typo},
       {},
       1,
       "nolt: read the input file: unknown field \"qyt\" in items[1]",
       "hint: did you mean \"qty\"? (line 19, column 7)"},
      // The hint names the place the reader's message names.
      {{"quotations", "validate", "--input", comma},
       {},
       1,
       "nolt: read the input file: parse error at line 4, column 1: ",
       "hint: remove the comma before } (line 4, column 1); JSON allows none after the last "
       "entry"},
      {{"quotations", "validate", "--input", noComma},
       {},
       1,
       "nolt: read the input file: parse error at line 3, column 47: syntax error while parsing "
       "object - unexpected string literal; expected '}'",
       "hint: a comma is probably missing before \"unitCost\" (line 3, column 38)"},
      {{"quotations", "validate", "--input", noBracket},
       {},
       1,
       "nolt: read the input file: parse error at line 4, column 11: ",
       "hint: a ] is probably missing before \"subject\" to close the [ of line 2, column 12 "
       "(line 4, column 3)"},
      {{"quotations", "validate", "--input", unclosed},
       {},
       1,
       "nolt: read the input file: parse error at line 3, column 1: ",
       "hint: a } is probably missing: the { of line 1, column 1 is never closed"},
      {{"quotations", "validate", "--input", colon},
       {},
       1,
       "nolt: read the input file: ",
       "hint: a colon is probably missing after \"subject\" (line 2, column 12)"},
      {{"quotations", "validate", "--input", curly},
       {},
       1,
       "nolt: read the input file: ",
       "hint: \xE2\x80\x9C is a curly quote, as a word processor writes it; JSON needs the "
       "straight quote \" (line 2, column 14)"},
      {{"quotations", "validate", "--input", utf16},
       {},
       1,
       "nolt: read the input file: ",
       "hint: " + utf16 + " is saved as UTF-16; save it as UTF-8"},
      {{"quotations", "validate", "--input", other},
       {},
       1,
       "nolt: read the input file: ",
       "hint: the JSON syntax error is at " + other + ":2:14"},
      {{"quotations", "list", "--timeout", "3"},
       {},
       1,
       "nolt: invalid value \"3\" for flag -timeout: parse error",
       "hint: give a unit, for example 3s or 2m"},
      {{"quotations", "list", "--api", silentURL, "--token", "t", "--timeout", "300ms"},
       {},
       6,
       "nolt: reach the quotation server: ",
       "hint: the server did not answer within 300ms; a slow link may need longer, as in "
       "--timeout 600ms"},
      {{"verify", "abc123", "--api", unreachable},
       {},
       6,
       "nolt: ",
       "hint: check the network or VPN; 'nolt net diagnose' tests the connection stage by stage"},
      {{"quotations", "list"},
       {{"NOLT_TOKEN", "not-a-live-token"}},
       3,
       "nolt: ",
       "hint: the server refused the token given by NOLT_TOKEN, not your stored session; unset "
       "NOLT_TOKEN to use the session"},
      {{"quotations", "list", "--token", "not-a-live-token"},
       {},
       3,
       "nolt: ",
       "hint: the server refused the token given by --token, not your stored session; leave out "
       "--token to use the session"},
  };
  for (const auto& c : cases) {
    // The row's variables are added for this run only, so the NOLT_TOKEN row does not affect the
    // others.
    Outcome o = staff.nolt(c.args, "", c.env);
    const std::string& what = c.args.back();
    EXPECT_EQ(o.status, c.status) << what << ": " << o.err;
    EXPECT_TRUE(firstLine(o.err).starts_with(c.first)) << c.first << "\n" << o.err;
    // Exactly one hint is allowed, so advice for two guesses at once would fail. It is an ASSERT
    // because the next checks read hints[0].
    const auto hints = linesStarting(o.err, "hint: ");
    ASSERT_EQ(hints.size(), 1u) << what << ": " << o.err;
    EXPECT_TRUE(hints[0].starts_with(c.hint)) << c.hint << "\n" << o.err;
    // The hint comes last, after the message it belongs to.
    EXPECT_TRUE(o.err.ends_with(hints[0] + "\n")) << o.err;
  }
  ::close(silent);
  // A run that goes well has nothing to add.
  EXPECT_EQ(
      linesStarting(staff.nolt({"quotations", "validate", "--input", q}).err, "hint: ").size(), 0u);
}

TEST_F(Guidance, WarningsWhereTheResultDiffersFromTheFile) {
  // Three ways of having a percentage that does not count: the switch is explicitly false, the
  // switch is missing and so taken as false, and the percentage sits on a sub-item. The 10 in the
  // second warning is the example's own value.
  const std::string ignored = variant("ignored.json", [](json& d) {
    d["items"][0]["marginEnabled"] = false;
    d["items"][0]["marginPercent"] = 18;
    d["items"][1].erase("discountEnabled");
    d["items"][2]["subItems"][0]["discountPercent"] = 5;
  });
  const std::vector<std::string> percentWarnings = {
      "nolt: item 1: marginPercent 18 is ignored because marginEnabled is false",
      "nolt: item 2: discountPercent 10 is ignored because discountEnabled is false",
      "nolt: item 3 sub-item 1: discountPercent 5 is ignored because discountEnabled is false",
  };
  const std::string out = (staff.home() / "out.pdf").string();
  // Just enough of a file to be uploaded and reported as image/jpeg; the upload succeeds, and the
  // warning is about the documents drawing only PNG.
  std::ofstream(admin.home() / "logo.jpg", std::ios::binary)
      << "\xFF\xD8\xFF\xE0 not much of a jpeg";
  std::ofstream(admin.home() / "logo.svg") << "<svg xmlns='http://www.w3.org/2000/svg'/>";

  // Contrast is (1 + 0.05) / (L + 0.05) against white, with L the colour's relative luminance. For
  // #a0a0a0, L is about 0.352, which gives 2.61 and a warning; #595959 has about 0.1 and reaches
  // 7, so its row expects none. The --deep row also sets a dark ink, so only --deep is named. The
  // render row's empty text matches any output.
  const struct {
    const Machine* who;
    std::vector<std::string> args;
    std::string first;  // of standard output
    std::vector<std::string> warnings;
  } cases[] = {
      {&staff,
       {"quotations", "validate", "--input", ignored},
       "The input prices cleanly.",
       percentWarnings},
      {&staff, {"quotations", "preview", "--input", ignored}, "Customer view", percentWarnings},
      {&staff, {"quotations", "render", "--input", ignored, "--out", out}, "", percentWarnings},
      {&staff, {"drafts", "save", "--input", ignored}, "Saved draft ", percentWarnings},
      {&admin,
       {"company", "logo", "set", (admin.home() / "logo.jpg").string()},
       "Uploaded ",
       {"nolt: documents draw only PNG logos: quotations will keep the built-in logo until a PNG "
        "is uploaded (image/jpeg was sent)"}},
      {&admin,
       {"company", "logo", "set", (admin.home() / "logo.svg").string()},
       "Uploaded ",
       {"nolt: documents draw only PNG logos: quotations will keep the built-in logo until a PNG "
        "is uploaded (image/svg+xml was sent)"}},
      {&admin,
       {"company", "theme", "set", "--ink", "#fefefe"},
       "Quotation theme:",
       {"nolt: --ink #fefefe has a contrast of 1.01:1 with the white paper, below the 4.5:1 that "
        "text needs to be read"}},
      {&admin,
       {"company", "theme", "set", "--deep", "#a0a0a0", "--ink", "#1a1a1a"},
       "Quotation theme:",
       {"nolt: --deep #a0a0a0 has a contrast of 2.61:1 with the white paper, below the 4.5:1 "
        "that text needs to be read"}},
      {&admin, {"company", "theme", "set", "--ink", "#595959"}, "Quotation theme:", {}},
  };
  for (const auto& c : cases) {
    Outcome o = c.who->nolt(c.args);
    // A warning does not make a run fail: every row exits 0 although the result differs from what
    // was asked for.
    EXPECT_EQ(o.status, 0) << c.args[1] << ": " << o.err;
    EXPECT_TRUE(firstLine(o.out).starts_with(c.first)) << c.first << "\n" << o.out;
    std::vector<std::string> warnings = linesStarting(o.err, "nolt: ");
    // Whole lists are compared, so a missing, extra or reordered warning fails, and the row with
    // an empty list requires silence.
    EXPECT_EQ(warnings, c.warnings) << c.args[1] << " " << c.args[2];
  }
  // A token from the environment goes on overriding the session just stored.
  Outcome login =
      staff.nolt({"login", "--email", DevServer::kStaff, "--password-stdin"},
                 std::string(DevServer::kPassword) + "\n", {{"NOLT_TOKEN", "left-over-token"}});
  // The password login succeeds even though the token in the environment is not a live one; the
  // warning concerns the commands that would follow.
  EXPECT_EQ(login.status, 0) << login.err;
  EXPECT_EQ(linesStarting(login.err, "nolt: "),
            std::vector<std::string>{"nolt: NOLT_TOKEN is set and is sent instead of this session; "
                                     "unset NOLT_TOKEN to use it"});
  // The percentages are ignored, not applied: the totals are those of the switched-off lines.
  json plain =
      json::parse(staff.nolt({"quotations", "validate", "--json", "--input", ignored}).out);
  // The reference input has the same lines switched off but without the stray percentages on items
  // 1 and 2. Item 3 needs no change because its sub-item's 5 was set in the variant only.
  json off = example;
  off["items"][0]["marginEnabled"] = false;
  off["items"][0].erase("marginPercent");
  off["items"][1].erase("discountEnabled");
  off["items"][1].erase("discountPercent");
  // The "-" reads the input from standard input, so the reference needs no file of its own.
  json want =
      json::parse(staff.nolt({"quotations", "validate", "--json", "--input", "-"}, off.dump()).out);
  // If an ignored percentage were still applied, a total would move: the margin shows in the
  // profit and selling figures, the discounts in the row discount and grand total.
  for (const char* total : {"GrandTotal", "NettProfit", "RowDiscountTotal", "SellSubtotal"}) {
    EXPECT_EQ(plain["internal"][total], want["internal"][total]) << total;
  }
}

TEST_F(Guidance, VerifyTakesTheAddressOrTheCode) {
  Outcome exported =
      staff.nolt({"quotations", "export", "--json", "--input", (staff.home() / "q.json").string(),
                  "--out", (staff.home() / "q.pdf").string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  json answer = json::parse(exported.out);
  const std::string url = answer.value("verifyUrl", "");
  const std::string code = answer.value("shortId", "");
  // An empty code would turn the first input below into the empty-code error case instead of a
  // valid one.
  ASSERT_FALSE(code.empty());
  // The bare code and the full address must give the same result, as must an address pasted with a
  // slash at the end or spaces around it.
  for (const std::string& given : {code, url, url + "/", "  " + url + "  "}) {
    Outcome o = staff.nolt({"verify", given});
    EXPECT_EQ(o.status, 0) << given << ": " << o.err;
    EXPECT_EQ(o.out, "valid\n") << given;
  }
  const std::string empty =
      "the verification code is empty; give the id printed beside the QR code";
  // Blank input and an address that stops after /v/ both count as an empty code. The last row
  // carries a real code under the wrong path and is still refused, so the path is checked and not
  // just the final part.
  const struct {
    std::string given;
    std::string tail;  // of the first line, after "nolt: " and any quoted value
  } refused[] = {
      {"", empty},
      {"   ", empty},
      {server.url() + "/v/", empty},
      {server.url() + "/quotes/" + code,
       "is not a verification address (it ends in /v/ and the code)"},
  };
  for (const auto& r : refused) {
    Outcome o = staff.nolt({"verify", r.given});
    EXPECT_EQ(o.status, 2) << r.given;
    EXPECT_TRUE(firstLine(o.err).starts_with("nolt: ")) << o.err;
    // Only the end is compared, because the message may first quote the value that was given, and
    // the server's address in it changes with the port.
    EXPECT_TRUE(firstLine(o.err).ends_with(r.tail)) << o.err;
  }
}

TEST_F(Guidance, ArchiveCommandsTakeTheQuoteNumber) {
  const std::string q = (staff.home() / "q.json").string();
  const std::string pdf = (staff.home() / "q.pdf").string();
  // The export's answer supplies the number; the id is then looked up in the archive so that both
  // ways of naming the record can be compared.
  const std::string number =
      jsonOf(staff, {"quotations", "export", "--input", q, "--out", pdf}).value("quoteNumber", "");
  int64_t id = 0;
  const json archive = jsonOf(staff, {"quotations", "list", "--limit", "0"});
  for (const auto& row : archive["quotations"]) {
    if (row.value("quoteNumber", "") == number) id = row.value("id", int64_t{0});
  }
  // The 0 set above means that no row matched; going on with it would compare the answers for a
  // record that does not exist.
  ASSERT_GT(id, 0) << number;

  json byNumber = jsonOf(staff, {"quotations", "show", number});
  // The complete answers are compared, so a lookup by number must lead to the same record with the
  // same fields as one by id.
  EXPECT_EQ(byNumber, jsonOf(staff, {"quotations", "show", std::to_string(id)}));
  json revisions = jsonOf(staff, {"quotations", "revisions", number});
  EXPECT_EQ(revisions["id"], id);
  Outcome attached = staff.nolt({"quotations", "attach", number, "1", "--pdf", pdf});
  EXPECT_EQ(attached.status, 0) << attached.err;
  // The message gives the id even though the command was given the number, which shows that the
  // number was resolved before the attach.
  EXPECT_EQ(attached.out,
            "Attached " + pdf + " to revision 01 of quotation " + std::to_string(id) + ".\n");

  Outcome unknown = staff.nolt({"quotations", "show", "Q-99-2026-9999"});
  // An unknown number exits with 4, the same status as an unknown client id, and the message
  // quotes the number as typed.
  EXPECT_EQ(unknown.status, 4);
  EXPECT_EQ(firstLine(unknown.err),
            "nolt: no quotation in the archive has the number \"Q-99-2026-9999\"; 'nolt "
            "quotations list' shows them");
}

}  // namespace
}  // namespace nolt::e2e
