#include "backup.h"

#include <nlohmann/json.hpp>

#include "reply.h"
#include "routes.h"
#include "state.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

class NoBackups final : public Backups {
 public:
  Result<BackupFile> latest() override { return failure(none()); }
  Result<RestoreOutcome> restore(std::string_view) override { return failure(none()); }

 private:
  static Error none() { return httpError(404, "not_found", "no backups available"); }
};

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
  res.set_header("Content-Disposition", fmt::format("attachment; filename=\"{}\"", file->filename));
  res.set_content(std::move(file->bytes), "application/octet-stream");
}

Result<Reply> restoreUpload(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  if (!req.is_multipart_form_data() || !req.has_file("dump")) {
    return failure(httpError(400, "bad_request", "send the dump as the multipart field \"dump\""));
  }
  const std::string& dump = req.get_file_value("dump").content;
  auto outcome = state.backups->restore(dump);
  if (!outcome) return failure(outcome.error());
  int64_t quotations = 0, revisions = 0;
  for (const FiledQuotation& q : state.quotations.list()) {
    ++quotations;
    revisions += static_cast<int64_t>(q.revisions.size());
  }
  nlohmann::ordered_json body = {{"safetySnapshot", outcome->safetySnapshot},
                                 {"quotations", quotations},
                                 {"revisions", revisions},
                                 {"restoreWarnings", outcome->restoreWarnings},
                                 {"auditWarning", outcome->auditWarning}};
  return Reply{200, std::move(body)};
}

}  // namespace

std::unique_ptr<Backups> noBackups() {
  return std::make_unique<NoBackups>();
}

void registerBackup(httplib::Server& server, State& state) {
  server.Get("/v1/admin/backup/latest",
             [&state](const httplib::Request& req, httplib::Response& res) {
               downloadLatest(state, req, res);
             });
  server.Post("/v1/admin/backup/restore", handle(state, restoreUpload));
}

}  // namespace nolt::devserver
