/*
 * Backs three commands: one prints the build's version and active renderer, one compares the build
 * with the release the server publishes, and one shows the server's changelog. Each handler
 * refuses stray arguments first and returns the first failing status, so nothing is printed after
 * a failed step. The two that need the server go through anonClient, fetch JSON and turn it into a
 * typed record before using it. Results go to emitJSON first and then out as text lines.
 * releaseCommands ties the handlers to their command names.
 */
#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/commands.h"
#include "pdfengine/renderer.h"

namespace nolt::cli {

namespace {

using nlohmann::json;

Status runVersion(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  const std::string_view renderer = pdfengine::ActiveRenderer().Name();
  json v = {{"renderer", renderer}, {"version", NOLT_APP_VERSION}};
  if (auto st = a.emitJSON(v); !st) return st;
  a.line("{} ({})", NOLT_APP_VERSION, renderer);
  return {};
}

Status runUpdatesCheck(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.anonClient();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/app/latest", &answer); !st) return st;
  auto release = api::readAnswer<api::ReleaseInfo>(answer, "the release");
  if (!release) return failure(release.error());
  const std::string& latest = release->Latest;
  const std::string& minSupported = release->MinSupported;
  const std::string& notesUrl = release->NotesURL;
  // Only text entries are passed on; anything else in the table is not a download link.
  json downloads = json::object();
  // The type check matters because items() also walks arrays, using the index as key: a list of
  // two links would otherwise come out as platforms "0" and "1". With a non-object, downloads
  // stays an empty object, so the key is still present in the output.
  if (release->Downloads.is_object()) {
    for (const auto& [platform, url] : release->Downloads.items()) {
      if (url.is_string()) downloads[platform] = url;
    }
  }
  const std::string current = NOLT_APP_VERSION;
  // This is plain text equality with no ordering, so "1.2" and "1.2.0" count as different. The
  // minimum supported version is reported but plays no part in the result.
  const bool upToDate = current == latest;
  json v = {{"current", current},           {"downloads", downloads}, {"latest", latest},
            {"minSupported", minSupported}, {"notesUrl", notesUrl},   {"upToDate", upToDate}};
  if (auto st = a.emitJSON(v); !st) return st;
  a.field("This build", current);
  a.field("Latest", latest);
  a.field("Minimum supported", minSupported);
  a.field("Notes", notesUrl);
  a.line("{}", upToDate ? "Up to date." : "An update is available.");
  return {};
}

Status runChangelog(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.anonClient();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/app/changelog", &answer); !st) return st;
  auto changelog = api::readAnswer<api::Changelog>(answer, "the changelog");
  if (!changelog) return failure(changelog.error());
  // The output is written back from the parsed record, not copied from the server's raw answer.
  if (auto st = a.emitJSON(fields::write<json>(*changelog)); !st) return st;
  a.line("{}", multiline(changelog->Text));
  return {};
}

}  // namespace

std::vector<command> releaseCommands() {
  std::vector<command> out;
  out.push_back(leaf("version", "Print the CLI's version.", "nolt version", nullptr, runVersion));
  out.push_back(commandGroup("updates", "What the server says the current release is.",
                             {leaf("check", "Compare this build with the published release.",
                                   "nolt updates check", nullptr, runUpdatesCheck)}));
  out.push_back(leaf("changelog", "Print the release notes the server serves.", "nolt changelog",
                     nullptr, runChangelog));
  return out;
}

}  // namespace nolt::cli
