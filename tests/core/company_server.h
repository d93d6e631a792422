// A loopback quotation server for the core's tests: it answers the client directory and the
// company resources with texts a test can change at any time, and counts the requests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "api/client.h"
#include "core/apiconfig.h"

namespace nolt::core::testing {

class CompanyServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  CompanyServer() : port_(http_.bind_to_any_port("127.0.0.1")) {
    for (const char* path : {"/v1/clients", "/v1/company", "/v1/company/units",
                             "/v1/company/labels", "/v1/admin/company/logo"}) {
      http_.Get(path, [this, path](const httplib::Request& req, httplib::Response& res) {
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
    http_.Post(
        "/v1/quotations/export",
        [this](const httplib::Request& req, httplib::Response& res) { reply("export", req, res); });
    http_.Put(R"(/v1/quotations/(\d+)/revisions/(\d+)/document)",
              [this](const httplib::Request& req, httplib::Response& res) {
                reply("document", req, res);
              });
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    // Every request goes through the client configured here.
    ConfigureAPI(api::New(fmt::format("http://127.0.0.1:{}", port_), [] { return "t0ken"; }));
  }

  ~CompanyServer() {
    ConfigureAPI(nullptr);
    for (int i = 0; i < 2000 && !http_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    http_.stop();
    thread_.join();
  }

  CompanyServer(const CompanyServer&) = delete;
  CompanyServer& operator=(const CompanyServer&) = delete;

  void set(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mu_);
    answers_[path] = Answer{status, std::move(body)};
  }

  int port() const { return port_; }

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

  httplib::Server http_;
  int port_;
  std::thread thread_;
  std::mutex mu_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::function<void(httplib::Response&)>> hooks_;
  std::map<std::string, std::string> bodies_;
  std::string documentPath_;
  std::string lastAuthorization_;
};

}  // namespace nolt::core::testing
