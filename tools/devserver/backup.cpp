// "/v1/admin/backup/...": downloading the latest dump of the server's data and restoring one,
// for admins only, answered by state.backups.

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "backup_store.h"
#include "routes.h"

namespace nolt::devserver {

namespace {

Result<Reply> downloadLatest(State& state, const httplib::Request&, const Account*) {
  auto file = state.backups->latest();
  if (!file) return failure(file.error());
  // The dump travels in raw, with body left null. Moving data out does not disturb name, which is
  // a separate member still needed for the header.
  return Reply{
      .status = 200,
      .body = nullptr,
      .raw = std::move(file->data),
      .contentType = "application/octet-stream",
      .headers = {{"Content-Disposition", fmt::format("attachment; filename=\"{}\"", file->name)}}};
}

// The dump comes as the multipart field "dump".
Result<Reply> restoreUpload(State& state, const httplib::Request& req, const Account*) {
  // Both checks answer 400 before the store is called. What the dump contains is for restore() to
  // judge.
  if (!req.is_multipart_form_data() || !req.has_file("dump")) {
    return failure(httpError(400, "bad_request", "send the dump as the multipart field \"dump\""));
  }
  // Binding to the content member keeps the returned form data alive until the function ends, so
  // restore() can take a view of it.
  const std::string& dump = req.get_file_value("dump").content;
  auto report = state.backups->restore(dump);
  if (!report) return failure(report.error());
  // Filled by position: three of the fields are strings, so swapping two of them would still
  // compile.
  return Reply{.status = 200,
               .body = fields::write(api::RestoreReport{report->safetySnapshot, report->quotations,
                                                        report->revisions, report->restoreWarnings,
                                                        report->auditWarning})};
}

constexpr Route kRoutes[] = {
    {Method::Get, "/v1/admin/backup/latest", Access::Admin, downloadLatest},
    {Method::Post, "/v1/admin/backup/restore", Access::Admin, restoreUpload},
};

}  // namespace

std::span<const Route> backupRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
