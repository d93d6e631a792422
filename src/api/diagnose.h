// Stage-by-stage measurement of the road to the quotation server: name lookup, each connection
// attempt, the TLS handshake, the first byte of the answer and the whole answer, then whether a
// second request reuses the connection. It sends no credentials and never fails as a call:
// every outcome, a failure included, is described in the report.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/fields.h"

#include "api/trust.h"
#include "util/error.h"

namespace nolt::api {

// Looks up `host` and returns its addresses as text ("127.0.0.1", "::1") in the order in which
// they are to be tried.
using ResolveFunc = std::function<Result<std::vector<std::string>>(std::string_view host)>;

// Durations of zero or less take the defaults noted beside them.
struct DiagnoseOptions {
  std::chrono::nanoseconds Timeout{0};        // both requests together; 15 s
  std::chrono::nanoseconds DialTimeout{0};    // one connection attempt; 5 s
  std::chrono::nanoseconds TLSTimeout{0};     // the TLS handshake; 5 s
  std::chrono::nanoseconds HeaderTimeout{0};  // the answer's header once the request is out; 10 s
  int Requests = 0;      // 1: one request; any other value: a second one checks connection reuse
  ResolveFunc Resolver;  // empty: the system's resolver
  std::optional<TrustSettings> TLSConfig;  // empty: TrustFromEnvironment()
};

struct DiagnoseStage {
  std::string Name;  // dns, connect, tls, ttfb or total
  double DurationMS = 0;
  std::string Detail;
  std::string Error;
};

struct DiagnoseReport {
  std::string URL;
  bool OK = false;  // the first request got an answer, whatever its status
  int Status = 0;
  std::string HTTPVersion;  // "HTTP/1.1", "HTTP/2.0", ...
  std::string RemoteAddr;   // address and port of the connection used
  bool Reused = false;      // the second request reused the first one's connection
  double ReuseMS = 0;
  std::string ReuseError;
  double DNSMS = 0;
  double ConnectMS = 0;
  double TLSMS = 0;
  double TTFBMS = 0;   // from the start of the request to the answer's first byte
  double TotalMS = 0;  // from the start of the request until the body has been read
  std::vector<DiagnoseStage> Stages;
  std::string ErrorStage;  // dns, connect, tls, header or request
  std::string Error;
};

// The report's JSON: its keys in declaration order, the optional ones left out when empty.
void to_json(nlohmann::ordered_json& j, const DiagnoseReport& report);

// `base` without its trailing "/" characters and without user-info ("user:password@"), followed
// by "/health".
std::string DiagnoseURL(std::string_view base);

DiagnoseReport Diagnose(std::string_view base, DiagnoseOptions options);

}  // namespace nolt::api

namespace nolt::fields {

template <>
struct Table<api::DiagnoseStage> {
  using R = api::DiagnoseStage;
  static constexpr auto rows = std::tuple{
      field("name", &R::Name),
      field("durationMs", &R::DurationMS),
      field("detail", &R::Detail, {.omitEmpty = true}),
      field("error", &R::Error, {.omitEmpty = true}),
  };
};

template <>
struct Table<api::DiagnoseReport> {
  using R = api::DiagnoseReport;
  static constexpr Rule kOptional{.omitEmpty = true};
  static constexpr auto rows = std::tuple{
      field("url", &R::URL),
      field("ok", &R::OK),
      field("status", &R::Status, kOptional),
      field("httpVersion", &R::HTTPVersion, kOptional),
      field("remoteAddr", &R::RemoteAddr, kOptional),
      field("reused", &R::Reused),
      field("reuseMs", &R::ReuseMS, kOptional),
      field("reuseError", &R::ReuseError, kOptional),
      field("dnsMs", &R::DNSMS),
      field("connectMs", &R::ConnectMS),
      field("tlsMs", &R::TLSMS),
      field("ttfbMs", &R::TTFBMS),
      field("totalMs", &R::TotalMS),
      field("stages", &R::Stages, {.nullWhenEmpty = true}),
      field("errorStage", &R::ErrorStage, kOptional),
      field("error", &R::Error, kOptional),
  };
};

}  // namespace nolt::fields
