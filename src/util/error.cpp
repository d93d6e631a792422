/*
 * Builds immutable error nodes and follows their cause links; a wrapper shares its cause's node
 * rather than copying it, so identity comparison still works through wrapping.
 */
#include "util/error.h"

namespace nolt {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr, {}})) {}

Error Error::withCause(std::string message, const Error& cause) {
  return Error(std::make_shared<const Node>(Node{std::move(message), cause.node_, {}}));
}

std::optional<Error> Error::cause() const {
  if (!node_->cause) return std::nullopt;
  return Error(node_->cause);
}

Error wrap(const Error& cause, std::string_view context) {
  return Error::withCause(fmt::format("{}: {}", context, cause.message()), cause);
}

bool is(const Error& err, const Error& sentinel) {
  // Starts at err itself, so an unwrapped sentinel matches too.
  for (std::optional<Error> e = err; e; e = e->cause()) {
    if (e->sameAs(sentinel)) return true;
  }
  return false;
}

}  // namespace nolt
