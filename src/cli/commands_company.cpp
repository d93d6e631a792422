/*
 * Shows and edits the company record kept by the server, with its two sets of brand colours and
 * its logo. Record and colour edits fetch the whole profile, overlay the flags that were given and
 * put the whole profile back; what is then shown comes from the server's answer, not from the
 * local copy. The logo has an endpoint of its own and travels as base64 inside JSON. Bad flags and
 * unsuitable logo files are refused before a client is made. An empty option string means "not
 * given" throughout.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/userfiles.h"
#include "util/base64.h"
#include "util/quote.h"
#include "util/text.h"
#include "vocab/currency.h"

namespace nolt::cli {

using api::companyFrom;
using api::CompanyProfile;
namespace {

using nlohmann::json;

// Bounds the raw file; base64 makes the request about a third larger. The error in runLogoSet
// spells the limit out as 512KB, so change the two together.
constexpr std::size_t kMaxLogoBytes = 524288;

// An empty string leaves the stored field as it is, so `--phone ""` changes nothing: these options
// can replace a value but not blank it.
struct CompanySetOpts {
  std::string name, address, phone, email, npwp, currency;
};

// `portal` chooses which of the profile's two colour sets the four values go to; one run changes
// only one set.
struct ThemeSetOpts {
  std::string deep, accent, soft, ink;
  bool portal = false;
};

// Serves both the flag's help and the error for an unknown code, so the two list the same
// currencies.
std::string joinedCodes() {
  std::string codes;
  for (const auto& code : vocab::currency::Codes()) {
    if (!codes.empty()) codes += ", ";
    codes += code;
  }
  return codes;
}

std::string currencyFlagHelp() {
  return "ISO 4217 code from the catalogue (" + joinedCodes() + ")";
}

// The length test comes first so that an empty value never reaches v[0]. "#244f39" passes; "#24f"
// and "244f39" do not. The cast is needed because isxdigit is undefined for negative char values.
// contrastWithPaper depends on this check having passed.
bool hexColour(std::string_view v) {
  return v.size() == 7 && v[0] == '#' && std::all_of(v.begin() + 1, v.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c));
         });
}

// Colours that are not set are left out: with only deep and ink given, the result reads "deep
// #244f39  ink #111111".
std::string colourSummary(const std::string& deep, const std::string& accent,
                          const std::string& soft, const std::string& ink) {
  std::string out;
  // Only the first pair spells out its type; the other braces take theirs from it, so it has to
  // stay explicit on whichever entry comes first.
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"deep", &deep},
                                    {"accent", &accent},
                                    {"soft", &soft},
                                    {"ink", &ink}}) {
    if (value->empty()) continue;
    if (!out.empty()) out += "  ";
    out += fmt::format("{} {}", name, *value);
  }
  return out.empty() ? "(stylesheet default)" : out;
}

std::string quotationTheme(const CompanyProfile& p) {
  return colourSummary(p.ThemeQDeep, p.ThemeQAccent, p.ThemeQSoft, p.ThemeQInk);
}
std::string portalTheme(const CompanyProfile& p) {
  return colourSummary(p.ThemePDeep, p.ThemePAccent, p.ThemePSoft, p.ThemePInk);
}

// Edits start from this result, because storeProfile sends every field and not just the changed
// ones.
Result<CompanyProfile> fetchProfile(api::Client& c) {
  json answer;
  if (auto st = c.Get("/v1/admin/company", &answer); !st) return failure(st.error());
  return companyFrom(answer);
}

// Pass a profile that came from fetchProfile: one built from scratch would send its unset fields
// too. The result is parsed from the server's answer, so callers show what the server says it
// holds.
Result<CompanyProfile> storeProfile(api::Client& c, const CompanyProfile& p) {
  json answer;
  if (auto st = c.Put("/v1/admin/company", toJson(p), &answer); !st) return failure(st.error());
  return companyFrom(answer);
}

Status runShow(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  auto p = fetchProfile(**c);
  if (!p) return failure(p.error());
  if (auto st = a.emitJSON(toJson(*p)); !st) return st;
  a.field("Legal name", p->LegalName);
  a.field("Address", p->Address);
  a.field("Phone", p->Phone);
  a.field("Email", p->Email);
  a.field("NPWP", p->TaxID);
  // Normalised for the text output only; the JSON above carries the currency as it was received.
  a.field("Currency", vocab::currency::Normalize(p->Currency));
  a.field("Logo", p->HasLogo ? "true" : "false");
  a.field("Quotation theme", quotationTheme(*p));
  a.field("Portal theme", portalTheme(*p));
  a.note("Only the name and address print on a quotation.");
  return {};
}

Status runSet(app& a, const CompanySetOpts& opts) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  // The currency is checked before any request, and leaving the flag out skips the check.
  if (!opts.currency.empty() && !vocab::currency::Lookup(opts.currency).second) {
    return failure(usagef(a.cmd, fmt::format("--currency must be one of {}, got {}", joinedCodes(),
                                             quote(opts.currency))));
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  auto p = fetchProfile(**c);
  if (!p) return failure(p.error());
  auto setIfGiven = [](std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
  };
  setIfGiven(p->LegalName, opts.name);
  setIfGiven(p->Address, opts.address);
  setIfGiven(p->Phone, opts.phone);
  setIfGiven(p->Email, opts.email);
  setIfGiven(p->TaxID, opts.npwp);
  // Lookup accepted the code above; the normalised form is stored rather than what was typed.
  if (!opts.currency.empty()) p->Currency = vocab::currency::Normalize(opts.currency);
  auto stored = storeProfile(**c, *p);
  if (!stored) return failure(stored.error());
  if (auto st = a.emitJSON(toJson(*stored)); !st) return st;
  a.line("Updated.");
  a.note("Header edits affect future quotations; archived documents keep theirs.");
  return {};
}

// The contrast of "#RRGGBB" against white paper, as the web's accessibility rules measure it
// (1 for white, 21 for black).
double contrastWithPaper(std::string_view hex) {
  // Turns the two hex digits at `at` into 0 to 255, scales that to 0 to 1 and undoes the sRGB
  // curve, since luminance is a sum of linear light. "ff" gives 15 * 16 + 15 = 255, hence 1.0.
  auto channel = [&](std::size_t at) {
    int v = 0;
    for (char ch : hex.substr(at, 2)) {
      // Setting bit 0x20 lowers A-F and leaves digits unchanged, as they already have it. Anything
      // but a hex digit would give a meaningless value, which hexColour has ruled out.
      const char c = static_cast<char>(ch | 0x20);
      v = v * 16 + (c >= 'a' ? c - 'a' + 10 : c - '0');
    }
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // Offsets 1, 3 and 5 step over the '#' to red, green and blue. The weights add up to 1, so white
  // has luminance 1 and a ratio of 1.05 / 1.05. For "#808080" the luminance is about 0.216 and the
  // ratio about 3.95, which draws a warning.
  const double lum = 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
  return 1.05 / (lum + 0.05);
}

// Ink is the body text on the paper and deep carries paper-coloured text, so either one close to
// white makes a document nobody can read, though the server takes it.
void warnFaintColours(app& a, const ThemeSetOpts& opts) {
  // The warning text spells out 4.5:1 itself, so a new threshold needs a new message.
  constexpr double kReadable = 4.5;
  for (const auto& [flag, value] :
       {std::pair{"--ink", &opts.ink}, std::pair{"--deep", &opts.deep}}) {
    // Only colours given in this run are measured; those already stored are not looked at again.
    if (value->empty()) continue;
    const double ratio = contrastWithPaper(*value);
    if (ratio < kReadable) {
      a.warn(
          "{} {} has a contrast of {:.2f}:1 with the white paper, below the 4.5:1 that text "
          "needs to be read",
          flag, *value, ratio);
    }
  }
}

Status runThemeSet(app& a, const ThemeSetOpts& opts) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  // The order here must match `targets` below, since the two arrays are paired by index.
  const std::pair<const char*, const std::string*> given[] = {{"--deep", &opts.deep},
                                                              {"--accent", &opts.accent},
                                                              {"--soft", &opts.soft},
                                                              {"--ink", &opts.ink}};
  // All four values are checked before the first request, so one bad colour means none is stored.
  for (const auto& [flag, value] : given) {
    if (!value->empty() && !hexColour(*value)) {
      return failure(
          usagef(a.cmd, fmt::format("{} must be a #RRGGBB colour, got {}", flag, quote(*value))));
    }
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  auto p = fetchProfile(**c);
  if (!p) return failure(p.error());
  // Pointers into the fetched profile, in the order of `given`; --portal redirects all four to the
  // other set.
  std::string* targets[4] = {&p->ThemeQDeep, &p->ThemeQAccent, &p->ThemeQSoft, &p->ThemeQInk};
  if (opts.portal) {
    targets[0] = &p->ThemePDeep, targets[1] = &p->ThemePAccent;
    targets[2] = &p->ThemePSoft, targets[3] = &p->ThemePInk;
  }
  // With --portal and only --deep, ThemePDeep alone changes. With no colour given, the profile is
  // put back as it was fetched.
  for (int i = 0; i < 4; ++i) {
    if (!given[i].second->empty()) *targets[i] = *given[i].second;
  }
  auto stored = storeProfile(**c, *p);
  if (!stored) return failure(stored.error());
  if (auto st = a.emitJSON(toJson(*stored)); !st) return st;
  a.field("Quotation theme", quotationTheme(*stored));
  a.field("Portal theme", portalTheme(*stored));
  // Faint colours are reported after they are stored and do not fail the command.
  warnFaintColours(a, opts);
  return {};
}

// The text from the last dot after the last slash or backslash; empty when there is none.
std::string extensionOf(std::string_view path) {
  // The directory part goes first so that a dot in it does not count: "v1.2/logo" gives an empty
  // string, "v1.2/logo.PNG" gives ".PNG". Case is kept, so runLogoSet lowers it before the lookup.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(base.substr(dot));
}

// Goes by the extension alone, dot included and already in lower case. An empty result means the
// type is not allowed.
std::string logoMimeFor(std::string_view lowerExtension) {
  if (lowerExtension == ".png") return "image/png";
  if (lowerExtension == ".jpg" || lowerExtension == ".jpeg") return "image/jpeg";
  if (lowerExtension == ".svg") return "image/svg+xml";
  if (lowerExtension == ".webp") return "image/webp";
  return {};
}

// Not an exact inverse of logoMimeFor: a file sent as .jpeg comes back as .jpg, and a type not
// listed here gets .png.
std::string extensionForMime(std::string_view mime) {
  if (mime == "image/jpeg") return ".jpg";
  if (mime == "image/webp") return ".webp";
  if (mime == "image/svg+xml") return ".svg";
  return ".png";
}

// The shorter side a logo needs so that the letterhead's 64.5 pt square still has about 140
// pixels an inch: fewer print as a visible blur.
constexpr uint32_t kSharpLogoPixels = 128;

// The document draws every logo into a 64.5 pt square: a PNG of other proportions comes out
// stretched, and a small one blurred, which the admin uploading it is the one to hear.
void warnLogoShape(app& a, std::string_view png) {
  // The size fields end at byte 24: 8 of signature, 4 of chunk length, 4 of "IHDR", then 4 each
  // for width and height. The length test keeps the reads below in bounds, and data that does not
  // match is passed over without a word.
  if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1A\n" || png.substr(12, 4) != "IHDR") {
    return;
  }
  // PNG stores integers with the highest byte first, so 00 00 02 00 is 512. The cast stops bytes
  // above 0x7F from being sign-extended into the result.
  auto be32 = [png](std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
      v = v << 8 | static_cast<uint8_t>(png[at + i]);
    return v;
  };
  const uint32_t w = be32(16), h = be32(20);
  // The two warnings are independent: 200 x 100 draws both, 300 x 200 only the first, 100 x 100
  // only the second. A zero dimension draws neither.
  if (w != h && w > 0 && h > 0) {
    a.warn("the logo is {} x {} pixels; documents draw it into a square, so it will look stretched",
           w, h);
  }
  if (w > 0 && h > 0 && std::min(w, h) < kSharpLogoPixels) {
    a.warn(
        "the logo is {} x {} pixels; documents print it 64.5 pt (0.9 in) wide, so it will look "
        "blurred in print: use one of at least {} pixels on its shorter side",
        w, h, kSharpLogoPixels);
  }
}

// The server keeps any of the four types, but documents draw only a PNG logo; with another
// type every customer PDF falls back to the built-in artwork, which the uploader should know.
void warnUndrawnLogo(app& a, std::string_view mime) {
  if (mime == "image/png") return;
  a.warn(
      "documents draw only PNG logos: quotations will keep the built-in logo until a PNG is "
      "uploaded ({} was sent)",
      mime);
}

// The type is settled from the name before the file is touched, then the size, then the content.
// The server is sent the type derived from the extension.
Status runLogoSet(app& a) {
  if (auto st = a.requireArgs(1, "a logo file"); !st) return st;
  const std::string& path = a.args[0];
  const std::string ext = extensionOf(path);
  const std::string mime = logoMimeFor(toLower(ext));
  if (mime.empty()) {
    return failure(
        usagef(a.cmd, fmt::format("{} is not an allowed image type (png, jpg, svg, webp)",
                                  ext.empty() ? "(no extension)" : ext)));
  }
  auto status = statFile(path);
  if (!status) return failure(status.error());
  if (status->size > static_cast<int64_t>(kMaxLogoBytes)) {
    return failure(errorf("{} is {}KB, over the 512KB limit", path, status->size / 1024));
  }
  // The limit is given again because the file may have grown since statFile looked at it.
  auto data = readRegularFile(path, kMaxLogoBytes);
  if (!data) return failure(data.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  const json body = fields::write<json>(api::CompanyLogo{base64Std(std::string_view(*data)), mime});
  if (auto st = (*c)->Put("/v1/admin/company/logo", body); !st) return st;
  if (auto st = a.emitJSON(json{{"bytes", data->size()}, {"mime", mime}, {"uploaded", true}});
      !st) {
    return st;
  }
  a.line("Uploaded {} ({}KB).", path, data->size() / 1024);
  // These follow a finished upload and leave the command successful. A PNG can only draw the shape
  // warnings, any other type only the one about logos that are not drawn.
  warnUndrawnLogo(a, mime);
  if (mime == "image/png") warnLogoShape(a, std::string_view(*data));
  return {};
}

Status runLogoGet(app& a, const std::string& out) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/admin/company/logo", &answer); !st) return st;
  auto logo = api::readAnswer<api::CompanyLogo>(answer, "the logo");
  if (!logo) return failure(logo.error());
  const std::string& mime = logo->LogoMime;
  // An empty logo in a readable answer means none is stored; this ends in an error, so no empty
  // file is written.
  if (logo->LogoBase64.empty()) {
    return failure(Error("no logo has been uploaded; the built-in artwork is used"));
  }
  auto bytes = base64StdDecode(logo->LogoBase64);
  if (!bytes) return failure(wrap(Error("not valid base64"), "decode the logo"));
  // With no --out the name follows the reported type: image/webp gives company-logo.webp.
  const std::string path = out.empty() ? "company-logo" + extensionForMime(mime) : out;
  // A name the program chose replaces nothing; --out says the user meant to.
  if (out.empty()) {
    if (std::string problem = downloadNameProblem(path); !problem.empty()) {
      return failure(errorf("{} {}; choose where to write the logo with --out", path, problem));
    }
  }
  // A view, not a copy: `bytes` has to stay alive until writeFile returns.
  const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto st = writeFile(path, data); !st) return st;
  if (auto st = a.emitJSON(json{{"bytes", bytes->size()}, {"mime", mime}, {"out", path}}); !st) {
    return st;
  }
  a.line("Wrote {} ({} bytes).", path, bytes->size());
  return {};
}

Status runLogoClear(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  // A failed confirmation returns before a client is made, so the logo stays as it is.
  if (auto st = a.confirm("Remove the uploaded logo? Documents will use the built-in artwork.");
      !st) {
    return st;
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  if (auto st = (*c)->Delete("/v1/admin/company/logo"); !st) return st;
  if (auto st = a.emitJSON(json{{"cleared", true}}); !st) return st;
  a.line("Cleared.");
  return {};
}

}  // namespace

// Options live in shared objects because the callbacks run after this function has returned. The
// commands without flags need none and pass nullptr for the flag callback.
std::vector<command> companyCommands() {
  auto set = std::make_shared<CompanySetOpts>();
  auto theme = std::make_shared<ThemeSetOpts>();
  auto logoOut = std::make_shared<std::string>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "company", "The company record that heads every document.",
      {leaf("show", "Show the company record and brand colours.", "nolt company show", nullptr,
            runShow),
       leaf(
           "set", "Change the company record (admin).",
           "nolt company set [--name \"...\"] [--address \"...\"] [--phone \"...\"] [--email "
           "\"...\"] [--npwp \"...\"] [--currency USD]",
           [set](FlagSet& fs) {
             // The empty defaults matter: setIfGiven reads an empty string as "not given", so any
             // other default would overwrite the stored field on every run.
             fs.String("name", &set->name, "", "legal name, printed on every document");
             fs.String("address", &set->address, "", "address, printed under the name");
             fs.String("phone", &set->phone, "", "phone (recorded, never printed on a quotation)");
             fs.String("email", &set->email, "", "email (recorded, never printed on a quotation)");
             fs.String("npwp", &set->npwp, "", "tax id (dormant, for invoices)");
             fs.String("currency", &set->currency, "", currencyFlagHelp());
           },
           [set](app& a) { return runSet(a, *set); }),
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
                        [theme](app& a) { return runThemeSet(a, *theme); })}),
       commandGroup(
           "logo", "The company artwork.",
           {leaf("set",
                 "Upload a logo (admin). It prints profile-first, with the built-in one as "
                 "fallback.",
                 "nolt company logo set <file.png>", nullptr, runLogoSet),
            leaf(
                "get", "Download the uploaded logo.", "nolt company logo get [--out logo.png]",
                [logoOut](FlagSet& fs) {
                  fs.String("out", logoOut.get(), "",
                            "where to write it (default: company-logo with the type's extension)");
                },
                [logoOut](app& a) { return runLogoGet(a, *logoOut); }),
            leaf("clear", "Remove the uploaded logo, falling back to the built-in artwork (admin).",
                 "nolt company logo clear", nullptr, runLogoClear)})}));
  return out;
}

}  // namespace nolt::cli
