/*
 * Builds the "net" command group, whose one command probes the API address and prints what each
 * connection stage took. runDiagnose validates the request count and the transport, runs
 * api::Diagnose once, then either emits the whole report as JSON or turns it into fields, a table
 * and a closing verdict through the small text helpers.
 */
#include <memory>

#include <nlohmann/json.hpp>

#include "api/diagnose.h"
#include "cli/app.h"
#include "cli/commands.h"
#include "util/text.h"

namespace nolt::cli {
namespace {

constexpr auto kDefaultDiagnoseTimeout = std::chrono::seconds(15);

// Joins detail and error without stray blanks: "x" with error "e" gives "x (e)", and an error
// alone gives "(e)".
std::string stageDetail(const api::DiagnoseStage& s) {
  std::string detail(trimSpace(s.Detail));
  if (s.Error.empty()) return detail;
  return detail.empty() ? fmt::format("({})", s.Error) : fmt::format("{} ({})", detail, s.Error);
}

std::string reuseText(const api::DiagnoseReport& r) {
  if (r.Reused) return fmt::format("reused in {:.1f} ms", r.ReuseMS);
  if (!r.ReuseError.empty()) return "failed: " + r.ReuseError;
  return "not reused";
}

// Any status below 500 counts as reaching the API, so a 404 still reads OK; a 503 reads REACHED.
std::string verdictLine(const api::DiagnoseReport& r) {
  if (!r.OK) return fmt::format("FAILED at {}: {}", r.ErrorStage, r.Error);
  if (r.Status < 500) return fmt::format("OK: reached the API in {:.1f} ms", r.TotalMS);
  return fmt::format("REACHED, but the server returned {}", r.Status);
}

// A failed connection is a report, not an error: once the checks of the command line pass, the
// command ends with status 0 and the verdict line tells the outcome.
Status runDiagnose(app& a, int64_t requests) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  if (requests <= 0) return failure(usagef(a.cmd, "--requests must be at least 1"));
  const std::string base = a.apiBase();
  if (auto st = checkTransport(base, a.insecure); !st) return st;

  api::DiagnoseOptions opts;
  // A zero or negative timeout means none was chosen, so the default applies.
  opts.Timeout = a.timeout > Duration::zero() ? a.timeout : kDefaultDiagnoseTimeout;
  // One probe, or two to test reuse; asking for 5 still sends 2 to Diagnose.
  opts.Requests = requests == 1 ? 1 : 2;
  const api::DiagnoseReport report = api::Diagnose(base, opts);
  if (a.wantsJSON()) return a.emitJSON(nlohmann::ordered_json(report));

  a.field("API", report.URL);
  std::vector<std::vector<std::string>> rows;
  for (const auto& s : report.Stages) {
    rows.push_back({s.Name, fmt::format("{:.1f} ms", s.DurationMS), stageDetail(s)});
  }
  a.table({"STAGE", "TIME", "DETAIL"}, rows);
  // Zero stands for no HTTP status, so the line is left out.
  if (report.Status != 0) {
    a.field("Status", fmt::format("{} {}", report.Status, report.HTTPVersion));
  }
  if (!report.RemoteAddr.empty()) a.field("Remote", report.RemoteAddr);
  if (requests > 1) a.field("Reuse", reuseText(report));
  a.blank();
  a.line("{}", verdictLine(report));
  return {};
}

}  // namespace

std::vector<command> netCommands() {
  auto requests = std::make_shared<int64_t>();
  std::vector<command> out;
  out.push_back(commandGroup("net", "Network diagnostics for the API connection.",
                             {leaf(
                                 "diagnose", "Measure the API connection stage by stage.",
                                 "nolt net diagnose [--requests N]",
                                 [requests](FlagSet& fs) {
                                   fs.Int("requests", requests.get(), 2,
                                          "probe requests; the second checks connection reuse");
                                 },
                                 [requests](app& a) { return runDiagnose(a, *requests); })}));
  return out;
}

}  // namespace nolt::cli
