/*
 * Attaches typed payloads to failed requests' Error values, which MayHaveActed and StatusOf later
 * look up to classify the failure.
 */
#include "api/errors.h"

#include <nlohmann/json.hpp>

namespace nolt::api {

Error makeStatusError(StatusError status) {
  // Copied before the move below, since argument evaluation order is unspecified and the payload
  // needs its own Message.
  std::string message = status.Message;
  return Error::withPayload(std::move(message), std::move(status));
}

void to_json(nlohmann::json& j, const StatusError& status) {
  j = nlohmann::json{{"message", status.Message}};
}

Error makeTransportError(const Error& network, bool mayHaveActed) {
  return Error::withCauseAndPayload(
      fmt::format("reach the quotation server: {}", network.message()), network,
      TransportError{mayHaveActed});
}

bool MayHaveActed(const Error& err) {
  // An UnreadableAnswer decides alone; TransportError is consulted only without one, and neither
  // gives false.
  if (const auto* unread = as<UnreadableAnswer>(err)) return unread->changing;
  const auto* transport = as<TransportError>(err);
  return transport != nullptr && transport->mayHaveActed;
}

Error makeUnreadableAnswer(const Error& cause, std::string_view context, std::string_view received,
                           bool changing) {
  // Copies the bytes, so the error outlives the caller's buffer; 5000 received bytes keep the
  // first 4096, and fewer stay whole.
  return Error::withCauseAndPayload(
      fmt::format("{}: {}", context, cause.message()), cause,
      UnreadableAnswer{std::string(received.substr(0, kReceivedLimit)), changing});
}

int StatusOf(const Error& err) {
  const StatusError* status = as<StatusError>(err);
  return status ? status->StatusCode : 0;
}

}  // namespace nolt::api
