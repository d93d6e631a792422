// The two ways a request to the quotation server fails: the server answered with a status the
// operation does not accept (StatusError), or no answer came at all (TransportError). Both
// travel as payloads of Error values, so callers classify them with as<...>() along any chain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/error.h"

namespace nolt::api {

// The server's details when a revision changed under the caller ("po_version_conflict").
struct ConflictInfo {
  std::string Code;
  std::string CurrentState;
  std::string UpdatedByName;
  std::string UpdatedAt;
  int64_t CurrentVersion = 0;
  int64_t UpdatedBy = 0;
};

struct DeletionChangeInfo {
  std::string Field;
  std::string Label;
  std::string Before;
  std::string After;
};

// The server's details when a deletion chain changed under the caller ("deletion_chain_changed").
struct DeletionConflictInfo {
  std::vector<DeletionChangeInfo> Changes;
  std::string Preview;  // raw JSON text, kept undecoded
};

// Payload of an answer with an unaccepted status. The error's text is Message alone.
struct StatusError {
  std::optional<ConflictInfo> Conflict;
  std::optional<DeletionConflictInfo> Deletion;
  int StatusCode = 0;
  std::string Code;
  std::string Message;
};

// Written as JSON: the object {"message": Message}; the other fields stay out.
void to_json(nlohmann::json& j, const StatusError& status);

// Payload of a request that got no answer; the error's cause is the network failure.
struct TransportError {
  // The request changes something on the server and went out, at least in part, before the
  // failure: the server may have done it.
  bool mayHaveActed = false;
};

// Payload of the network failure itself (name lookup, connection, TLS, time-out): the innermost
// error of a TransportError chain. `curlCode` is the transfer library's result code.
struct NetworkError {
  int curlCode = 0;
};

// Payload of a success answer (2xx) whose body broke off, ran past its limit or did not decode:
// the server did what was asked, and only its account of it is lost.
struct UnreadableAnswer {
  // The first bytes of the body that did arrive (at most kReceivedLimit): what the server
  // managed to say may still name what it did.
  std::string received;
  // The request changed something on the server.
  bool changing = false;
};
inline constexpr std::size_t kReceivedLimit = 4096;

// "context: " + the cause's text, carrying UnreadableAnswer (with the first kReceivedLimit
// bytes of `received`) and keeping the cause.
Error makeUnreadableAnswer(const Error& cause, std::string_view context,
                           std::string_view received = {}, bool changing = false);

// An Error carrying `status`, whose text is status.Message.
Error makeStatusError(StatusError status);

// "reach the quotation server: " + the network failure's text, keeping it as the cause.
Error makeTransportError(const Error& network, bool mayHaveActed = false);

// Whether `err` says a request that changes something on the server went out and its answer
// was lost (none came, or a success broke off): the server may have done it, and running the
// command again may do it twice.
bool MayHaveActed(const Error& err);

// Whether the request failed on its way to the server (name lookup, connection, time-out, a
// dropped connection), which the network or a VPN would explain; false for a refused
// certificate, a local set-up error or an answer.
bool Unreachable(const Error& err);

// Whether the request got no answer within the per-request time-out.
bool TimedOut(const Error& err);

// StatusCode of the first StatusError along the chain, 0 when there is none.
int StatusOf(const Error& err);

}  // namespace nolt::api
