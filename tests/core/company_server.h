// A loopback quotation server for the core's tests: it answers the client directory and the
// company resources with texts a test can change at any time, and counts the requests.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "api/client.h"
#include "core/apiconfig.h"
#include "loopback.h"

namespace nolt::core::testing {

class CompanyServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  CompanyServer() {
    for (const char* path : {"/v1/clients", "/v1/company", "/v1/company/units",
                             "/v1/company/labels", "/v1/admin/company/logo"}) {
      server_.http.Get(path, [this, path](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu_);
        ++hits_[path];
        lastAuthorization_ = req.get_header_value("Authorization");
        auto it = answers_.find(path);
        const Answer a =
            it == answers_.end() ? Answer{404, R"({"error":"not found"})"} : it->second;
        res.status = a.status;
        res.set_content(a.body, "application/json");
      });
    }
    // Filing and attaching: the answers are set under "export" and "document"; the bodies
    // received are kept.
    server_.http.Post(
        "/v1/quotations/export",
        [this](const httplib::Request& req, httplib::Response& res) { reply("export", req, res); });
    server_.http.Put(R"(/v1/quotations/(\d+)/revisions/(\d+)/document)",
                     [this](const httplib::Request& req, httplib::Response& res) {
                       reply("document", req, res);
                     });
    // Every request goes through the client configured here.
    ConfigureAPI(api::New(server_.Start(), [] { return "t0ken"; }));
  }

  ~CompanyServer() { ConfigureAPI(nullptr); }

  CompanyServer(const CompanyServer&) = delete;
  CompanyServer& operator=(const CompanyServer&) = delete;

  void set(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mu_);
    answers_[path] = Answer{status, std::move(body)};
  }

  int port() const { return server_.port(); }

  // Runs before the answer under `key` is sent (the request already received), and may take
  // the answer over: a stalled body, a folder removed under the client.
  void onRequest(const std::string& key, std::function<void(httplib::Response&)> hook) {
    std::lock_guard lock(mu_);
    hooks_[key] = std::move(hook);
  }

  int hits(const std::string& path) {
    std::lock_guard lock(mu_);
    return hits_[path];
  }

  // The last body received on "export" or "document", and the path of the last "document".
  std::string body(const std::string& key) {
    std::lock_guard lock(mu_);
    return bodies_[key];
  }
  std::string documentPath() {
    std::lock_guard lock(mu_);
    return documentPath_;
  }

  std::string lastAuthorization() {
    std::lock_guard lock(mu_);
    return lastAuthorization_;
  }

 private:
  void reply(const std::string& key, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    ++hits_[key];
    bodies_[key] = req.body;
    if (key == "document") documentPath_ = req.path;
    auto it = answers_.find(key);
    const Answer a = it == answers_.end() ? Answer{404, R"({"error":"not found"})"} : it->second;
    res.status = a.status;
    res.set_content(a.body, "application/json");
    if (auto hook = hooks_.find(key); hook != hooks_.end() && hook->second) hook->second(res);
  }

  std::mutex mu_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::function<void(httplib::Response&)>> hooks_;
  std::map<std::string, std::string> bodies_;
  std::string documentPath_;
  std::string lastAuthorization_;
  // Last, so that it stops before the state its handlers use goes.
  nolt::testing::LoopbackServer server_;
};

}  // namespace nolt::core::testing
