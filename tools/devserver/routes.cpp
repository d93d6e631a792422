#include "routes.h"

#include <exception>
#include <string>

#include "reply.h"

namespace nolt::devserver {

namespace {

// Liveness, for monitoring and for the client's connection diagnosis.
Result<Reply> health(State&, const httplib::Request&, const Account*) {
  return ok({{"status", "ok"}});
}

constexpr Route kServiceRoutes[] = {
    {Method::Get, "/health", Access::Public, health},
    {Method::Get, "/healthz", Access::Public, health},
};

// The signed-in account of a request; a 401 refusal when its bearer token is missing, unknown,
// ended or belongs to a disabled account, and a 403 one when the route needs an admin and the
// account is not one.
Result<Account> caller(State& state, const httplib::Request& req, Access access) {
  auto user = state.accounts.authenticate(bearerToken(req));
  if (!user) return user;
  if (access == Access::Admin && user->role != "admin") {
    return failure(httpError(403, "forbidden", "this needs an admin account"));
  }
  return user;
}

Result<Reply> dispatch(State& state, const Route& row, const httplib::Request& req) {
  if (row.access == Access::Public) return row.handler(state, req, nullptr);
  auto user = caller(state, req, row.access);
  if (!user) return failure(user.error());
  return row.handler(state, req, &*user);
}

void serve(httplib::Server& server, State& state, const Route& row) {
  httplib::Server::Handler handler =
      route([&state, row](const httplib::Request& req) { return dispatch(state, row, req); });
  const std::string pattern(row.pattern);
  switch (row.method) {
    case Method::Get:
      server.Get(pattern, std::move(handler));
      break;
    case Method::Post:
      server.Post(pattern, std::move(handler));
      break;
    case Method::Put:
      server.Put(pattern, std::move(handler));
      break;
    case Method::Patch:
      server.Patch(pattern, std::move(handler));
      break;
    case Method::Delete:
      server.Delete(pattern, std::move(handler));
      break;
  }
}

}  // namespace

std::span<const std::span<const Route>> routeTable() {
  static const std::span<const Route> families[] = {
      authRoutes(),  userRoutes(),    clientRoutes(),  companyRoutes(), quotationRoutes(),
      draftRoutes(), requestRoutes(), releaseRoutes(), backupRoutes(),  kServiceRoutes,
  };
  return families;
}

void registerAll(httplib::Server& server, State& state) {
  for (std::span<const Route> family : routeTable()) {
    for (const Route& row : family)
      serve(server, state, row);
  }

  // A request with neither Content-Length nor Transfer-Encoding has an empty body (RFC 9112,
  // section 6.3), but httplib waits for the connection to close and then refuses it, which
  // would stall every bodiless POST for its read time-out. The header is added before httplib
  // reads the body; the request object is httplib's own mutable one, lent as const.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    bool mayHaveBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
    if (mayHaveBody && !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      const_cast<httplib::Request&>(req).set_header("Content-Length", "0");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // httplib answers unknown paths and wrong methods itself with an empty body; give them the
  // same error body as every other refusal.
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404) {
      answerError(res, 404, "not_found",
                  fmt::format("no such endpoint: {} {}", req.method, req.path));
    } else {
      answerError(res, res.status, "", fmt::format("request refused with status {}", res.status));
    }
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "internal server error";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = fmt::format("internal server error: {}", e.what());
        } catch (...) {
        }
        answerError(res, 500, "internal", what);
      });
}

}  // namespace nolt::devserver
