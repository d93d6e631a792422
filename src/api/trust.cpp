#include "api/trust.h"

#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "util/quote.h"
#include "util/text.h"

namespace nolt::api {
namespace {

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(trimSpace(v));
}

// The TLS library's verification results (its X509_V_ERR_* numbers, stable across its
// versions) that this program explains in words.
enum : long {
  kVerifyOK = 0,
  kNotRecorded = 1,  // the transfer library's starting value, kept when it stops before the chain
  kUnableToGetIssuer = 2,
  kNotYetValid = 9,
  kExpired = 10,
  kSelfSignedLeaf = 18,
  kSelfSignedInChain = 19,
  kUnableToGetIssuerLocally = 20,
  kUnableToVerifyLeaf = 21,
  kRevoked = 23,
  kHostnameMismatch = 62,
  kIPAddressMismatch = 64,
};

}  // namespace

Result<TrustSettings> TrustFromEnvironment() {
  TrustSettings out;
  for (const char* name : {"NOLT_CA_BUNDLE", "SSL_CERT_FILE"}) {
    std::string path = envValue(name);
    if (path.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      return failure(
          errorf("{} names {}, which is not a readable certificate file", name, quote(path)));
    }
    out.CAFile = std::move(path);
    out.CAFileSource = name;
    out.OnlyTheseAuthorities = std::string_view(name) == "NOLT_CA_BUNDLE";
    break;
  }
  if (std::string dir = envValue("SSL_CERT_DIR"); !dir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      return failure(errorf("SSL_CERT_DIR names {}, which is not a directory", quote(dir)));
    }
    out.CADir = std::move(dir);
  }
  return out;
}

void ApplyTrust(void* curlHandle, const TrustSettings& trust) {
  CURL* handle = static_cast<CURL*>(curlHandle);
  if (!trust.CAFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, trust.CAFile.c_str());
  if (!trust.CADir.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAPATH, trust.CADir.c_str());
  } else if (trust.OnlyTheseAuthorities) {
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // Verification stays on whatever else is set; these are the library's defaults, restated so
  // no earlier use of a shared handle can have switched them off.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

std::optional<std::string> CertificateProblem(int curlCode, long verifyResult,
                                              std::string_view host, const TrustSettings& trust) {
  if (curlCode != CURLE_PEER_FAILED_VERIFICATION) return std::nullopt;
  std::string why, hint;
  switch (verifyResult) {
    case kExpired:
      why = "it has expired";
      hint = "the server needs a renewed certificate, or this machine's clock is wrong";
      break;
    case kNotYetValid:
      why = "it is not valid yet";
      hint = "check this machine's clock";
      break;
    case kUnableToGetIssuer:
    case kSelfSignedLeaf:
    case kSelfSignedInChain:
    case kUnableToGetIssuerLocally:
    case kUnableToVerifyLeaf:
      why = "it was issued by an unknown authority";
      hint = trust.CAFileSource.empty()
                 ? "if this network uses its own certificate authority, set NOLT_CA_BUNDLE to a "
                   "file holding that authority's certificate"
                 : fmt::format("the certificates in {} ({}) do not include its issuer",
                               trust.CAFileSource, quote(trust.CAFile));
      break;
    case kRevoked:
      why = "it has been revoked";
      hint = "the server needs a new certificate";
      break;
    // The transfer library checks the name itself, and a wrong name stops it before it records
    // the chain's result, which then still reads "not recorded" (or "OK").
    case kVerifyOK:
    case kNotRecorded:
    case kHostnameMismatch:
    case kIPAddressMismatch:
      why = "it does not name this host (name mismatch)";
      hint = "use the address the certificate was issued for";
      break;
    default:
      why = fmt::format("it failed verification (code {})", verifyResult);
      hint = "NOLT_CA_BUNDLE can name the certificate authority this network uses";
      break;
  }
  return fmt::format("the certificate of {} was refused: {}; {}", host, why, hint);
}

std::string HostOf(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return {};
  std::string out(host);
  curl_free(host);
  if (out.size() >= 2 && out.front() == '[' && out.back() == ']')
    out = out.substr(1, out.size() - 2);
  return out;
}

}  // namespace nolt::api
