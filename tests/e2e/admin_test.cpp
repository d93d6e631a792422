// The administration commands end to end: the built program against the dev server.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

using testing::jsonKeys;

// Fixture for the administration commands: its own dev server for each test, and two machines with
// separate homes, one signed in as staff and one as admin. Tests run the program on either machine
// and check its exit status, standard output and standard error, often changing something as admin
// and reading it back as staff.
class Admin : public ::testing::Test {
 protected:
  // The work is done here and not in a constructor because ASSERT needs a function it can return
  // from. The commands run in each machine's home, so a bare name such as "logo.gif" in the
  // arguments finds the file that write() put there.
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    signIn(staff, DevServer::kStaff);
    signIn(admin, DevServer::kAdmin);
    admin.setWorkDir(admin.home());
    staff.setWorkDir(staff.home());
  }

  // The e2e:: prefix is needed, as this member hides the free function of the same name. A failed
  // ASSERT returns from this helper alone, but gtest still skips the test body after a fatal
  // failure in SetUp.
  void signIn(const Machine& m, const char* email) {
    Outcome in = e2e::signIn(m, server, email);
    ASSERT_EQ(in.status, 0) << in.err;
  }

  // Puts a file in the machine's home and returns its full path. Binary mode keeps bytes such as
  // the line endings in a PNG signature as given, and the temporary stream is closed before the
  // function returns.
  std::string write(const Machine& m, const std::string& name, const std::string& text) {
    const auto path = m.home() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The stored session token, for requests the program does not make itself.
  std::string tokenOf(const Machine& m) {
    // Gives an empty string if the session file has no token. If there is no file at all, the text
    // is empty and the parse throws.
    return json::parse(testing::readFileOrEmpty(m.sessionFile())).value("token", "");
  }

  // Runs a command with --json added and returns what it printed. ordered_json keeps the keys in
  // printed order, which the jsonKeys checks rely on. With exceptions off, output that is not JSON
  // becomes a discarded value, so the failure shows in the checks.
  ordered_json jsonOf(const Machine& m, std::vector<std::string> args) {
    args.push_back("--json");
    Outcome o = m.nolt(args);
    EXPECT_EQ(o.status, 0) << o.err;
    return ordered_json::parse(o.out, nullptr, false);
  }

  // Declared first and so destroyed last, after the two machines that are signed in to it.
  DevServer server;
  Machine staff;
  Machine admin;
};

// A minimal input file the checks accept.
std::string inputFile(int customerCode, const std::string& subject) {
  // The braces around the item matter: the outer pair makes a list with one element, the inner
  // pairs make that element an object.
  json doc = {
      {"customerCode", customerCode},
      {"items", {{{"description", "Pump"}, {"uom", "Unit"}, {"qty", 2}, {"unitCost", 1000}}}}};
  // An empty subject leaves the key out altogether, which is how the drafts test gets drafts
  // without a title.
  if (!subject.empty()) doc["subject"] = subject;
  return doc.dump();
}

// A mistake that can be seen on the command line gives status 2, a message that starts with "nolt:
// " and nothing on standard output.
TEST_F(Admin, CommandLineMistakesAreUsageErrors) {
  // The files exist, so the refusals below are about the extension and not about a missing file.
  write(admin, "logo.gif", "GIF89a");
  write(admin, "logo", "x");
  std::filesystem::create_directory(admin.home() / "dumpdir");
  // Some rows depend on details: blanks count as a missing value, "--" lets "-5" through as an
  // argument and not an option, and "users active x" is told about the flags before its bad id.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"clients", "add", "--code", "7", "--name", "X"},
       "--address is required: it prints under the name on every quotation"},
      {{"clients", "add", "--code", "7", "--name", "X", "--address", "  "},
       "--address is required: it prints under the name on every quotation"},
      {{"clients", "add", "--code", "100", "--name", "X", "--address", "A"},
       "--code must be between 1 and 99; it is printed inside every quotation number"},
      {{"clients", "add", "--code", "7", "--address", "A"}, "--name is required"},
      {{"clients", "edit", "3"}, "nothing to change; pass --name and/or --address"},
      {{"clients", "rm", "abc"}, "client id must be a positive number, got \"abc\""},
      {{"company", "theme", "set", "--deep", "244f39"},
       "--deep must be a #RRGGBB colour, got \"244f39\""},
      {{"company", "logo", "set", "logo.gif"},
       ".gif is not an allowed image type (png, jpg, svg, webp)"},
      {{"company", "logo", "set", "logo"},
       "(no extension) is not an allowed image type (png, jpg, svg, webp)"},
      {{"company", "logo", "get", "extra"}, "nolt company logo get takes no arguments, got 1"},
      {{"drafts", "show", "--", "-5"}, "draft id must be a positive number, got \"-5\""},
      {{"drafts", "save"}, "--input is required (a JSON file, or - for stdin); see 'nolt schema'"},
      {{"users", "active", "4", "--enable", "--disable"},
       "pass exactly one of --enable or --disable"},
      {{"users", "active", "x"}, "pass exactly one of --enable or --disable"},
      {{"users", "add", "--email", " ", "--name", "N"}, "--email and --name are both required"},
      {{"users", "add", "--email", "a@b.c", "--name", "N", "--role", "boss"},
       "--role must be staff or admin, got \"boss\""},
      {{"users", "role", "3", "root"}, "the role must be staff or admin, got \"root\""},
      {{"users", "role", "3"}, "expected a user id and a role (staff or admin)"},
      {{"users", "email", "3"}, "--email is required"},
      {{"requests", "emails", "approve"}, "expected a request id"},
      {{"config", "set"}, "nothing to set; pass --default-api and/or --json-output"},
      {{"backup", "restore"}, "--file is required"},
      {{"backup", "restore", "--file", "dumpdir"}, "dumpdir is a directory"},
      {{"completion", "tcsh"}, "the shell must be bash, zsh or fish, got \"tcsh\""},
  };
  for (const auto& c : cases) {
    Outcome o = admin.nolt(c.args);
    EXPECT_EQ(o.status, 2) << c.args[0] << " " << c.args[1] << ": " << o.err;
    // The line break is part of the comparison, so the message must end there; further lines may
    // follow it.
    EXPECT_TRUE(o.err.starts_with("nolt: " + c.message + "\n")) << o.err;
    EXPECT_EQ(o.out, "");
  }

  // Checked in pieces, so that adding a currency to the list does not break the test.
  Outcome currency = admin.nolt({"company", "set", "--currency", "XYZ"});
  EXPECT_EQ(currency.status, 2);
  EXPECT_NE(currency.err.find("--currency must be one of "), std::string::npos);
  EXPECT_NE(currency.err.find("IDR"), std::string::npos);
  EXPECT_NE(currency.err.find("USD"), std::string::npos);
  EXPECT_NE(currency.err.find(", got \"XYZ\""), std::string::npos);
}

// Without a terminal there is nobody to answer the question, so each of these commands stops with
// status 2 and names --yes as the way to go on.
TEST_F(Admin, DestructiveCommandsRefuseToAskWithoutATerminal) {
  const std::vector<std::vector<std::string>> commands = {
      {"clients", "rm", "1"},
      {"drafts", "rm", "1"},
      {"users", "rm", "2"},
      {"company", "logo", "clear"},
      {"requests", "deletions", "approve", "1"},
  };
  for (const auto& args : commands) {
    Outcome o = admin.nolt(args);
    EXPECT_EQ(o.status, 2) << args[0];
    EXPECT_NE(o.err.find("(pass --yes to confirm in a non-interactive run)"), std::string::npos)
        << o.err;
  }
  // Nothing was removed.
  EXPECT_EQ(jsonOf(admin, {"clients", "list"})["clients"].size(), 5u);
  // The dev server starts with a logo, so a clear that went ahead would show here.
  EXPECT_EQ(jsonOf(admin, {"company", "show"})["HasLogo"], true);
}

// A client's life from add to remove, with the statuses a script can tell apart: 3 when staff may
// not do it, 4 when the id does not exist, and 1 when the server refuses for another reason.
TEST_F(Admin, ClientDirectory) {
  Outcome added = admin.nolt(
      {"clients", "add", "--code", "33", "--name", "PT Baru", "--address", "Jl. Baru 1, Batam"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added client 33: PT Baru\n");

  ordered_json list = jsonOf(staff, {"clients", "list"});
  // The five clients the dev server starts with, and the new one, seen by staff as well.
  ASSERT_EQ(list["clients"].size(), 6u);
  // The add command reports the code, while edit and rm take the id, so the id is looked up by
  // code 33.
  int64_t id = 0;
  for (const auto& c : list["clients"]) {
    if (c["code"] == 33) id = c["id"];
  }
  // Stops the test here if the client was not found, before an id of 0 is used in the commands
  // below.
  ASSERT_GT(id, 0);
  EXPECT_EQ(jsonKeys(list["clients"][0]).front(), "id");

  // Only the address is sent, so the name stays.
  ordered_json edited =
      jsonOf(admin, {"clients", "edit", std::to_string(id), "--address", "Jl. Lain 2"});
  // The order is checked as well as the names, since scripts and people see the keys as printed.
  EXPECT_EQ(jsonKeys(edited), (std::vector<std::string>{"id", "code", "name", "primaryAddress"}));
  EXPECT_EQ(edited["name"], "PT Baru");
  EXPECT_EQ(edited["primaryAddress"], "Jl. Lain 2");

  Outcome table = staff.nolt({"clients", "list"});
  EXPECT_TRUE(table.out.starts_with("CODE  ID  NAME")) << table.out;

  Outcome asStaff = staff.nolt({"clients", "add", "--code", "34", "--name", "X", "--address", "Y"});
  EXPECT_EQ(asStaff.status, 3) << asStaff.err;
  // Client 2 exists but the server will not let it go; 999, below, does not exist. The two cases
  // must not share a status.
  Outcome busy = admin.nolt({"clients", "rm", "2", "--yes"});
  EXPECT_EQ(busy.status, 1) << busy.err;
  EXPECT_NE(busy.err.find("cannot be removed"), std::string::npos);
  Outcome missing = admin.nolt({"clients", "rm", "999", "--yes"});
  EXPECT_EQ(missing.status, 4) << missing.err;

  Outcome removed = admin.nolt({"clients", "rm", std::to_string(id), "--yes"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed client " + std::to_string(id) + ".\n");
}

// The company record, the theme colours and the logo: what a change touches, what it leaves alone,
// and what the user is told about it.
TEST_F(Admin, CompanyRecordThemesAndLogo) {
  // The currency is given in lower case and stored in capitals.
  ordered_json set = jsonOf(admin, {"company", "set", "--currency", "usd", "--phone", "021-1"});
  EXPECT_EQ(set["Currency"], "USD");
  EXPECT_EQ(set["Phone"], "021-1");
  EXPECT_EQ(jsonKeys(set).front(), "LegalName");

  // Taken before the theme changes, to show that --portal with --deep alters one colour: the other
  // theme's deep colour and the portal's ink stay as they were.
  const ordered_json before = jsonOf(admin, {"company", "show"});
  ordered_json themed = jsonOf(admin, {"company", "theme", "set", "--deep", "#244F39", "--portal"});
  EXPECT_EQ(themed["ThemePDeep"], "#244F39");
  EXPECT_EQ(themed["ThemeQDeep"], before["ThemeQDeep"]);
  // Read with a default on both sides, so a colour that is unset and left out of the output still
  // compares equal.
  EXPECT_EQ(themed.value("ThemePInk", ""), before.value("ThemePInk", ""));

  Outcome shown = staff.nolt({"company", "show"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("\nCurrency:      USD\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\nPortal theme:  deep #244F39\n"), std::string::npos) << shown.out;
  // The remark goes to standard error, so standard output holds just the record.
  EXPECT_EQ(shown.err, "Only the name and address print on a quotation.\n");
  EXPECT_EQ(staff.nolt({"company", "set", "--name", "X"}).status, 3);

  // The length 8 is given for the signature, and 3000 filler bytes follow. The file has 3008
  // bytes, which is reported as 2KB because the division by 1024 drops the rest. The capital
  // extension is accepted too.
  write(admin, "logo.PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'p'));
  Outcome up = admin.nolt({"company", "logo", "set", "logo.PNG"});
  ASSERT_EQ(up.status, 0) << up.err;
  EXPECT_EQ(up.out, "Uploaded logo.PNG (2KB).\n");
  EXPECT_EQ(jsonOf(admin, {"company", "logo", "get", "--out", "back.png"})["mime"], "image/png");
  EXPECT_EQ(testing::readFileOrEmpty(admin.home() / "back.png").size(), 3008u);

  // The document draws a logo into a square: a PNG of other proportions is taken, with a word.
  write(admin, "wide.png",
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\x80\0\0\0\xc8", 24) +
            std::string(100, 'p'));
  // The header written above holds width 0x0280, which is 640, and height 0xc8, which is 200. Its
  // length of 24 is passed explicitly because the zero bytes would otherwise end the string. The
  // upload still succeeds; the remark is a warning.
  Outcome wide = admin.nolt({"company", "logo", "set", "wide.png"});
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_EQ(wide.err,
            "nolt: the logo is 640 x 200 pixels; documents draw it into a square, so it will look "
            "stretched\n");
  // A small one prints blurred in the letterhead's 64.5 pt square, also with a word.
  write(admin, "tiny.png",
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24) +
            std::string(100, 'p'));
  // At 16 x 16 the picture is square, so the warning about stretching stays away and the one about
  // size appears alone. 64.5 pt divided by 72 is 0.896, printed as 0.9 in.
  Outcome tiny = admin.nolt({"company", "logo", "set", "tiny.png"});
  ASSERT_EQ(tiny.status, 0) << tiny.err;
  EXPECT_EQ(tiny.err,
            "nolt: the logo is 16 x 16 pixels; documents print it 64.5 pt (0.9 in) wide, so it "
            "will look blurred in print: use one of at least 128 pixels on its shorter side\n");

  // 600000 / 1024 is 585.9, shown as 585KB. The content is no PNG either, but the size is what
  // gets reported.
  write(admin, "big.png", std::string(600000, 'p'));
  Outcome big = admin.nolt({"company", "logo", "set", "big.png"});
  EXPECT_EQ(big.status, 1);
  EXPECT_EQ(big.err, "nolt: big.png is 585KB, over the 512KB limit\n");

  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  write(admin, "mark.svg", svg);
  ASSERT_EQ(admin.nolt({"company", "logo", "set", "mark.svg"}).status, 0);
  // Without --out the program picks the name itself, with an extension that fits the stored image
  // type.
  Outcome got = staff.nolt({"company", "logo", "get"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Wrote company-logo.svg (" + std::to_string(svg.size()) + " bytes).\n");
  EXPECT_EQ(testing::readFileOrEmpty(staff.home() / "company-logo.svg"), svg);
  // The name the program chose never replaces a file; --out does, as asked.
  write(staff, "company-logo.svg", "mine");
  // This refusal has status 1: the command line was right, but the file in the way was not the
  // program's to replace.
  Outcome again = staff.nolt({"company", "logo", "get"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "nolt: company-logo.svg already exists; choose where to write the logo with --out\n");
  EXPECT_EQ(testing::readFileOrEmpty(staff.home() / "company-logo.svg"), "mine");
  ASSERT_EQ(staff.nolt({"company", "logo", "get", "--out", "company-logo.svg"}).status, 0);
  EXPECT_EQ(testing::readFileOrEmpty(staff.home() / "company-logo.svg"), svg);

  // Once cleared, get reports that there is no upload and fails; it does not hand out the built-in
  // artwork as if it were the company's.
  Outcome cleared = admin.nolt({"company", "logo", "clear", "--yes"});
  ASSERT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "Cleared.\n");
  Outcome none = staff.nolt({"company", "logo", "get"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "nolt: no logo has been uploaded; the built-in artwork is used\n");
}

// A saved draft keeps the user's own text, down to spacing, on its way to the server. How it is
// shown afterwards depends on the command and on --json.
TEST_F(Admin, DraftsKeepTheFileAsWritten) {
  // Spacing and number forms a re-encoder would change, then text after the object.
  const std::string file =
      "{ \"customerCode\" : 2,\n  \"subject\": \"Pompa  air\", \"items\": [ {\"description\": "
      "\"Pump\", \"uom\": \"Unit\", \"qty\": 2, \"unitCost\": 1000, \"details\": [] } ] }";
  // The note after the object is accepted on input but is not part of the draft. The label comes
  // from the subject and keeps its two spaces.
  Outcome saved = staff.nolt({"drafts", "save", "--input", "-", "--json"}, file + "\n# notes\n");
  ASSERT_EQ(saved.status, 0) << saved.err;
  ordered_json s = ordered_json::parse(saved.out);
  EXPECT_EQ(jsonKeys(s), (std::vector<std::string>{"id", "label", "updatedAt"}));
  EXPECT_EQ(s["label"], "Pompa  air");
  const int64_t id = s["id"];

  // Asked directly over HTTP, since the program's own output would not show the stored bytes.
  httplib::Client http("127.0.0.1", server.port());
  auto raw =
      http.Get("/v1/drafts/" + std::to_string(id), {{"Authorization", "Bearer " + tokenOf(staff)}});
  ASSERT_TRUE(raw);
  // The brace straight after the file's text shows both that nothing was re-encoded and that the
  // trailing note was dropped.
  EXPECT_NE(raw->body.find("\"payload\":" + file + "}"), std::string::npos) << raw->body;

  Outcome shown = staff.nolt({"drafts", "show", std::to_string(id)});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Compared as parsed values, so spacing may differ here, but ordered_json also compares the
  // order of the keys.
  EXPECT_EQ(ordered_json::parse(shown.out), ordered_json::parse(file));
  // With --json the draft is a map: its keys come sorted at every level, not as the server sent
  // them.
  ordered_json asJson =
      ordered_json::parse(staff.nolt({"drafts", "show", std::to_string(id), "--json"}).out);
  // This needs ordered_json: a plain json object sorts its keys while parsing, and the check would
  // then pass whatever the program printed.
  EXPECT_TRUE(std::ranges::is_sorted(jsonKeys(asJson))) << asJson.dump();
  EXPECT_EQ(jsonKeys(asJson["payload"]),
            (std::vector<std::string>{"customerCode", "items", "subject"}));
  EXPECT_EQ(jsonKeys(asJson["payload"]["items"][0]),
            (std::vector<std::string>{"description", "details", "qty", "unitCost", "uom"}));

  // Two drafts without a subject. In the list one takes its client's name, which then stands in
  // both the name and the client column, and the other is shown as (untitled).
  ASSERT_EQ(staff.nolt({"drafts", "save", "--input", "-"}, inputFile(2, "")).status, 0);
  ASSERT_EQ(staff.nolt({"drafts", "save", "--input", "-"}, inputFile(98, "")).status, 0);
  Outcome list = staff.nolt({"drafts", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_TRUE(list.out.starts_with("ID  NAME ")) << list.out;
  EXPECT_NE(list.out.find("(untitled)"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("PT Sinar Medika Utama  PT Sinar Medika Utama"), std::string::npos)
      << list.out;
  // Drafts belong to the account that saved them. The admin's list is empty, and asking for the
  // staff draft by id gives 4, not found, and not 3, forbidden.
  EXPECT_EQ(jsonOf(admin, {"drafts", "list"})["count"], 0);
  EXPECT_EQ(admin.nolt({"drafts", "show", std::to_string(id)}).status, 4);

  Outcome removed = staff.nolt({"drafts", "rm", std::to_string(id), "--yes"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Deleted draft " + std::to_string(id) + ".\n");
  // Three drafts were saved and one was deleted.
  EXPECT_EQ(jsonOf(staff, {"drafts", "list"})["count"], 2);
}

// An account from invitation to deletion. The invite token is shown to the admin, who passes it
// on, so much of the test is about where and how it is printed.
TEST_F(Admin, StaffAccounts) {
  Outcome added = admin.nolt({"users", "add", "--email", "rina@example.test", "--name", "Rina"});
  ASSERT_EQ(added.status, 0) << added.err;
  const std::string lead = "\n\nInvite token (give it to them; it expires):\n  ";
  const std::size_t at = added.out.find(lead);
  ASSERT_NE(at, std::string::npos) << added.out;
  // The token runs from the end of the lead to the next line break. With the lead found at 60 and
  // 48 characters long, it starts at 108; a line break at 140 would make it 32 characters.
  const std::string token =
      added.out.substr(at + lead.size(), added.out.find('\n', at + lead.size()) - at - lead.size());
  ASSERT_FALSE(token.empty());
  EXPECT_TRUE(added.out.starts_with("Created:       rina@example.test (staff, id ")) << added.out;
  // The command to pass on must hold the same token as the line above it, so that it can be copied
  // as it is.
  EXPECT_NE(added.out.find("\nThey accept it with:\n  nolt redeem " + token + "\n"),
            std::string::npos);

  ordered_json users = jsonOf(admin, {"users", "list"});
  // The later commands take an id, which is found here by the address.
  int64_t id = 0;
  for (const auto& u : users["users"]) {
    if (u["email"] == "rina@example.test") id = u["id"];
  }
  ASSERT_GT(id, 0);
  const std::string ids = std::to_string(id);
  Outcome table = admin.nolt({"users", "list"});
  // The account is active from the start, although its invitation is still open and it has never
  // been used.
  EXPECT_NE(table.out.find("active, invite pending  never"), std::string::npos) << table.out;

  ordered_json made = jsonOf(
      admin, {"users", "add", "--email", "joko@example.test", "--name", "Joko", "--role", "admin"});
  EXPECT_EQ(jsonKeys(made),
            (std::vector<std::string>{"displayName", "email", "id", "inviteToken", "role"}));
  EXPECT_FALSE(made["inviteToken"].get<std::string>().empty());

  EXPECT_EQ(admin.nolt({"users", "role", ids, "admin"}).out, "User " + ids + " is now admin.\n");
  EXPECT_EQ(admin.nolt({"users", "active", ids, "--disable"}).out,
            "User " + ids + " is disabled.\n");
  Outcome email = admin.nolt({"users", "email", ids, "--email", "rina.s@example.test"});
  // Both addresses are named, the old one first, so a slip in the id is easy to notice.
  EXPECT_EQ(email.out, "rina@example.test is now rina.s@example.test.\n");
  EXPECT_TRUE(email.err.starts_with("This is the admin path")) << email.err;

  // The token is the result, so --quiet still prints it.
  Outcome reset = admin.nolt({"users", "reset", ids, "--quiet"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.err, "");
  // The new token is as long as the first, and the extra 1 is its line break, so nothing else was
  // printed. The next check shows that it is a different token.
  EXPECT_EQ(reset.out.size(), token.size() + 1) << reset.out;
  EXPECT_NE(reset.out, token + "\n");

  EXPECT_EQ(staff.nolt({"users", "list"}).status, 3);
  EXPECT_EQ(admin.nolt({"users", "role", "999", "staff"}).status, 4);
  Outcome removed = admin.nolt({"users", "rm", ids, "--yes"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Deleted user " + ids + ".\n");
  // Deleting the account a second time finds nothing, which confirms that the first time worked.
  EXPECT_EQ(admin.nolt({"users", "rm", ids, "--yes"}).status, 4);
}

// Wherever a command takes a user id it takes the account's e-mail address too, in any letter
// case, and says what it did by the id, as it always has.
TEST_F(Admin, AccountsAreNamedByAddressAsByID) {
  ordered_json made =
      jsonOf(admin, {"users", "add", "--email", "sari@example.test", "--name", "Sari"});
  const std::string ids = std::to_string(made["id"].get<int64_t>());
  // The rows run in order on one account and build on each other: the fourth changes the address
  // and the fifth deletes the account under the new one. The reset row has no expected text,
  // because its token cannot be known beforehand.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"users", "role", "Sari@Example.test", "admin"}, "User " + ids + " is now admin.\n"},
      {{"users", "active", "sari@example.test", "--disable"}, "User " + ids + " is disabled.\n"},
      {{"users", "reset", "sari@example.test", "--json"}, ""},
      {{"users", "email", "sari@example.test", "--email", "sari.w@example.test"},
       "sari@example.test is now sari.w@example.test.\n"},
      {{"users", "rm", "sari.w@example.test", "--yes"}, "Deleted user " + ids + ".\n"},
  };
  for (const auto& c : cases) {
    Outcome o = admin.nolt(c.args);
    ASSERT_EQ(o.status, 0) << c.args[1] << ": " << o.err;
    if (c.args.back() == "--json") {
      // The token is new on each run, so the reset is checked by the id it reports.
      EXPECT_EQ(json::parse(o.out)["id"], made["id"]) << o.out;
    } else {
      EXPECT_EQ(o.out, c.out) << c.args[1];
    }
  }
  // The account is gone, and an address nobody has is not found.
  Outcome gone = admin.nolt({"users", "reset", "sari.w@example.test"});
  EXPECT_EQ(gone.status, 4);
  EXPECT_EQ(gone.err,
            "nolt: no account has the address \"sari.w@example.test\"; 'nolt users list' shows "
            "them\n");
  // The command line is checked before the address is looked up: signed out, a wrong role or a
  // missing flag is still a usage error, and a refused confirmation asks nothing of the server.
  Machine nobody;
  // Each of these would need a session to look the address up, so status 2 shows that the command
  // line was judged first.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"users", "role", "a@b.test", "root"},
        {"users", "email", "a@b.test"},
        {"users", "active", "a@b.test"},
        {"users", "rm", "a@b.test"}}) {
    EXPECT_EQ(nobody.nolt(args).status, 2) << args[1];
  }
}

// Staff ask for a new address and for deletion of the account; the admin approves the first and
// rejects the second. Each queue is read before and after, in both output forms.
TEST_F(Admin, RequestQueues) {
  // This files a request and does not change the address yet; the change shows in whoami after the
  // approval below.
  ASSERT_EQ(staff.nolt({"profile", "set", "--email", "budi@example.test"}).status, 0);
  ASSERT_EQ(staff.nolt({"account", "delete-request", "--yes"}).status, 0);

  ordered_json emails = jsonOf(admin, {"requests", "emails", "list"});
  ASSERT_EQ(emails["count"], 1);
  EXPECT_EQ(jsonKeys(emails["requests"][0]),
            (std::vector<std::string>{"id", "userId", "email", "displayName", "status",
                                      "proposedEmail", "requestedAt"}));
  const std::string emailId = std::to_string(emails["requests"][0]["id"].get<int64_t>());

  // The question names both addresses, the new one first.
  Outcome ask = admin.nolt({"requests", "emails", "approve", emailId});
  EXPECT_EQ(ask.status, 2);
  EXPECT_TRUE(ask.err.starts_with(
      "nolt: Move the account to budi@example.test (now staff@example.test)? (pass --yes"))
      << ask.err;
  Outcome approved = admin.nolt({"requests", "emails", "approve", emailId, "--yes"});
  ASSERT_EQ(approved.status, 0) << approved.err;
  EXPECT_EQ(approved.out, "Request " + emailId + ": approved.\n");
  // The staff machine has not signed in again: its session goes on working under the new address.
  EXPECT_EQ(jsonOf(staff, {"whoami"})["email"], "budi@example.test");

  Outcome list = admin.nolt({"requests", "deletions", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // The deletion request was made before the address changed, yet it is listed under the new one.
  // The column widths are part of the comparison.
  EXPECT_TRUE(
      list.out.starts_with("ID  ACCOUNT            DETAIL        STATUS   REQUESTED\n1   "
                           "budi@example.test  Budi Santoso  pending  "))
      << list.out;
  EXPECT_NE(list.err.find("Approving deletes the account for good"), std::string::npos);
  ordered_json rejected = jsonOf(admin, {"requests", "deletions", "reject", "1"});
  // ordered_json compares keys in order, so this also fixes the order decision, id, status.
  EXPECT_EQ(rejected, (ordered_json{{"decision", "reject"}, {"id", 1}, {"status", "rejected"}}));
  EXPECT_EQ(admin.nolt({"requests", "deletions", "list"}).out, "Nothing waiting.\n");
  // The request exists but is already decided, so this is a plain failure with status 1 and not
  // the 4 of an unknown id.
  EXPECT_EQ(admin.nolt({"requests", "deletions", "reject", "1"}).status, 1);
  EXPECT_EQ(staff.nolt({"requests", "emails", "list"}).status, 3);
}

// The version, the update check and the change log, most of it on new machines that have not
// signed in: --api is enough to reach the server.
TEST_F(Admin, ReleaseInformation) {
  Outcome version = staff.nolt({"version"});
  // The version is written out here and in the checks below, so they must change together with the
  // program's own.
  EXPECT_EQ(version.out, "v0.20.0 (pdfengine)\n");
  Outcome check = Machine().nolt({"updates", "check", "--api", server.url()});
  ASSERT_EQ(check.status, 0) << check.err;
  EXPECT_TRUE(check.out.starts_with("This build:    v0.20.0\nLatest:        v0.20.0\n"))
      << check.out;
  EXPECT_TRUE(check.out.ends_with("\nUp to date.\n"));

  // A second server that announces a later release, since the default one reports the version this
  // build has.
  DevServer newer(std::vector<std::string>{"--release", "v0.21.0"});
  ASSERT_TRUE(newer.ok());
  ordered_json v =
      ordered_json::parse(Machine().nolt({"updates", "check", "--json", "--api", newer.url()}).out);
  EXPECT_EQ(jsonKeys(v), (std::vector<std::string>{"current", "downloads", "latest", "minSupported",
                                                   "notesUrl", "upToDate"}));
  EXPECT_EQ(v["upToDate"], false);
  EXPECT_TRUE(Machine()
                  .nolt({"updates", "check", "--api", newer.url()})
                  .out.ends_with("\nAn update is available.\n"));

  // The text starts with the latest release, the newest entry being first.
  Outcome log = Machine().nolt({"changelog", "--api", server.url()});
  ASSERT_EQ(log.status, 0) << log.err;
  EXPECT_TRUE(log.out.starts_with("v0.20.0\n")) << log.out;
}

// The settings saved on one machine, from a new home with nothing in it to a default server and a
// saved output mode.
TEST_F(Admin, LocalSettings) {
  Machine m;
  Outcome empty = m.nolt({"config", "show"});
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.out.find("Not signed in.\n"), std::string::npos);

  Outcome set = m.nolt({"config", "set", "--default-api", server.url()});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "Saved to " + (m.home() / "config" / "nolt" / "config.json").string() + "\n");
  ordered_json shown = jsonOf(m, {"config", "show"});
  // The first is the address in use, the second the one saved in the file. They agree here because
  // the saved one is what takes effect.
  EXPECT_EQ(shown["api"], server.url());
  EXPECT_EQ(shown["configApi"], server.url());
  EXPECT_EQ(shown["hasSession"], false);

  ASSERT_EQ(m.nolt({"config", "set", "--json-output"}).status, 0);
  // The saved output mode is now on, so plain output is JSON.
  ordered_json cleared = ordered_json::parse(m.nolt({"config", "clear"}).out);
  EXPECT_EQ(cleared, (ordered_json{{"api", ""}}));
  // This is still parsed as JSON without the flag: clear drops the saved address but leaves the
  // output mode on.
  EXPECT_EQ(ordered_json::parse(m.nolt({"config", "show"}).out)["configApi"], "");

  // The session is reported from the staff machine, which was signed in by the fixture.
  ordered_json signedIn = jsonOf(staff, {"config", "show"});
  EXPECT_EQ(signedIn["hasSession"], true);
  EXPECT_EQ(signedIn["sessionEmail"], "staff@example.test");
}

// The checks on a restore come in steps, and each file below gets one step further than the last
// before it is stopped, except the empty one, which stops early.
TEST_F(Admin, BackupOnTheInMemoryServer) {
  Outcome none = admin.nolt({"backup", "download"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "nolt: the server has no backups yet\n");
  EXPECT_EQ(staff.nolt({"backup", "download"}).status, 3);

  // Valid SQL, but without the PGDMP start, so it is refused for its format even with --yes.
  write(admin, "dump.sql", "CREATE TABLE x ();\n");
  Outcome sql = admin.nolt({"backup", "restore", "--file", "dump.sql", "--yes"});
  EXPECT_EQ(sql.status, 1);
  EXPECT_EQ(sql.err,
            "nolt: dump.sql is not a Postgres custom-format dump (it should start with PGDMP); a "
            "plain .sql file will not restore\n");
  // 5 bytes of PGDMP and 2043 of filler make 2048, reported as 2.0 KB. The start is right, so this
  // file reaches the size check.
  write(admin, "small.dump", "PGDMP" + std::string(2043, 'x'));
  Outcome small = admin.nolt({"backup", "restore", "--file", "small.dump", "--yes"});
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(small.err,
            "nolt: small.dump is only 2.0 KB, too small to be a real backup; pass --force if you "
            "are sure\n");
  // --force lifts the size check and nothing more: the restore still wants --yes, and the message
  // names the server that would be overwritten.
  Outcome unconfirmed = admin.nolt({"backup", "restore", "--file", "small.dump", "--force"});
  EXPECT_EQ(unconfirmed.status, 2);
  EXPECT_TRUE(unconfirmed.err.starts_with("nolt: restoring replaces everything on " + server.url() +
                                          " with small.dump; re-run with --yes"))
      << unconfirmed.err;
  // There is no --yes here, and the answer is still about the empty file: it is checked before the
  // confirmation.
  write(admin, "empty.dump", "");
  EXPECT_EQ(admin.nolt({"backup", "restore", "--file", "empty.dump"}).err,
            "nolt: empty.dump is empty\n");
  // A server without a database refuses rather than pretending to restore.
  Outcome refused = admin.nolt({"backup", "restore", "--file", "small.dump", "--force", "--yes"});
  // Status 6 sets a refusal by this server apart from the local ones above, which give 1 or 2.
  EXPECT_EQ(refused.status, 6) << refused.err;
}

// The bash script is run for real, with the variables the shell would set, so the test sees the
// words a user would be offered.
TEST_F(Admin, CompletionScriptCompletesFromTheTree) {
  Outcome script = staff.nolt({"completion", "bash"});
  ASSERT_EQ(script.status, 0) << script.err;
  const std::string path = write(staff, "nolt.bash", script.out);
  // With -n bash reads the script and reports syntax errors without running it.
  Outcome syntax = runProgram("/bin/bash", {"-n", path}, {});
  EXPECT_EQ(syntax.status, 0) << syntax.err;

  // Stands in for a press of the Tab key: it loads the script, sets the words and the index of the
  // one being completed, calls the function and prints the candidates one to a line. The index
  // counts from 0 with nolt itself, so "ex" in the first case is 2.
  const auto complete = [&](const std::string& words, int cword) {
    const std::string drive = "source " + path + "; COMP_WORDS=(" + words +
                              "); COMP_CWORD=" + std::to_string(cword) +
                              "; _nolt; printf '%s\\n' \"${COMPREPLY[@]}\"";
    return runProgram("/bin/bash", {"-c", drive}, {}, "", true, staff.home()).out;
  };
  EXPECT_EQ(complete("nolt quotations ex", 2), "export\n");
  // The option and its value take places 1 and 2, and must be skipped to find the command "company
  // logo". The quoted empty word at 5 is the one to complete, so every subcommand is offered, in
  // the order of the tree.
  EXPECT_EQ(complete("nolt --api x company logo ''", 5), "set\nget\nclear\n");
  EXPECT_EQ(complete("nolt company set --curr", 3), "--currency\n");
  // Here the word follows --currency, so the option's values are offered and not more options.
  EXPECT_EQ(complete("nolt company set --currency US", 4), "USD\n");
  // After help the words name a command, so its subcommands are offered as if help were not there.
  EXPECT_NE(complete("nolt help requests ''", 3).find("deletions\nemails\n"), std::string::npos);

  // These two scripts are not run, so the test does not need the shells installed; it looks for
  // one known command in each.
  for (const char* shell : {"zsh", "fish"}) {
    Outcome other = staff.nolt({"completion", shell});
    EXPECT_EQ(other.status, 0);
    EXPECT_NE(other.out.find("export"), std::string::npos);
  }
  // Run without arguments, the program lists its commands, and completion must be among them.
  EXPECT_NE(staff.nolt({}).out.find("\n  completion "), std::string::npos);
}

}  // namespace
}  // namespace nolt::e2e
