#include "cli/attach.h"

#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/client.h"
#include "api/records.h"
#include "cli/answerfields.h"
#include "cli/app.h"
#include "cli/display.h"
#include "cli/quotationref.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/syserror.h"
#include "post/text.h"
#include "util/base64.h"
#include "util/fields.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct AttachOpts {
  std::string pdf;
  bool force = false;
};

// What a document the program made for one revision shows: its quote number, its revision and
// its verification code (printed, or inside the verification address).
struct RevisionMarks {
  std::string quoteNumber;
  int64_t revision = 0;
  std::string shortID;  // empty: the revision has none, and its document shows none
  std::string verifyURL;
};

// Why `pdf` is not a document the program could have made for the revision `marks` describe;
// empty when it is one. A file that does not parse says so.
std::string documentProblem(std::string_view pdf, const RevisionMarks& marks) {
  auto text = post::documentText(pdf);
  if (!text) return "does not read as a PDF this program writes";
  // The number and the revision stand as texts of their own; the code is drawn a letter at a
  // time, spaced out, so it is sought in the text joined up.
  bool number = false, revision = false;
  const std::string rev = fmt::format("{:02}", marks.revision);
  std::string joined;
  for (const std::string& run : *text) {
    const std::string_view shown = trimSpace(run);
    number = number || shown == marks.quoteNumber;
    revision = revision || shown == rev;
    joined += run;
  }
  const bool code = marks.shortID.empty() || joined.find(marks.shortID) != std::string::npos ||
                    joined.find(marks.verifyURL) != std::string::npos;
  std::vector<std::string> missing;
  if (!number) missing.push_back(fmt::format("the quote number {}", quote(marks.quoteNumber)));
  if (!revision) missing.push_back(fmt::format("the revision {}", rev));
  if (!code) missing.push_back(fmt::format("the verification code {}", quote(marks.shortID)));
  if (missing.empty()) return {};
  std::string list = missing[0];
  for (std::size_t i = 1; i < missing.size(); ++i)
    list += (i + 1 == missing.size() ? " or " : ", ") + missing[i];
  return "does not show " + list;
}

// The marks of revision `revision` of quotation `id`, as the server has them.
Result<RevisionMarks> revisionMarks(api::Client& c, int64_t id, int64_t revision) {
  json answer;
  if (auto st = c.Get(fmt::format("/v1/quotations/{}?revision={}", id, revision), &answer); !st) {
    return failure(st.error());
  }
  auto detail = api::readAnswer<api::QuotationDetail>(answer, "the quotation");
  if (!detail) return failure(detail.error());
  // Both are named in messages and sought in the file: a real number and code are short.
  constexpr std::size_t kLongest = 100;
  if (detail->QuoteNumber.empty() || detail->QuoteNumber.size() > kLongest ||
      detail->ShortID.size() > kLongest) {
    return failure(Error("read server response: the quotation has no usable quote number or code"));
  }
  RevisionMarks marks;
  marks.quoteNumber = detail->QuoteNumber;
  marks.revision = revision;
  marks.shortID = detail->ShortID;
  if (!marks.shortID.empty())
    marks.verifyURL = withoutUserInfo(c.BaseURL()) + "/v/" + marks.shortID;
  return marks;
}

// The upload replaces the customer's document of the revision, so the file must be one the
// program could have made for it; --force attaches another all the same.
Status runAttach(app& a, const AttachOpts& o) {
  const std::string& pdf = o.pdf;
  if (auto st = a.requireArgs(2, "a quotation id and a revision number"); !st) return st;
  auto ref = quotationRef(a, a.args[0]);
  if (!ref) return failure(ref.error());
  auto revision = a.parseID("revision", a.args[1]);
  if (!revision) return failure(revision.error());
  if (pdf.empty()) return failure(usagef(a.cmd, "--pdf is required"));
  auto data = platform::readFileIfExists(platform::pathFromUtf8(pdf), api::kDownloadLimit);
  if (data && !*data) data = failure(platform::errnoError(ENOENT));
  if (!data) return failure(wrap(data.error(), fmt::format("read {}", pdf)));
  const std::string& bytes = **data;
  auto c = a.client();
  if (!c) return failure(c.error());
  auto id = quotationID(**c, *ref);
  if (!id) return failure(id.error());
  auto marks = revisionMarks(**c, *id, *revision);
  std::string problem;
  if (!marks) {
    if (!o.force) return failure(marks.error());
    a.warn("attaching {} unchecked: {}", quote(pdf), marks.error());
  } else {
    problem = documentProblem(bytes, *marks);
  }
  const std::string what = fmt::format("revision {:02} of quotation {}", *revision,
                                       marks ? marks->quoteNumber : std::to_string(*id));
  if (!problem.empty()) {
    if (!o.force) {
      return failure(Error::withPayload(
          fmt::format("refused {} for {}: it {}; pass --force to attach it anyway", quote(pdf),
                      what, problem),
          ExitCoder{5}));
    }
    a.warn("attaching {} to {} although it {}", quote(pdf), what, problem);
  }
  json answer;
  if (auto st = (*c)->Put(fmt::format("/v1/quotations/{}/revisions/{}/document", *id, *revision),
                          {{"pdfBase64", base64Std(bytes)}, {"pdfPath", pdf}}, &answer);
      !st) {
    return st;
  }
  ordered_json out;
  out["attached"] = true;
  out["bytes"] = bytes.size();
  out["id"] = *id;
  out["revision"] = *revision;
  if (auto st = a.emitJSON(out); !st) return st;
  a.line("Attached {} to revision {:02} of quotation {}.", pdf, *revision, *id);
  return {};
}

}  // namespace

command attachCommand() {
  auto attach = std::make_shared<AttachOpts>();
  return leaf(
      "attach", "Attach a PDF to an existing revision (when the file was rendered elsewhere).",
      "nolt quotations attach <id> <revision> --pdf quote.pdf",
      [attach](FlagSet& fs) {
        fs.String("pdf", &attach->pdf, "", "the PDF file to attach (required)");
        fs.Bool("force", &attach->force, false,
                "attach a file that is not this revision's document, with a warning");
      },
      [attach](app& a) { return runAttach(a, *attach); });
}

}  // namespace nolt::cli
