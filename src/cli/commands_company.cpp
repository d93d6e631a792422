#include <memory>

#include "cli/app.h"
#include "cli/commands.h"
#include "vocab/currency.h"

namespace nolt::cli {
namespace {

struct CompanySetOpts {
  std::string name, address, phone, email, npwp, currency;
};

struct ThemeSetOpts {
  std::string deep, accent, soft, ink;
  bool portal = false;
};

std::string currencyFlagHelp() {
  return "ISO 4217 code from the catalogue";
}

}  // namespace

std::vector<command> companyCommands() {
  auto set = std::make_shared<CompanySetOpts>();
  auto theme = std::make_shared<ThemeSetOpts>();
  auto logoOut = std::make_shared<std::string>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "company", "The company record that heads every document.",
      {leaf("show", "Show the company record and brand colours.", "nolt company show", nullptr,
            notAvailable),
       leaf(
           "set", "Change the company record (admin).",
           "nolt company set [--name \"...\"] [--address \"...\"] [--phone \"...\"] [--email "
           "\"...\"] [--npwp \"...\"] [--currency USD]",
           [set](FlagSet& fs) {
             fs.String("name", &set->name, "", "legal name, printed on every document");
             fs.String("address", &set->address, "", "address, printed under the name");
             fs.String("phone", &set->phone, "", "phone (recorded, never printed on a quotation)");
             fs.String("email", &set->email, "", "email (recorded, never printed on a quotation)");
             fs.String("npwp", &set->npwp, "", "tax id (dormant, for invoices)");
             fs.String("currency", &set->currency, "", currencyFlagHelp());
           },
           notAvailable),
       commandGroup("theme", "The brand colours.",
                    {leaf(
                        "set", "Set the quotation (or portal) brand colours (admin).",
                        "nolt company theme set --deep \"#244f39\" [--accent ...] [--soft ...] "
                        "[--ink ...] [--portal]",
                        [theme](FlagSet& fs) {
                          fs.String("deep", &theme->deep, "",
                                    "the darkest colour, used for headings");
                          fs.String("accent", &theme->accent, "",
                                    "the accent, used for totals and emphasis");
                          fs.String("soft", &theme->soft, "", "the soft background");
                          fs.String("ink", &theme->ink, "", "the body text colour");
                          fs.Bool("portal", &theme->portal, false,
                                  "set the verification portal's colours instead of the "
                                  "quotation's");
                        },
                        notAvailable)}),
       commandGroup(
           "logo", "The company artwork.",
           {leaf("set",
                 "Upload a logo (admin). It prints profile-first, with the built-in one as "
                 "fallback.",
                 "nolt company logo set <file.png>", nullptr, notAvailable),
            leaf(
                "get", "Download the uploaded logo.", "nolt company logo get [--out logo.png]",
                [logoOut](FlagSet& fs) {
                  fs.String("out", logoOut.get(), "",
                            "where to write it (default: the name the server reports)");
                },
                notAvailable),
            leaf("clear", "Remove the uploaded logo, falling back to the built-in artwork (admin).",
                 "nolt company logo clear", nullptr, notAvailable)})}));
  return out;
}

}  // namespace nolt::cli
