// Reading the JSON object the quotation server sends with a refusing answer. The message and the
// details are read in separate passes over the same bytes, so a malformed detail never costs
// the user the server's message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "api/errors.h"

namespace nolt::api {

// The longest server message passed on, in bytes.
inline constexpr std::size_t kMaxMessageBytes = 200;

// The "error" text of `body`, cut to at most kMaxMessageBytes bytes on a character boundary;
// empty when the body is not a JSON object or its "error" is empty or not a string.
std::string ErrorText(std::string_view body);

struct ErrorDetails {
  std::string Code;
  std::optional<ConflictInfo> Conflict;          // code "po_version_conflict" only
  std::optional<DeletionConflictInfo> Deletion;  // code "deletion_chain_changed" only
};

// The "code" of `body` and the conflict details that code announces; all empty when the body is
// not a JSON object or any key read here holds the wrong JSON type.
ErrorDetails ErrorDetailsOf(std::string_view body);

}  // namespace nolt::api
