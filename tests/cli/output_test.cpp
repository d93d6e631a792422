#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "api/records.h"
#include "cli/answerfields.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/display.h"
#include "cli/userfiles.h"
#include "testing.h"

namespace nolt::cli {
namespace {

class Output : public ::testing::Test {
 protected:
  // Declared before the app, which writes to these streams for as long as it lives; members are
  // built in this order and destroyed in reverse.
  std::ostringstream out, err;
  app a{out, err, 0};
};

// Label and colon are padded to 14 characters and one space follows, so values start at column 15:
// "Role:" is 5 characters and gets 10 spaces. "Quotation theme:" is already 16, so it gets the
// single space and pushes its value to the right.
TEST_F(Output, FieldPadsLabelAndColonToFourteen) {
  a.field("Role", "admin");
  a.field("Signed in as", "x");
  a.field("Quotation theme", "v");
  EXPECT_EQ(out.str(), "Role:          admin\nSigned in as:  x\nQuotation theme: v\n");
}

// Widths are counted in code points, not bytes: "Café Ñusa" is 9 code points but 11 bytes, so the
// NAME column takes 9 plus a gap of 2. The last column gets no padding, yet an empty last cell
// still leaves the padding of the column before it.
TEST_F(Output, TableAlignsByCodePoints) {
  a.table({"ID", "NAME", "TOTAL"},
          {{"1", "Café Ñusa", "Rp 5.000"}, {"12", "PT B", ""}, {"3", "", "x"}});
  EXPECT_EQ(out.str(),
            "ID  NAME       TOTAL\n"
            "1   Café Ñusa  Rp 5.000\n"
            "12  PT B       \n"
            "3              x\n");
}

TEST_F(Output, JsonModeWritesOnlyTheDocument) {
  // With both switches on, ordinary lines, fields, tables and notes disappear, but a warning still
  // reaches the error stream.
  a.asJSON = true;
  a.quiet = true;
  a.line("hidden {}", 1);
  a.field("Hidden", "x");
  a.blank();
  a.table({"A"}, {{"b"}});
  a.note("note hidden by quiet");
  a.warn("always {}", "shown");
  // A plain json object sorts its keys, so "a" comes out before "z"; the ordered_json below keeps
  // insertion order, and emitJSON must preserve that difference.
  nlohmann::json v = {{"z", 1}, {"a", "<b>&"}};
  ASSERT_OK(a.emitJSON(v));
  nlohmann::ordered_json o = {{"z", 1}, {"a", nlohmann::json::array()}};
  ASSERT_OK(a.emitJSON(o));
  EXPECT_EQ(out.str(),
            "{\n  \"a\": \"<b>&\",\n  \"z\": 1\n}\n"
            "{\n  \"z\": 1,\n  \"a\": []\n}\n");
  EXPECT_EQ(err.str(), "nolt: always shown\n");
}

// Notes go to the error stream, so they can accompany JSON without making standard output
// unparsable.
TEST_F(Output, NotesShowInJsonModeButNotWhenQuiet) {
  a.asJSON = true;
  a.note("n1");
  a.quiet = true;
  a.note("n2");
  EXPECT_EQ(err.str(), "n1\n");
  ASSERT_OK(a.emitJSON(nlohmann::json::object()));
  EXPECT_EQ(out.str(), "{}\n");
}

// Text from the server, a file or the user is shown with its control characters, invalid bytes
// and bidirectional controls escaped by every human operation, terminal or not, while the
// program's own line breaks stay; --json keeps every byte, and writeAll too unless its bytes
// reach a terminal.
TEST_F(Output, HumanOutputShowsOutsideTextEscaped) {
  // Mixes terminal escape sequences, a bell, CR LF, a tab, a byte that is invalid in UTF-8, and
  // the direction controls U+202E and U+2066.
  const std::string evil = "Dewi\x1b]0;owned\x07\x1b[2J\r\nFAKE\t\xff\xe2\x80\xae\xe2\x81\xa6";
  const std::string shown = "Dewi\\x1b]0;owned\\x07\\x1b[2J\\r\\nFAKE\\t\\xff\\u202e\\u2066";
  a.field("Name", evil);
  // The line break in the format string survives while the one inside the argument becomes a
  // visible \n. Numbers keep their format specifications: 7 prints as "  7" and 5 as "05".
  a.line("Hello {}\nand {} ({:>3}, {:02})", evil, std::string_view(evil), 7, 5);
  a.table({"NAME", "X"}, {{evil, "1"}});
  a.warn("{}", evil);
  a.note("{}: {}", Error(evil), evil.c_str());
  // Wrapping an argument in multiline lets its line feeds and tabs through, but ESC and carriage
  // return are still escaped.
  a.line("{}", multiline("two\nlines\tkept \x1b[2J\r"));
  // The column is as wide as the escaped text, not the raw one. NAME takes 4 characters, so size -
  // 2 spaces bring the header to that width plus the gap of 2.
  EXPECT_EQ(out.str(), "Name:          " + shown + "\nHello " + shown + "\nand " + shown +
                           " (  7, 05)\nNAME" + std::string(shown.size() - 2, ' ') + "X\n" + shown +
                           "  1\ntwo\nlines\tkept \\x1b[2J\\r\n");
  EXPECT_EQ(err.str(), "nolt: " + shown + "\n" + shown + ": " + shown + "\n");

  out.str("");
  ASSERT_OK(a.writeAll(evil));
  // The first writeAll passed the bytes unchanged. For a terminal the second escapes them but
  // keeps line feeds and tabs, so multi-line text stays readable.
  a.outIsTerminal = true;
  ASSERT_OK(a.writeAll(evil));
  EXPECT_EQ(out.str(), evil + "Dewi\\x1b]0;owned\\x07\\x1b[2J\\r\nFAKE\t\\xff\\u202e\\u2066");

  // JSON keeps every character (a byte that is not UTF-8 cannot be JSON and is replaced there).
  out.str("");
  a.asJSON = true;
  std::string valid = evil;
  // Dropping the one invalid byte leaves valid UTF-8, which must survive the round trip through
  // JSON exactly.
  valid.erase(valid.find('\xff'), 1);
  ASSERT_OK(a.emitJSON(nlohmann::json{{"name", valid}}));
  EXPECT_EQ(nlohmann::json::parse(out.str())["name"], valid);
}

// On a terminal the JSON document is read by a person as well: every character the human output
// escapes is written as a \u escape (in keys and values alike), and the document still reads back
// to the very same value. Piped, its bytes stay as they are.
TEST_F(Output, JsonOnATerminalEscapesWhatHumanOutputEscapes) {
  const std::string evil =
      "Dewi\x1b]0;t\x07\r\nFAKE\t\x7f \xc2\x9b"
      "2J \xc2\x85 \xe2\x80\xa8 \xe2\x80\xa9 \xe2\x80\xae \xe2\x81\xa6 \xe2\x81\xa9 €";
  const nlohmann::ordered_json doc = {{"name", evil}, {evil, {1, evil}}};
  a.asJSON = true;
  a.outIsTerminal = true;
  ASSERT_OK(a.emitJSON(doc));
  const std::string shown = out.str();
  EXPECT_EQ(nlohmann::ordered_json::parse(shown), doc);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    const std::string_view rest = std::string_view(shown).substr(i);
    EXPECT_TRUE(c >= 0x20 || c == '\n') << "control byte at " << i;
    EXPECT_NE(c, 0x7f) << "DEL at " << i;
    EXPECT_FALSE(c == 0xc2 && rest.size() > 1 && static_cast<unsigned char>(rest[1]) < 0xa0)
        << "C1 control at " << i;
    for (std::string_view hidden :
         {"\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa9"}) {
      EXPECT_FALSE(rest.starts_with(hidden)) << "separator or direction control at " << i;
    }
  }
  for (std::string_view escape : {"\\u001b", "\\u007f", "\\u009b", "\\u0085", "\\u2028", "\\u2029",
                                  "\\u202e", "\\u2066", "\\u2069"}) {
    EXPECT_NE(shown.find(escape), std::string::npos) << escape;
  }
  EXPECT_NE(shown.find("€"), std::string::npos) << "a plain character is escaped";

  out.str("");
  a.outIsTerminal = false;
  ASSERT_OK(a.emitJSON(doc));
  EXPECT_EQ(out.str(), doc.dump(2, ' ', false) + "\n");
}

// The final error print takes the same form, whatever the error carries.
TEST_F(Output, FailShowsTheMessageEscaped) {
  // The returned 1 is checked along with the text. The line break inside the message is escaped,
  // so FAKE cannot start a line of its own.
  EXPECT_EQ(fail(a, wrap(Error("bad \x1b[2J\r\nFAKE"), "context")), 1);
  EXPECT_EQ(err.str(), "nolt: context: bad \\x1b[2J\\r\\nFAKE\n");
}

// Null and missing fields both read as no value, without an error. The largest accepted number is
// INT64_MAX; "big" is one more and is refused like a fraction or a string, with the field's name
// in the message.
TEST(Helpers, WholeField) {
  nlohmann::json v = nlohmann::json::parse(
      R"({"n":7,"u":9223372036854775807,"f":1.5,"e":1e300,"big":9223372036854775808,"s":"7",
          "z":null})");
  EXPECT_EQ(wholeField(v, "n").value(), 7);
  EXPECT_EQ(wholeField(v, "u").value(), INT64_MAX);
  EXPECT_EQ(wholeField(v, "z").value(), std::nullopt);
  EXPECT_EQ(wholeField(v, "missing").value(), std::nullopt);
  for (const char* bad : {"f", "e", "big", "s"}) {
    auto n = wholeField(v, bad);
    ASSERT_FALSE(n.has_value()) << bad;
    EXPECT_TRUE(n.error().message().starts_with("read server response: \"" + std::string(bad) +
                                                "\" must be a whole number, got "));
  }
}

// The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it stays in KB, and its
// 1023.999 rounds up to "1024.0 KB". Plain bytes print without a decimal.
TEST(Helpers, HumanBytes) {
  const struct {
    int64_t in;
    std::string want;
  } cases[] = {{0, "0 B"},
               {512, "512 B"},
               {1023, "1023 B"},
               {1024, "1.0 KB"},
               {1536, "1.5 KB"},
               {1048575, "1024.0 KB"},
               {1048576, "1.0 MB"},
               {12582912, "12.0 MB"},
               {1073741824, "1.0 GB"},
               {1099511627776, "1.0 TB"}};
  for (const auto& c : cases)
    EXPECT_EQ(humanBytes(c.in), c.want);
}

// Runs of white space shrink to one space and the ends are trimmed. The limit counts characters
// including the ellipsis, so 45 characters at limit 40 keep 39, and four two-byte letters at limit
// 3 keep two.
TEST(Helpers, Truncate) {
  const std::string forty(40, 'x');
  const std::string fortyFive = std::string(39, 'y') + "zzzzzz";
  EXPECT_EQ(truncate("a  b\tc", 40), "a b c");
  EXPECT_EQ(truncate("  lead and trail \n", 40), "lead and trail");
  EXPECT_EQ(truncate(forty, 40), forty);
  EXPECT_EQ(truncate(fortyFive, 40), std::string(39, 'y') + "…");
  EXPECT_EQ(truncate("éééé", 3), "éé…");
  EXPECT_EQ(truncate("abc", 1), "…");
}

// Case folding reaches beyond ASCII, and an empty search text matches anything. stringField prints
// whole numbers in decimal but gives an empty string for fractions, booleans, null and missing
// fields, so 2.6 is not rounded to 3.
TEST(Helpers, ContainsFoldAndStringField) {
  EXPECT_TRUE(containsFold("PT Sinar Jaya", "sinar"));
  EXPECT_TRUE(containsFold("ÉCOLE", "école"));
  EXPECT_TRUE(containsFold("anything", ""));
  EXPECT_FALSE(containsFold("PT A", "b"));
  nlohmann::json v = {{"s", "x"},  {"n", 2},       {"f", 2.6},
                      {"b", true}, {"z", nullptr}, {"huge", 1e300}};
  EXPECT_EQ(stringField(v, "s"), "x");
  EXPECT_EQ(stringField(v, "n"), "2");
  EXPECT_EQ(stringField(v, "f"), "");
  EXPECT_EQ(stringField(v, "huge"), "");
  EXPECT_EQ(stringField(v, "b"), "");
  EXPECT_EQ(stringField(v, "z"), "");
  EXPECT_EQ(stringField(v, "missing"), "");
}

// A record read for showing takes each field as stringField and wholeField would, so the signed-in
// user reads the same whichever way a command asks.
TEST(Helpers, ReadShownRecord) {
  auto me = readShown<api::SessionUser>(nlohmann::json::parse(
      R"({"id":7,"email":"dewi@example.test","displayName":12,"role":true,"extra":[1]})"));
  ASSERT_OK(me);
  EXPECT_EQ(me->ID, 7);
  EXPECT_EQ(me->Email, "dewi@example.test");
  EXPECT_EQ(me->DisplayName, "12");
  EXPECT_EQ(me->Role, "");

  // JSON that is not an object yields an empty record instead of an error.
  for (const char* notObject : {"null", "[]", "\"x\"", "3"}) {
    auto empty = readShown<api::SessionUser>(nlohmann::json::parse(notObject));
    ASSERT_OK(empty);
    EXPECT_EQ(empty->ID, std::nullopt) << notObject;
    EXPECT_EQ(empty->Email, "") << notObject;
  }

  // A fractional id fails the read even inside the nested user, whereas a string field of the
  // wrong type merely becomes empty.
  auto fraction = readShown<api::SignIn>(
      nlohmann::json::parse(R"({"token":"t","user":{"id":1.5,"email":"a@example.test"}})"));
  ASSERT_FALSE(fraction.has_value());
  EXPECT_EQ(fraction.error().message(),
            "read server response: \"id\" must be a whole number, got 1.5");
}

// The recovery line a user pastes into a shell must run as shown.
TEST(Helpers, ShellWord) {
  // Words without special characters stay bare. Others go in single quotes, where the shell
  // expands nothing; an embedded quote closes the string, adds an escaped quote and reopens it. An
  // empty word needs '' or it would vanish from the command.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/dewi/.cache/nolt/recovered/Q-02-2026-0007.pdf",
       "/home/dewi/.cache/nolt/recovered/Q-02-2026-0007.pdf"},
      {"/home/Dewi Lestari/q.pdf", "'/home/Dewi Lestari/q.pdf'"},
      {"it's.pdf", "'it'\\''s.pdf'"},
      {"$(rm -rf ~)", "'$(rm -rf ~)'"},
      {"", "''"},
  };
  for (const auto& [word, shown] : cases)
    EXPECT_EQ(shellWord(word), shown) << word;
}

// What a shell makes of a printed command line is the words it was made of, byte for byte,
// whatever they hold; and the line itself shows nothing a terminal would act on.
TEST(Helpers, CommandLineReadsBackAsItsWords) {
  const std::string words[] = {
      "ex/sp dir/my quote;rm x.pdf",
      "a'b\\c\"d$HOME`id`",
      "line\nbreak\ttab\x1b[2J",
      "\xe2\x80\xae"
      "evil\xc2\x9b.pdf",  // a right-to-left override and a C1 control
      "caf\xc3\xa9 \xff.pdf",
      "-n",
  };
  for (const std::string& w : words) {
    const std::string line = commandLine({"printf", "%s|", w, w});
    EXPECT_EQ(visible(line), line) << line;
    std::string out;
    if (FILE* p = ::popen(("bash -c " + shellWord(line)).c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
      ::pclose(p);
    }
    EXPECT_EQ(out, w + "|" + w + "|") << line;
  }
}

TEST(Helpers, WriteFileReportsThePath) {
  testing::TempDir dir;
  ASSERT_OK(writeFile(dir.path() / "a.txt", "hello"));
  EXPECT_EQ(testing::readFileOrEmpty(dir.path() / "a.txt"), "hello");
  // The missing parent folder is not created; the write fails and names the full target path.
  auto st = writeFile(dir.path() / "missing" / "a.txt", "x");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "write " + (dir.path() / "missing" / "a.txt").string() + ": no such file or directory");
}

// Ctrl-C in the middle of a write: the process ends as the signal would end it (a shell then
// reports status 130), the earlier file is untouched and the temporary file is gone.
TEST(Helpers, InterruptedWriteLeavesTheEarlierFile) {
  testing::TempDir dir;
  const auto target = dir.path() / "offer.pdf";
  ASSERT_OK(writeFile(target, "earlier"));
  // Large enough that the write is still going when the parent sees its temporary file.
  const std::string big(256u << 20, 'x');
  // Forked after the 256 MiB string is built, so the child can begin writing at once.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)writeFile(target, big);
    // Keeps the child from running on into the rest of the test. Reaching this line before the
    // signal gives a normal exit, which the WIFSIGNALED check below rejects.
    _exit(0);
  }
  auto pending = [&] {
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
      if (f.path().filename().string().starts_with(".offer.pdf.tmp-")) return true;
    }
    return false;
  };
  bool seen = false;
  // Polls for at least 2 seconds (20000 waits of 100 microseconds) and stops as soon as the
  // temporary file is seen.
  for (int i = 0; i < 20000 && !(seen = pending()); ++i)
    usleep(100);
  // The child is interrupted and reaped before the assertion on seen, so a failed test leaves no
  // process behind.
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(seen) << "the temporary file never appeared";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_EQ(testing::readFileOrEmpty(target), "earlier");
  EXPECT_FALSE(pending());
}

// Standard input from a pipe holding `data`.
class PipedInput {
 public:
  // All data is written before anyone reads, so it must fit in the pipe's buffer or the
  // constructor would block. Closing the write end gives the reader an end of file after the data.
  explicit PipedInput(const std::string& data) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    if (write(fds[1], data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::abort();
    close(fds[1]);
    fd = fds[0];
  }
  ~PipedInput() { close(fd); }
  int fd;
};

// Only line endings are stripped: "secret\r\n\n" loses all three, while the spaces at the end of
// "pass word  " belong to the password.
TEST(Prompts, ReadPasswordFromStdin) {
  const struct {
    std::string in;
    std::string want;  // empty: the error "no password on stdin"
  } cases[] = {{"secret\r\n\n", "secret"}, {"pass word  \n", "pass word  "}, {"\n", ""}, {"", ""}};
  for (const auto& c : cases) {
    PipedInput in(c.in);
    std::ostringstream out, err;
    app a(out, err, in.fd);
    auto pw = a.readPassword();
    if (c.want.empty()) {
      ASSERT_FALSE(pw.has_value());
      EXPECT_EQ(pw.error().message(), "no password on stdin");
    } else {
      ASSERT_TRUE(pw.has_value());
      EXPECT_EQ(*pw, c.want);
    }
  }
}

// The "y" waiting in the pipe does not count as an answer. The refusal is a UsageError that
// repeats the question, and no prompt is printed.
TEST(Prompts, RefuseWithoutTerminal) {
  PipedInput in("y\n");
  std::ostringstream out, err;
  app a(out, err, in.fd);
  auto st = a.confirm("Delete draft 3?");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "Delete draft 3? (pass --yes to confirm in a non-interactive run)");
  EXPECT_NE(as<UsageError>(st.error()), nullptr);
  EXPECT_EQ(err.str(), "");
  auto pw = a.readNewPassword(false);
  ASSERT_FALSE(pw.has_value());
  EXPECT_EQ(pw.error().message(),
            "no terminal to prompt on; pipe the password with --password-stdin");
  a.assumeYes = true;
  EXPECT_OK(a.confirm("Delete draft 3?"));
}

// A pseudo-terminal standing in for the user's console.
class Terminal : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    close(master);
    close(slave);
  }
  // The terminal queues whole lines, so a test can type its answers before the app starts to read.
  void type(const std::string& text) {
    ASSERT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Echo is a setting of the terminal and not of a process, so the test can watch a child change
  // it.
  bool echoOn() {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ECHO) != 0;
  }
  int master = -1, slave = -1;
};

// Surrounding spaces and letter case are ignored, but only y or yes confirms; a bare Enter
// declines. The cases share one terminal, so each confirm must consume exactly its own line or the
// next case would read the wrong answer.
TEST_F(Terminal, ConfirmAnswers) {
  const struct {
    std::string typed;
    bool confirmed;
  } cases[] = {{"Y\n", true},   {" yes \n", true}, {"YES\n", true},
               {"ye\n", false}, {"n\n", false},    {"\n", false}};
  for (const auto& c : cases) {
    type(c.typed);
    std::ostringstream out, err;
    app a(out, err, slave);
    auto st = a.confirm("Go on?");
    EXPECT_EQ(st.has_value(), c.confirmed) << c.typed;
    if (!c.confirmed) {
      EXPECT_EQ(st.error().message(), "cancelled");
    }
    EXPECT_EQ(err.str(), "Go on? [y/N] ");
  }
}

TEST_F(Terminal, MaskedEntryTurnsEchoOffAndBackOn) {
  ASSERT_TRUE(echoOn());
  // Typed before the prompt exists, so switching echo off must not discard pending input;
  // otherwise the read would wait for text that never comes.
  type("hunter2\n");
  std::ostringstream out, err;
  app a(out, err, slave);
  auto pw = a.readPasswordMasked("Password: ");
  ASSERT_TRUE(pw.has_value());
  EXPECT_EQ(*pw, "hunter2");
  // With echo off the user's Enter does not show, so the app ends the prompt line itself.
  EXPECT_EQ(err.str(), "Password: \n");
  EXPECT_TRUE(echoOn());

  // One line answers the first prompt and the other the repeat.
  type("one\ntwo\n");
  auto mismatch = a.readNewPassword(false);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "the passwords do not match");

  type("\n");
  auto empty = a.readPasswordMasked("Password: ");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "no password entered");
}

TEST_F(Terminal, InterruptRestoresEcho) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ostringstream out, err;
    app a(out, err, slave);
    (void)a.readPasswordMasked("Password: ");
    _exit(0);
  }
  // Wait until the child has turned echo off, then interrupt it.
  for (int i = 0; i < 500 && echoOn(); ++i)
    usleep(2000);
  // A non-fatal check, so that the child is still killed and reaped when it fails.
  EXPECT_FALSE(echoOn());
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  // The setting outlives the child, so without a restore on the way out the user's shell would
  // stay without echo.
  EXPECT_TRUE(echoOn());
}

}  // namespace
}  // namespace nolt::cli
