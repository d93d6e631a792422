// "/v1/admin/backup/...": the latest database dump and restoring from one (admin only).

#include "backup.h"

#include <nlohmann/json.hpp>

#include "reply.h"
#include "routes.h"

namespace nolt::devserver {

Result<BackupFile> NoBackups::latest() {
  return failure(httpError(404, "not_found", "no backups available"));
}

Result<RestoreReport> NoBackups::restore(std::string_view) {
  return failure(httpError(501, "not_implemented",
                           "this server keeps its records in memory; restoring a dump needs "
                           "its database"));
}

namespace {

void answerFailure(httplib::Response& res, const Error& err) {
  const HttpFailure* f = as<HttpFailure>(err);
  answerError(res, f ? f->status : 500, f ? f->code : "internal", err.message());
}

// A name that can stand inside the quoted Content-Disposition parameter as it is.
bool plainFileName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\' || c == '/') return false;
  }
  return true;
}

void download(State& state, const httplib::Request& req, httplib::Response& res) {
  if (auto admin = requireAdmin(state, req); !admin) return answerFailure(res, admin.error());
  auto file = state.backups->latest();
  if (!file) return answerFailure(res, file.error());
  const std::string name = plainFileName(file->name) ? file->name : "nolt-backup.dump";
  res.status = 200;
  res.set_header("Content-Disposition", fmt::format("attachment; filename=\"{}\"", name));
  res.set_content(std::move(file->data), "application/octet-stream");
}

void restore(State& state, const httplib::Request& req, httplib::Response& res) {
  if (auto admin = requireAdmin(state, req); !admin) return answerFailure(res, admin.error());
  if (!req.is_multipart_form_data() || !req.has_file("dump")) {
    return answerError(res, 400, "bad_request", "send the dump as the multipart file \"dump\"");
  }
  const std::string& dump = req.get_file_value("dump").content;
  if (dump.empty()) return answerError(res, 422, "invalid_input", "the dump is empty");
  if (!dump.starts_with(kDumpSignature)) {
    return answerError(res, 422, "invalid_input", "the file is not a Postgres custom-format dump");
  }
  auto report = state.backups->restore(dump);
  if (!report) return answerFailure(res, report.error());
  nlohmann::ordered_json body;
  body["safetySnapshot"] = report->safetySnapshot;
  body["quotations"] = report->quotations;
  body["revisions"] = report->revisions;
  body["restoreWarnings"] = report->restoreWarnings;
  body["auditWarning"] = report->auditWarning;
  res.status = 200;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

}  // namespace

void registerBackup(httplib::Server& server, State& state) {
  server.Get(
      "/v1/admin/backup/latest",
      [&state](const httplib::Request& req, httplib::Response& res) { download(state, req, res); });
  server.Post(
      "/v1/admin/backup/restore",
      [&state](const httplib::Request& req, httplib::Response& res) { restore(state, req, res); });
}

}  // namespace nolt::devserver
