/*
 * Lists, approves and rejects two kinds of account request, deletions and email changes, with one
 * set of functions. What differs between the kinds sits in a Queue value, which requestsCommands
 * fills in and requestsQueue hands to each subcommand. Listing fetches the rows and shows them as
 * JSON and a table. Approving fetches the same rows again to name the subject in a confirmation
 * question, and posts only once that is accepted; rejecting posts straight away.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"

namespace nolt::cli {

using api::AccountRequestRow;
using api::listField;
using api::requestFrom;
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// One queue of account requests: where it lives on the server and what approving it means.
struct Queue {
  // Doubles as the subcommand name and as the value runList and requestSubject compare against, so
  // renaming a queue means changing those comparisons too.
  std::string noun;  // "deletions" or "emails"
  std::string listPath;
  // Filled in through fmt::runtime, so a malformed placeholder is not caught at compile time but
  // throws when the command runs. With id 7, the deletions path becomes
  // /v1/admin/deletion-requests/7/approve.
  std::string approvePath;  // with {} for the request id
  std::string rejectPath;
  std::string question;  // with {} for the request's subject
};

Result<std::vector<AccountRequestRow>> fetchRows(api::Client& c, const Queue& q) {
  json answer;
  if (auto st = c.Get(q.listPath, &answer); !st) return failure(st.error());
  auto list = listField(answer, "requests", "request list");
  if (!list) return failure(list.error());
  std::vector<AccountRequestRow> rows;
  // One row that can't be read fails the whole fetch, so callers never get a partial list.
  for (const auto& row : *list) {
    auto r = requestFrom(row);
    if (!r) return failure(r.error());
    rows.push_back(std::move(*r));
  }
  return rows;
}

Status runList(app& a, const Queue& q) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  auto rows = fetchRows(**c, q);
  if (!rows) return failure(rows.error());
  ordered_json list = ordered_json::array();
  for (const auto& r : *rows)
    list.push_back(toJson(r));
  // Comes before the empty check, so an empty queue still yields a count of 0 and an empty
  // requests array. The ordered type keeps count ahead of requests.
  if (auto st = a.emitJSON(ordered_json{{"count", rows->size()}, {"requests", list}}); !st) {
    return st;
  }
  if (rows->empty()) {
    a.line("Nothing waiting.");
    return {};
  }
  std::vector<std::vector<std::string>> table;
  for (const auto& r : *rows) {
    // Rows lacking an email show the user id instead, such as "user 42". DETAIL holds the proposed
    // address if there is one, otherwise the display name.
    table.push_back({std::to_string(r.ID),
                     r.Email.empty() ? fmt::format("user {}", r.UserID) : r.Email,
                     r.ProposedEmail.empty() ? r.DisplayName : "wants " + r.ProposedEmail, r.Status,
                     r.RequestedAt});
  }
  a.table({"ID", "ACCOUNT", "DETAIL", "STATUS", "REQUESTED"}, table);
  if (q.noun == "deletions") {
    a.note(
        "Approving deletes the account for good, so nothing that belongs to them can be "
        "attributed any more.");
  }
  return {};
}

// Who a request is about, for the confirmation question; "request <id>" when that cannot be
// found out.
std::string requestSubject(app& a, const Queue& q, int64_t id) {
  const std::string fallback = fmt::format("request {}", id);
  auto c = a.client();
  // Failures here are swallowed because the lookup only supplies wording for the question;
  // decideRequest obtains its own client afterwards and reports errors from that.
  if (!c) return fallback;
  auto rows = fetchRows(**c, q);
  if (!rows) return fallback;
  for (const auto& r : *rows) {
    if (r.ID != id) continue;
    std::string subject = r.Email;
    // For an email change the new address leads, since the question reads "Move the account to
    // {}?": going from A to B gives "B (now A)".
    if (q.noun == "emails" && !r.ProposedEmail.empty()) {
      subject = fmt::format("{} (now {})", r.ProposedEmail, r.Email);
    }
    return subject.empty() ? fallback : subject;
  }
  return fallback;
}

std::string titleCase(std::string word) {
  // Lowercase ASCII letters sit 32 above their capitals, so 'r' (114) becomes 'R' (82). An empty
  // word or any other first character is left alone.
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
  return word;
}

Status decideRequest(app& a, const Queue& q, const std::string& decision) {
  if (auto st = a.requireArgs(1, "a request id"); !st) return st;
  auto id = a.parseID("request id", a.args[0]);
  if (!id) return failure(id.error());
  const bool approve = decision == "approve";
  // Only approval asks first. A confirm that returns a failing status ends the command here,
  // before anything is posted.
  if (approve) {
    const std::string subject = requestSubject(a, q, *id);
    if (auto st = a.confirm(fmt::format(fmt::runtime(q.question), subject)); !st) return st;
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  const std::string path = fmt::format(fmt::runtime(approve ? q.approvePath : q.rejectPath), *id);
  if (auto st = (*c)->Post(path, {}, &answer); !st) return st;
  auto decided = api::readAnswer<api::Decision>(answer, "the decision");
  if (!decided) return failure(decided.error());
  const std::string& status = decided->Status;
  if (auto st = a.emitJSON(json{{"decision", decision}, {"id", *id}, {"status", status}}); !st) {
    return st;
  }
  // The server's status wins when it sends one; otherwise the line is built from the decision, for
  // example "Reject request 7."
  if (!status.empty()) {
    a.line("Request {}: {}.", *id, status);
  } else {
    a.line("{} request {}.", titleCase(decision), *id);
  }
  return {};
}

// The handlers capture q by value because the reference points to a temporary made in
// requestsCommands, which is gone by the time a command runs. Capturing by reference would leave
// them dangling.
command requestsQueue(const std::string& summary, const Queue& q) {
  return commandGroup(
      q.noun, summary,
      {leaf("list", "Show what is waiting.", fmt::format("nolt requests {} list", q.noun), nullptr,
            [q](app& a) { return runList(a, q); }),
       leaf("approve", "Carry the request out.",
            fmt::format("nolt requests {} approve <id>", q.noun), nullptr,
            [q](app& a) { return decideRequest(a, q, "approve"); }),
       leaf("reject", "Turn the request down, leaving things as they are.",
            fmt::format("nolt requests {} reject <id>", q.noun), nullptr,
            [q](app& a) { return decideRequest(a, q, "reject"); })});
}

}  // namespace

std::vector<command> requestsCommands() {
  std::vector<command> out;
  // Queue is filled by position and all its fields are strings, so swapping the approve and reject
  // paths would still compile. Keep the order noun, list, approve, reject, question.
  out.push_back(commandGroup(
      "requests", "Account requests waiting for an admin's decision (admin).",
      {requestsQueue(
           "Accounts asking to be deleted.",
           Queue{"deletions", "/v1/admin/deletion-requests",
                 "/v1/admin/deletion-requests/{}/approve", "/v1/admin/deletion-requests/{}/reject",
                 "Permanently delete {} and everything that belongs to them?"}),
       requestsQueue(
           "Email address changes waiting to be approved.",
           Queue{"emails", "/v1/admin/email-change-requests",
                 "/v1/admin/email-change-requests/{}/approve",
                 "/v1/admin/email-change-requests/{}/reject", "Move the account to {}?"})}));
  return out;
}

}  // namespace nolt::cli
