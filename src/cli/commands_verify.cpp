/*
 * Checks a printed document's code against the public verification page, without a sign-in.
 * runVerify reduces the argument to a bare code, posts it as a form with the optional number and
 * amount, and reads the verdict out of the returned page. A valid verdict prints one word; the
 * others become errors whose exit status tells a script which case it met.
 */
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/verdict.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt::cli {
namespace {

// An empty field means that the flag was not given, and it is then left out of the form.
struct VerifyOpts {
  std::string number;
  std::string amount;
};

// Every verdict but "valid" ends the command with its own message and exit status.
Error verdictError(std::string_view verdict, std::string_view code) {
  // Exit status 5 covers a record that exists but does not vouch for this paper, 4 an unknown
  // code, and 6 whatever verdict remains, so a script can retry on 6 alone.
  if (verdict == api::kMismatch) {
    return Error::withPayload(
        fmt::format("{} does not match the record: the printed figures or the code have been "
                    "altered",
                    code),
        ExitCoder{5});
  }
  if (verdict == api::kSuperseded) {
    return Error::withPayload(fmt::format("{} is genuine but a later revision replaced it", code),
                              ExitCoder{5});
  }
  if (verdict == api::kNotFound) {
    return Error::withPayload(fmt::format("no document matches {}", code), ExitCoder{4});
  }
  return Error::withPayload("the verification portal could not answer right now; try again shortly",
                            ExitCoder{6});
}

// The code as typed, or taken from the verification address the QR code and the export print
// ("https://host/v/CODE"), so either can be pasted. A blank code would only ask the portal
// about nothing.
Result<std::string> verificationCode(app& a, std::string_view arg) {
  std::string_view text = trimSpace(arg);
  if (text.find("://") != std::string_view::npos) {
    const std::size_t v = text.rfind("/v/");
    if (v == std::string_view::npos) {
      return failure(usagef(
          a.cmd, fmt::format("{} is not a verification address (it ends in /v/ and the code)",
                             quotePrefix(text))));
    }
    // With AB12/?x=1 after the last /v/, the cut at the question mark leaves AB12/ and the loop
    // then leaves AB12. The query has to go first, or the slash would not be at the end.
    text = text.substr(v + 3);
    text = text.substr(0, text.find_first_of("?#"));
    while (!text.empty() && text.back() == '/')
      text.remove_suffix(1);
  }
  // Catches blank input as well as an address with nothing after /v/.
  if (text.empty()) {
    return failure(
        usagef(a.cmd, "the verification code is empty; give the id printed beside the QR code"));
  }
  return std::string(text);
}

Status runVerify(app& a, const VerifyOpts& o) {
  if (auto st = a.requireArgs(1, "a verification code (the id printed beside the QR code)"); !st) {
    return st;
  }
  auto code = verificationCode(a, a.args[0]);
  if (!code) return failure(code.error());
  auto c = a.anonClient();
  if (!c) return failure(c.error());
  std::map<std::string, std::string> form{{"id", *code}};
  if (!o.number.empty()) form["number"] = o.number;
  if (!o.amount.empty()) form["amount"] = o.amount;
  auto page = (*c)->PostForm("/verify", form);
  if (!page) return failure(page.error());
  auto verdict = api::parseVerdict(*page);
  if (!verdict) {
    // A page that cannot be read says nothing about the document, so the message points to the
    // address where a person can look.
    return failure(Error::withCause(fmt::format("{}; check it by hand at {}/v/{}",
                                                verdict.error().message(), a.apiBase(), *code),
                                    verdict.error()));
  }
  const bool valid = *verdict == api::kValid;
  // Goes out before the error below, so a script gets the verdict as JSON even when the exit
  // status is not zero.
  if (auto st = a.emitJSON(
          nlohmann::ordered_json{{"id", *code}, {"valid", valid}, {"verdict", *verdict}});
      !st) {
    return st;
  }
  if (!valid) return failure(verdictError(*verdict, *code));
  a.line("valid");
  return {};
}

}  // namespace

std::vector<command> verifyCommands() {
  auto opts = std::make_shared<VerifyOpts>();
  std::vector<command> out;
  out.push_back(leaf(
      "verify", "Check a printed document's verification code, as a customer would.",
      "nolt verify <short-id> [--number <quote-number>] [--amount <grand-total>]",
      [opts](FlagSet& fs) {
        fs.String("number", &opts->number, "",
                  "also assert the quotation number printed on the document");
        fs.String("amount", &opts->amount, "",
                  "also assert the grand total printed on the document");
      },
      [opts](app& a) { return runVerify(a, *opts); }));
  return out;
}

}  // namespace nolt::cli
