/*
 * Does the printing, prompting and argument checking that commands share through app. Labelled
 * fields and tables pass their values through visible() and are dropped under --json or --quiet,
 * while writeJSONText and writeAll flush and report a stream that failed. Questions and prompts go
 * to err and answers come from inFd, so redirecting out never hides a question. The password
 * readers build on one another: readNewPassword picks the piped or the typed way and compares the
 * two typings. Usage errors carry the current cmd, which lets the caller show that command's
 * usage.
 */
#include "cli/app.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "cli/command.h"
#include "platform/files.h"
#include "platform/syserror.h"
#include "platform/terminal.h"
#include "util/quote.h"
#include "util/text.h"
#include "util/utf8.h"

namespace nolt::cli {
namespace {

struct Cell {
  std::string text;
  // In code points, where text.size() counts bytes: "é" is 1 wide but 2 bytes long.
  std::size_t width;
};
using Line = std::vector<Cell>;

// Column blocks as an elastic-tabstop aligner forms them: a column's width is taken over the
// run of consecutive lines that have a cell in that column, so ragged tables still line up.
class Aligner {
 public:
  explicit Aligner(std::vector<Line> lines) : lines_(std::move(lines)) {}
  // Good for one call, since the finished text is moved out of the aligner.
  std::string Format() {
    format(0, lines_.size());
    return std::move(out_);
  }

 private:
  static constexpr std::size_t kPadding = 2;

  void writeLines(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Line& line = lines_[i];
      for (std::size_t j = 0; j < line.size(); ++j) {
        out_ += line[j].text;
        if (j < widths_.size() && j + 1 < line.size()) {
          // The sizes are unsigned, so the comparison keeps a cell wider than its column from
          // wrapping to a huge padding.
          out_.append(widths_[j] > line[j].width ? widths_[j] - line[j].width : 0, ' ');
        }
      }
      out_ += '\n';
    }
  }

  // Handles the column whose index is the number of widths already fixed. Lines with no cell to
  // pad there stay pending from line0 until a block begins and are then written with the outer
  // widths. The block is measured, its width pushed, and the recursion aligns the columns to its
  // right. For the lines a|b, note, ccc|d the second line ends the first block, so column 0 is 1 +
  // 2 = 3 wide above it and 3 + 2 = 5 below.
  void format(std::size_t line0, std::size_t line1) {
    const std::size_t column = widths_.size();
    for (std::size_t row = line0; row < line1; ++row) {
      // A line's last cell forms no column, since nothing after it needs lining up.
      if (column + 1 >= lines_[row].size()) continue;
      writeLines(line0, row);
      line0 = row;
      std::size_t width = 0;
      for (; row < line1; ++row) {
        if (column + 1 >= lines_[row].size()) break;
        width = std::max(width, lines_[row][column].width + kPadding);
      }
      widths_.push_back(width);
      format(line0, row);
      widths_.pop_back();
      line0 = row;
      if (row == line1) break;
      --row;  // the loop's increment revisits the line that ended the block
    }
    writeLines(line0, line1);
  }

  std::vector<Line> lines_;
  std::vector<std::size_t> widths_;
  std::string out_;
};

}  // namespace

std::string alignColumns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<Line> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    Line line;
    for (const auto& cell : row)
      line.push_back({cell, utf8::count(cell)});
    if (line.empty()) line.push_back({"", 0});
    lines.push_back(std::move(line));
  }
  return Aligner(std::move(lines)).Format();
}

app::app(std::ostream& out, std::ostream& err, int inFd) : out(out), err(err), inFd(inFd) {}

Status app::writeJSONText(const std::string& text) {
  // On a terminal the document is read by a person too: nothing in it may drive the terminal.
  out << (outIsTerminal ? visibleJSON(text) : text) << '\n';
  // Flushed before the check, because a full disk or a closed pipe may show only when the buffered
  // bytes leave.
  out.flush();
  if (!out) return failure(wrap(Error("output stream failed"), "write JSON"));
  return {};
}

void app::field(std::string_view label, std::string_view value) {
  if (asJSON || quiet) return;
  // The colon counts toward the 14, so values line up for labels of up to 13 characters: "Client:"
  // gets seven blanks and then the separating one.
  out << fmt::format("{:<14} {}\n", fmt::format("{}:", label), visible(value));
}

void app::blank() {
  if (asJSON || quiet) return;
  out << '\n';
}

void app::table(const std::vector<std::string>& headers,
                const std::vector<std::vector<std::string>>& rows) {
  if (asJSON || quiet) return;
  std::vector<std::vector<std::string>> lines;
  // Headers go in as given, without visible(), so they have to be the program's own text.
  if (!headers.empty()) lines.push_back(headers);
  // Cells are made visible before aligning, so the columns line up with what is shown.
  for (const auto& row : rows) {
    std::vector<std::string> shown;
    for (const auto& cell : row)
      shown.push_back(visible(cell));
    lines.push_back(std::move(shown));
  }
  out << alignColumns(lines);
}

Status app::writeAll(std::string_view bytes) {
  if (outIsTerminal) {
    out << visible(bytes, LineBreaks::keep);
  } else {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  out.flush();
  if (!out) return failure(wrap(Error("output stream failed"), "write output"));
  return {};
}

bool app::willAsk() const {
  return !assumeYes && platform::isTerminal(inFd);
}

Status app::confirm(const std::string& question) {
  if (assumeYes) return {};
  // Refused before any read, so piped data is not taken for the answer.
  if (!platform::isTerminal(inFd)) {
    return failure(
        usagef(cmd, fmt::format("{} (pass --yes to confirm in a non-interactive run)", question)));
  }
  err << visible(question) << " [y/N] ";
  err.flush();
  std::string answer;
  char c;
  for (;;) {
    // One byte at a time, so input after the line break stays unread for whoever reads inFd next.
    ssize_t n = read(inFd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(wrap(platform::errnoError(errno), "read confirmation"));
    }
    // End of input ends the answer too; with nothing typed the reply is empty and the outcome is
    // "cancelled".
    if (n == 0 || c == '\n') break;
    answer.push_back(c);
  }
  const std::string reply = toLower(trimSpace(answer));
  if (reply == "y" || reply == "yes") return {};
  return failure(Error("cancelled"));
}

Result<std::string> app::readPassword() {
  auto data = platform::readUpTo(inFd, 4096);
  if (!data) return failure(wrap(data.error(), "read password from stdin"));
  // A password saved to a file by a Windows editor or shell: its byte-order mark is no part of
  // it, and UTF-16 is the same password in UTF-8.
  auto text = utf8::fromSavedText(*data);
  if (!text) return failure(wrap(text.error(), "read password from stdin"));
  std::string pw = std::move(*text);
  // Stripped after decoding, since a UTF-16 line break is not a single byte. Only line ends go:
  // "ab \r\n" becomes "ab " with its blank kept.
  while (!pw.empty() && (pw.back() == '\r' || pw.back() == '\n'))
    pw.pop_back();
  if (pw.empty()) return failure(Error("no password on stdin"));
  return pw;
}

Result<std::string> app::readPasswordMasked(std::string_view prompt) {
  err << prompt;
  err.flush();
  auto line = platform::readLineNoEcho(inFd);
  // Sent before the result is looked at, so a failed read also leaves the next message on a line
  // of its own.
  err << '\n';
  err.flush();
  if (!line) return failure(wrap(line.error(), "read password"));
  if (line->empty()) return failure(Error("no password entered"));
  return line;
}

Result<std::string> app::readNewPassword(bool fromStdin) {
  if (fromStdin) return readPassword();
  if (!platform::isTerminal(inFd)) {
    return failure(
        usagef(cmd, "no terminal to prompt on; pipe the password with --password-stdin"));
  }
  auto first = readPasswordMasked("New password: ");
  if (!first) return first;
  auto second = readPasswordMasked("Repeat password: ");
  if (!second) return second;
  if (*first != *second) return failure(Error("the passwords do not match"));
  return first;
}

Status app::requireArgs(std::size_t n, std::string_view form) {
  if (args.size() == n) return {};
  if (n > 0) return failure(usagef(cmd, fmt::format("expected {}", form)));
  return failure(usagef(
      cmd, fmt::format("{} takes no arguments, got {}", cmd ? cmd->path() : "nolt", args.size())));
}

// Skips leading blanks, takes one optional sign, then reads digits up to the first other
// character: " +42x" gives 42, while "-42", "0" and "x42" are refused.
Result<int64_t> app::parseID(std::string_view what, std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && isSpaceRune(static_cast<unsigned char>(value[i])))
    ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  int64_t n = 0;
  bool digits = false;
  bool overflow = false;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    digits = true;
    const int d = value[i] - '0';
    // Tested before multiplying, since signed overflow is undefined. With n at 922337203685477580
    // a final 7 just fits; for an 8 the bound drops to 922337203685477579 and the flag is set.
    // Later digits cannot clear it.
    if (n > (INT64_MAX - d) / 10) overflow = true;
    if (!overflow) n = n * 10 + d;
  }
  if (!digits || overflow || negative || n <= 0) {
    return failure(
        usagef(cmd, fmt::format("{} must be a positive number, got {}", what, quote(value))));
  }
  return n;
}

}  // namespace nolt::cli
