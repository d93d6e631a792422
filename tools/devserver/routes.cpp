#include "routes.h"

#include <exception>

#include "backup.h"
#include "reply.h"

namespace nolt::devserver {

httplib::Server::Handler handle(State& state, StateHandler fn) {
  return route([&state, fn](const httplib::Request& req) { return fn(state, req); });
}

void registerAll(httplib::Server& server, State& state) {
  registerAuth(server, state);
  registerUsers(server, state);
  registerClients(server, state);
  registerCompany(server, state);
  registerQuotations(server, state);
  registerDrafts(server, state);
  registerRequests(server, state);
  registerRelease(server, state);
  registerBackup(server, state);

  // Liveness, for monitoring and for the client's connection diagnosis; no sign-in needed.
  for (const char* path : {"/health", "/healthz"}) {
    server.Get(path, route([](const httplib::Request&) -> Result<Reply> {
                 return ok({{"status", "ok"}});
               }));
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
