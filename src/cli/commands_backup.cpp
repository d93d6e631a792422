/*
 * Fetches the server's database dump into a local file, and uploads such a file to replace the
 * database. Each leaf's flag callback fills an option object that its run callback reads later, so
 * parsing has to come before the run. A restore makes its local checks on arguments, file and
 * consent before it asks for a client, so a refused one uploads nothing. Both commands emit their
 * JSON result before the text lines, and only once the work has succeeded.
 */
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/display.h"
#include "cli/progress.h"
#include "cli/userfiles.h"
#include "platform/paths.h"
#include "util/quote.h"

namespace nolt::cli {

using api::restoreFrom;
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The largest dump read for a restore: the same bound as a download, so any dump this program
// can fetch it can also put back.
constexpr std::size_t kMaxDumpBytes = api::kDownloadLimit;
// Smaller than this is not a real database dump, unless --force says it is.
constexpr int64_t kSmallestDump = 4096;

// `force` waives the smallest-size check alone: the upper limit, the PGDMP header and --yes apply
// with or without it.
struct RestoreOpts {
  std::string file;
  bool force = false;
};

// The whole dump is held in memory until its destination is settled. A path from --out is used as
// given; only a name taken from the server goes through downloadNameProblem.
Status runDownload(app& a, const std::string& out) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  // The lambda bounds the life of the progress line: it is destroyed when the download returns,
  // before any error or result is printed.
  auto file = [&] {
    ProgressLine progress(a, "Downloading", false);
    return (*c)->Download("/v1/admin/backup/latest", "nolt-backup.dump", progress.func());
  }();
  if (!file) {
    // The one server message recognised by its text: an empty store is not a failure of ours.
    if (file.error().message().find("no backups available") != std::string::npos) {
      return failure(Error("the server has no backups yet"));
    }
    return failure(file.error());
  }
  std::string path = out;
  if (path.empty()) {
    // A name the server chose must not replace a file, hidden or not, without being asked to.
    if (std::string problem = downloadNameProblem(file->Name); !problem.empty()) {
      return failure(
          errorf("the server named the dump {}, which {}; choose where to write it "
                 "with --out",
                 quote(file->Name), problem));
    }
    path = file->Name;
  }
  // Writing comes before the JSON, so a failed write never reports a result.
  if (auto st = writeFile(path, file->Data); !st) return st;
  if (auto st = a.emitJSON(
          json{{"bytes", file->Data.size()}, {"out", path}, {"serverFilename", file->Name}});
      !st) {
    return st;
  }
  a.line("Wrote {} ({}).", path, humanBytes(static_cast<int64_t>(file->Data.size())));
  // The suggested command leaves out --yes, so running it as shown stops at the confirmation check
  // in runRestore unless assumeYes is set.
  a.note("This is a Postgres custom-format dump: restore it with `{}`.",
         commandLine({"nolt", "backup", "restore", "--file", path}));
  return {};
}

Status runRestore(app& a, const RestoreOpts& opts) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  if (opts.file.empty()) return failure(usagef(a.cmd, "--file is required"));
  const std::string& path = opts.file;
  // The size is looked at before the content, so a directory or an oversized file is refused
  // without being read into memory.
  auto status = statFile(path);
  if (!status) return failure(status.error());
  if (status->isDirectory) return failure(usagef(a.cmd, fmt::format("{} is a directory", path)));
  if (status->size > static_cast<int64_t>(kMaxDumpBytes)) {
    return failure(errorf("{} is {} bytes, more than the {} bytes ({}) a restore may upload", path,
                          status->size, kMaxDumpBytes,
                          humanBytes(static_cast<int64_t>(kMaxDumpBytes))));
  }
  // The file can change after statFile, so the limit is passed again here and the checks below use
  // the bytes read, not the earlier size.
  auto data = readRegularFile(path, kMaxDumpBytes);
  if (!data) return failure(data.error());
  if (data->empty()) return failure(errorf("{} is empty", path));
  if (!data->starts_with("PGDMP")) {
    return failure(
        errorf("{} is not a Postgres custom-format dump (it should start with PGDMP); "
               "a plain .sql file will not restore",
               path));
  }
  const auto size = static_cast<int64_t>(data->size());
  // A 4095-byte dump is refused without --force; one of 4096 bytes passes.
  if (!opts.force && size < kSmallestDump) {
    return failure(
        errorf("{} is only {}, too small to be a real backup; pass --force if you are "
               "sure",
               path, humanBytes(size)));
  }
  // There is no prompt here: without --yes the command ends in a usage error. Coming after the
  // file checks, it asks for consent only for a dump that could be sent.
  if (!a.assumeYes) {
    return failure(usagef(a.cmd, fmt::format("restoring replaces everything on {} with {}; "
                                             "re-run with --yes to confirm",
                                             a.apiBase(), path)));
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  a.note("Uploading {}\u2026", humanBytes(size));
  // Only the last component of the path goes to the server and into the messages: dumps/a.dump is
  // sent as a.dump.
  const std::string base = platform::pathToUtf8(platform::pathFromUtf8(path).filename());
  json answer;
  // A success whose account is lost must not send anyone to restore a second time.
  const auto restoredUnread = [&](const Error& cause) {
    return failure(toldAnswerLost(wrap(cause, fmt::format("the server restored {}, but its answer "
                                                          "could not be read; do not restore it "
                                                          "again",
                                                          base))));
  };
  {
    ProgressLine progress(a, "Uploading", true);
    if (auto st =
            (*c)->Upload("/v1/admin/backup/restore", "dump", base, *data, &answer, progress.func());
        !st) {
      // Only an UnreadableAnswer is taken to mean that the restore happened; other upload failures
      // go back unchanged.
      if (as<api::UnreadableAnswer>(st.error())) return restoredUnread(st.error());
      return st;
    }
  }
  // The upload has succeeded by now, so an answer that does not parse gets the same "do not
  // restore it again" error.
  auto report = restoreFrom(answer);
  if (!report) return restoredUnread(report.error());
  if (auto st = a.emitJSON(toJson(*report)); !st) return st;
  a.field("Restored", base);
  a.field("Quotations", std::to_string(report->Quotations));
  a.field("Revisions", std::to_string(report->Revisions));
  if (!report->SafetySnapshot.empty()) a.field("Safety snapshot", report->SafetySnapshot);
  // Warnings do not change the status: the database is already replaced, so the command still
  // succeeds.
  if (!report->RestoreWarnings.empty()) {
    a.warn("pg_restore reported warnings:\n{}", multiline(report->RestoreWarnings));
  }
  if (!report->AuditWarning.empty()) a.warn("{}", report->AuditWarning);
  return {};
}

}  // namespace

// The callbacks outlive this function and capture the shared pointers by value, so a leaf's flag
// and run callbacks see the same object.
std::vector<command> backupCommands() {
  auto downloadOut = std::make_shared<std::string>();
  auto restore = std::make_shared<RestoreOpts>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "backup", "The server's database dump (admin).",
      {leaf(
           "download", "Download the most recent database dump.",
           "nolt backup download [--out backups/nolt.dump]",
           [downloadOut](FlagSet& fs) {
             fs.String("out", downloadOut.get(), "",
                       "where to write it (default: the name the server reports, in this "
                       "directory)");
           },
           [downloadOut](app& a) { return runDownload(a, *downloadOut); }),
       leaf(
           "restore",
           "Replace the server's database with a dump. Destructive, and deliberately awkward.",
           "nolt backup restore --file backup.dump --yes",
           [restore](FlagSet& fs) {
             fs.String("file", &restore->file, "", "the dump to upload (required)");
             fs.Bool("force", &restore->force, false, "also proceed when the dump looks small");
           },
           [restore](app& a) { return runRestore(a, *restore); })}));
  return out;
}

}  // namespace nolt::cli
