// PostgreSQL failures as error values: the one place the database library's exceptions become
// ours, with the server's error code kept so callers classify by kind, never by text.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::core {

// The payload of a failure the database reported: its five-character SQLSTATE ("23505" for a
// unique violation), empty for a failure with none (a lost connection, a conversion).
struct PgError {
  std::string SQLState;
};

inline constexpr std::string_view kUniqueViolation = "23505";
inline constexpr std::string_view kForeignKeyViolation = "23503";
inline constexpr std::string_view kCheckViolation = "23514";

// The exception's message on one line (the library's are multi-line), cut to a readable
// length, with a PgError payload.
Error pgError(const std::exception& e);

// The SQLSTATE along the chain of `err`, or "" when it holds none.
std::string_view pgState(const Error& err);

}  // namespace nolt::core
