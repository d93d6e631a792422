// Error values: failures travel up the call chain as values, never as exceptions.
//
// An Error is a cheap immutable handle to a node holding the full message text, an optional
// cause, and an optional typed payload. Wrapping keeps the cause as a value, so as<Kind>() and
// is() see through any number of wrappers; callers classify errors by kind, never by text.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace nolt {

class Error {
 public:
  // A plain error with this message.
  explicit Error(std::string message);

  // An error carrying a typed payload that as<Kind>() finds along any chain holding it.
  template <class Kind>
  static Error withPayload(std::string message, Kind payload) {
    return Error(std::make_shared<const Node>(
        Node{std::move(message), nullptr, std::any(std::move(payload))}));
  }

  // An error whose message is given whole and which keeps `cause` inspectable.
  static Error withCause(std::string message, const Error& cause);

  // Same as withCause, with a payload as well.
  template <class Kind>
  static Error withCauseAndPayload(std::string message, const Error& cause, Kind payload) {
    return Error(std::make_shared<const Node>(
        Node{std::move(message), cause.node_, std::any(std::move(payload))}));
  }

  const std::string& message() const { return node_->message; }

  // The wrapped error, if any.
  std::optional<Error> cause() const;

  // The payload of this node only (not the chain); null when it holds another kind or none.
  template <class Kind>
  const Kind* payload() const {
    return std::any_cast<Kind>(&node_->payload);
  }

  // Identity: true when both handles share one node (a sentinel compared with itself).
  bool sameAs(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
    std::any payload;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// `return failure(err);` from a function returning Result<T> or Status.
inline std::unexpected<Error> failure(Error err) {
  return std::unexpected<Error>(std::move(err));
}

// A plain error from a {fmt} format.
template <class... Args>
Error errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// "context: cause", keeping the cause inspectable.
Error wrap(const Error& cause, std::string_view context);

// The first payload of this kind along the chain, outermost first; null when there is none.
template <class Kind>
const Kind* as(const Error& err) {
  for (std::optional<Error> e = err; e; e = e->cause()) {
    if (const Kind* p = e->payload<Kind>()) return p;
  }
  return nullptr;
}

// Whether `sentinel` (by identity, never by text) stands anywhere along the chain of `err`.
bool is(const Error& err, const Error& sentinel);

}  // namespace nolt

template <>
struct fmt::formatter<nolt::Error> : fmt::formatter<std::string_view> {
  auto format(const nolt::Error& err, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(err.message(), ctx);
  }
};
