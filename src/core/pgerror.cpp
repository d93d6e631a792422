/*
 * Turns a database exception into an Error that carries the SQLSTATE, and reads that code back
 * from an error.
 */
#include "core/pgerror.h"

#include <pqxx/except>

namespace nolt::core {

namespace {

constexpr size_t kMaxMessage = 300;

}  // namespace

Error pgError(const std::exception& e) {
  std::string state;
  if (const auto* sql = dynamic_cast<const pqxx::sql_error*>(&e)) state = sql->sqlstate();
  std::string text;
  bool space = false;
  for (unsigned char c : std::string_view(e.what())) {
    if (c < 0x20 || c == 0x7f || c == ' ') {
      // Blanks and control characters become one pending space, written only before a later
      // visible character: "\nA\n B\n" gives "A B".
      space = !text.empty();
      continue;
    }
    if (space) text += ' ';
    space = false;
    text += static_cast<char>(c);
    if (text.size() >= kMaxMessage) break;
  }
  if (text.empty()) text = "database failure";
  return Error::withPayload(std::move(text), PgError{std::move(state)});
}

std::string_view pgState(const Error& err) {
  const PgError* p = as<PgError>(err);
  return p ? std::string_view(p->SQLState) : std::string_view();
}

}  // namespace nolt::core
