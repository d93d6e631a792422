/*
 * Builds the manual page as one string of roff text. manualPage appends the sections in page
 * order; for the commands section it calls describe, which walks the command tree, so a visible
 * command or flag added to the tree appears with no change here. The environment, files and exit
 * status sections come from constant tables kept by hand. Table and tree text is escaped once by
 * roffText, directly or through roffArg and bold, and the macros and font changes are put around
 * the result; escaping a finished piece again would print its escapes as text.
 */
#include "cli/manual.h"

#include <span>

#include <fmt/format.h>

#include "cli/app.h"
#include "util/utf8.h"

namespace nolt::cli {
namespace {

// One entry of a tagged list: a term in bold and what it means.
struct Term {
  // Both fields are plain text that tagged escapes when the page is built, so a roff escape
  // written in a table would show up literally.
  const char* term;
  const char* meaning;
};

// What the program reads from its environment, found where it reads it.
constexpr Term kEnvironment[] = {
    {"NOLT_API_URL",
     "The API address used when --api is not given. Surrounding white space is ignored; an "
     "empty value counts as unset."},
    {"NOLT_TOKEN",
     "The bearer token used when --token is not given, sent to whichever server the run talks "
     "to. Surrounding white space is ignored; an empty value counts as unset."},
    {"NOLT_CA_BUNDLE",
     "A PEM file holding the certificate authorities to trust for HTTPS, for a network with an "
     "authority of its own. Only the authorities in it (and in SSL_CERT_DIR, when set) are then "
     "trusted; certificates are always checked."},
    {"SSL_CERT_FILE",
     "When NOLT_CA_BUNDLE is unset: a PEM bundle used in place of the system's authorities."},
    {"SSL_CERT_DIR",
     "A directory of hashed certificates whose authorities are trusted, with or without "
     "NOLT_CA_BUNDLE."},
    {"XDG_CONFIG_HOME",
     "The per-user configuration directory holding the directory nolt (an absolute path); "
     "$HOME/.config when unset."},
    {"HOME", "Used to find the configuration directory when XDG_CONFIG_HOME is unset."},
    {"SOURCE_DATE_EPOCH",
     "Whole seconds since 1970: the instant a rendered or exported PDF records as its making, "
     "so that renders of one day give the same bytes. The date printed on the quotation is "
     "always the day of the render."},
    {"https_proxy, http_proxy, all_proxy, no_proxy",
     "The transfer library's proxy settings, honoured by requests to the API. nolt net diagnose "
     "connects directly, since it measures the connection itself."},
};

// The variable in these paths is printed as it stands, not expanded; the paragraph manualPage adds
// after the list names the directory used when it is unset.
constexpr Term kFiles[] = {
    {"$XDG_CONFIG_HOME/nolt/session.json",
     "The stored session: the server it was made with, its bearer token, the account's e-mail "
     "address, display name and role, and the sign-in time. Written by nolt login with mode 0600 "
     "in a directory of mode 0700, through a temporary file and a rename, so it is never seen "
     "half-written; removed by nolt logout. Its token is sent only to the server it was made "
     "with."},
    {"$XDG_CONFIG_HOME/nolt/config.json",
     "The local settings: the default API address and whether --json is the default output. "
     "Written by nolt config set and nolt config clear with mode 0644; shown by nolt config "
     "show."},
};

// Nothing ties these numbers to the code that exits with them, so a changed status must be changed
// here too. Status 4, for example, is also what quotationID attaches when no quotation has the
// given number.
constexpr Term kExitStatuses[] = {
    {"0", "Success, or help printed."},
    {"1",
     "A failure not covered below: a file that cannot be read or written, a flag the "
     "command does not know, a conflict (409), a cancelled confirmation."},
    {"2",
     "The command line is wrong: an unknown command, no such command after help, extra "
     "words under a group, a missing or malformed argument, an unusable API address, or a "
     "prompt with no terminal to show it on."},
    {"3", "Not signed in, or the server refused the credentials or the right (401, 403)."},
    {"4", "The server has no such thing (404); for nolt verify, no document matches the code."},
    {"5",
     "The server rejected the request as invalid (400, 422); for nolt verify, the printed "
     "figures do not match the record, or a later revision replaced the document; for nolt "
     "quotations attach, the file is not a document of that revision."},
    {"6",
     "The server is overloaded or failing (429, 5xx), or could not be reached; for nolt "
     "verify, the portal cannot check the code now."},
    {"130",
     "Interrupted (Ctrl-C) once an export had reached the server, after saying what may have "
     "been filed or how to attach its document."},
};

// A macro argument: roff text in double quotes, a quote inside written as an escape.
std::string roffArg(std::string_view text) {
  // The outer quotes keep a text with spaces one argument. Without them the program name and the
  // version would take up two positions of the .TH line.
  std::string out = "\"";
  // Escaping comes first and leaves double quotes alone, so the ones met here are the text's own
  // and the escape added below is not itself escaped.
  for (char c : roffText(text)) {
    if (c == '"') {
      // A bare quote would end the argument early.
      out += "\\(dq";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The font changes go around the escaped text, since roffText would turn their backslashes into
// printed ones. Ending in roman lets flagTerm add its italic word without bold carrying over.
std::string bold(std::string_view text) {
  return "\\fB" + roffText(text) + "\\fR";
}

// The .TP macro takes the next line as the term and what follows as its indented body. The term
// must therefore fill exactly one line, which holds because roffText turns line breaks into
// spaces.
std::string tagged(std::span<const Term> terms) {
  std::string out;
  for (const Term& t : terms)
    out += ".TP\n" + bold(t.term) + "\n" + roffText(t.meaning) + "\n";
  return out;
}

// A boolean flag can stand alone, so only the others get a placeholder: a flag "input" that takes
// a value is shown as --input in bold followed by "value" in italics.
std::string flagTerm(const FlagSet::Info& f) {
  std::string term = bold("--" + f.name);
  if (!f.isBool) term += " \\fIvalue\\fR";
  return term;
}

void flagList(std::string& out, const std::vector<FlagSet::Info>& flags) {
  for (const auto& f : flags) {
    out += ".TP\n" + flagTerm(f) + "\n" + roffText(f.help) + "\n";
  }
}

// Writes a command before its children, depth first. Every level uses the same heading macro, so
// the full path in the heading is what shows the nesting. The hidden test is made by the callers
// before they descend, so hiding a group also leaves out everything beneath it.
void describe(std::string& out, const command& cmd) {
  out += ".SS " + roffArg(cmd.path()) + "\n" + roffText(cmd.summary) + "\n";
  // A group lists its children's names in place of a usage line, and flags set on the group itself
  // are not printed.
  if (!cmd.sub.empty()) {
    out += ".PP\nCommands: " + roffText(childNames(cmd)) + ".\n";
  } else {
    // No-fill mode keeps the usage line as written and .RS indents it. The closing .fi and .RE
    // must stay paired with them, or the rest of the page would be unfilled and indented.
    out += ".PP\nUsage:\n.RS 4\n.nf\n" + roffText(usageLine(cmd)) + "\n.fi\n.RE\n";
    if (cmd.flags) {
      // A command's flags exist only as a function that registers them, so it is run on a
      // throwaway set just to read back names and help; no arguments are parsed.
      FlagSet scratch(cmd.path());
      cmd.flags(scratch);
      flagList(out, scratch.Flags());
    }
  }
  for (const auto& child : cmd.sub)
    if (!child.hidden) describe(out, child);
}

}  // namespace

// Works by code point, not by byte, so a character of several bytes becomes a single escape.
std::string roffText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Rune r = utf8::decode(text, i);
    i += r.width;
    const char32_t c = r.value;
    if (c == '\\') {
      // This escape prints a backslash; a bare one would start an escape of its own.
      out += "\\e";
    } else if (c == '-') {
      // A plain hyphen may be typeset as a typographic one, and a flag copied from the page would
      // then not work.
      out += "\\-";
    } else if ((c == '.' || c == '\'') && out.empty()) {
      // A dot or apostrophe is a control character only at the start of a line. Line breaks never
      // reach the output, so the start of the text is the one place to guard, and the zero-width
      // escape stops the character from coming first.
      out += "\\&";
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += ' ';  // a line break or tab would end the line or the macro's argument
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The escape wants at least four uppercase hexadecimal digits: U+00E9 gives u00E9, and
      // U+1F600 keeps its five.
      out += fmt::format("\\[u{:04X}]", static_cast<uint32_t>(c));
    }
  }
  return out;
}

// Every piece appended here ends in a line break, because a macro is recognised only at the start
// of a line; text added without one would swallow the next heading.
std::string manualPage(const command& root, std::string_view version) {
  std::string out;
  out +=
      ".\\\" Written by nolt-manpage from the program's command tree; edit the program, not "
      "this file.\n";
  out += ".TH NOLT 1 \"\" " + roffArg("nolt " + std::string(version)) + " \"User Commands\"\n";
  // The separator is written outside roffText on purpose: tools that index manual pages look for
  // this form between the name and the description.
  out += ".SH NAME\nnolt \\- " + roffText("the command-line client of the quotation system") + "\n";
  // The .RI macro joins its arguments without spaces while alternating roman and italic, so the
  // blanks inside the quoted word are the only gaps: the line reads "[flags] command [arguments]".
  out +=
      ".SH SYNOPSIS\n.B nolt\n.RI [ flags ] \" command \" [ arguments ]\n.br\n.B nolt help\n"
      ".RI [ command ]\n";
  out += ".SH DESCRIPTION\n" + roffText(root.summary) + "\n.PP\n" +
         roffText(
             "nolt prices a quotation input file (JSON) locally, renders the customer's A4 "
             "PDF, files quotations with the quotation server over HTTPS, and administers "
             "the server's records. Each run carries out one command, named by one to three "
             "words. Flags may stand before, after and between the command words and the "
             "arguments, written with one or two dashes, their value after \"=\" or as the "
             "next word; a lone \"--\" makes every later word an argument. Without a "
             "command, or with help, nolt prints the command list; nolt help followed by "
             "a command prints that command's usage and flags.") +
         "\n";

  out += ".SH \"GLOBAL FLAGS\"\n" +
         roffText(
             "Accepted by every command. A duration is a number with a unit: 30s, 2m, 1m30s; "
             "--timeout is 60s unless given, and 0 leaves the client's own 30s.") +
         "\n";
  flagList(out, globalFlags());

  out += ".SH COMMANDS\n";
  // The walk starts at the root's children; the root's own summary has already opened the
  // description.
  for (const auto& child : root.sub)
    if (!child.hidden) describe(out, child);

  // The built-in address is joined in before escaping, so its characters are treated like the rest
  // of the paragraph.
  out += ".SH \"THE SERVER AND THE TOKEN\"\n" +
         roffText(
             "The API address of a run is the first of: --api; NOLT_API_URL; the server of "
             "the stored session; the default saved by nolt config set --default-api; the "
             "built-in address " +
             std::string(kProductionAPI) +
             ". Trailing slashes are dropped. The token is the first of: --token; "
             "NOLT_TOKEN; the stored session's token, when the session was made with that "
             "same server. So pointing --api elsewhere leaves the run signed out unless a "
             "token is given. Credentials never go over plain http to another machine: "
             "http is accepted for localhost, 127.0.0.1 and ::1, and elsewhere only with "
             "--insecure. Output is JSON when --json is given, or when nolt config set "
             "--json-output saved it as the default and --json=false is not given.") +
         "\n";

  out += ".SH ENVIRONMENT\n";
  out += tagged(kEnvironment);

  out += ".SH FILES\n";
  out += tagged(kFiles);
  // The paragraph macro ends the hanging indent of the last list entry; without it this text would
  // read as part of that entry.
  out += ".PP\n" +
         roffText(
             "With XDG_CONFIG_HOME unset, the directory is $HOME/.config/nolt. Nothing else "
             "is kept between runs; there is no log file.") +
         "\n";

  out += ".SH \"EXIT STATUS\"\n";
  out += tagged(kExitStatuses);
  out += ".PP\n" +
         roffText("Every failure is reported once on standard error as \"nolt: \" and a message.") +
         "\n";
  return out;
}

}  // namespace nolt::cli
