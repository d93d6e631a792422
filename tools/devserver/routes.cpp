#include "routes.h"

#include <exception>

#include "reply.h"

namespace nolt::devserver {

httplib::Server::Handler handle(State& state, StateHandler fn) {
  return route([&state, fn](const httplib::Request& req) { return fn(state, req); });
}

void registerAll(httplib::Server& server, State& state) {
  registerAuth(server, state);
  registerUsers(server, state);

  // httplib answers unknown paths and wrong methods itself with an empty body; give them the
  // same error body as every other refusal.
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404) {
      answerError(res, 404, "not_found",
                  fmt::format("no such endpoint: {} {}", req.method, req.path));
    } else if (res.status == 400 && !req.has_header("Content-Length") &&
               req.get_header_value("Transfer-Encoding") != "chunked" &&
               (req.method == "POST" || req.method == "PUT" || req.method == "PATCH")) {
      // httplib refuses such a request before routing; a bodiless POST is the usual cause.
      answerError(
          res, 400, "bad_request",
          fmt::format("a {} needs a Content-Length header (0 when there is no body)", req.method));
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
