#include "backup.h"

#include <nlohmann/json.hpp>

#include "reply.h"
#include "routes.h"
#include "state.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

void answer(httplib::Response& res, const Error& err) {
  const HttpFailure* f = as<HttpFailure>(err);
  answerError(res, f ? f->status : 500, f ? f->code : "internal", err.message());
}

void downloadLatest(State& state, const httplib::Request& req, httplib::Response& res) {
  auto admin = requireAdmin(state, req);
  if (!admin) return answer(res, admin.error());
  auto file = state.backups->latest();
  if (!file) return answer(res, file.error());
  res.status = 200;
  res.set_header("Content-Disposition", fmt::format("attachment; filename=\"{}\"", file->name));
  res.set_content(std::move(file->data), "application/octet-stream");
}

Result<Reply> restoreUpload(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  if (!req.is_multipart_form_data() || !req.has_file("dump")) {
    return failure(httpError(400, "bad_request", "send the dump as the multipart field \"dump\""));
  }
  const std::string& dump = req.get_file_value("dump").content;
  auto report = state.backups->restore(dump);
  if (!report) return failure(report.error());
  nlohmann::ordered_json body = {{"safetySnapshot", report->safetySnapshot},
                                 {"quotations", report->quotations},
                                 {"revisions", report->revisions},
                                 {"restoreWarnings", report->restoreWarnings},
                                 {"auditWarning", report->auditWarning}};
  return Reply{200, std::move(body), {}};
}

}  // namespace

Result<BackupFile> NoBackups::latest() {
  return failure(httpError(404, "not_found", "no backups available"));
}

Result<RestoreReport> NoBackups::restore(std::string_view) {
  return failure(httpError(501, "not_implemented",
                           "this server keeps its records in memory; restoring a dump needs "
                           "its database"));
}

void registerBackup(httplib::Server& server, State& state) {
  server.Get("/v1/admin/backup/latest",
             [&state](const httplib::Request& req, httplib::Response& res) {
               downloadLatest(state, req, res);
             });
  server.Post("/v1/admin/backup/restore", handle(state, restoreUpload));
}

}  // namespace nolt::devserver
