#include "api/trust.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Far above any real bundle (a system's whole set is a few hundred kilobytes).
constexpr std::uintmax_t kLargestBundle = 16u << 20;

// Empty when the file at `path` holds at least one PEM certificate, else what is wrong with it.
std::string bundleProblem(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return "is not a readable certificate file";
  if (size == 0) return "is empty";
  if (size > kLargestBundle) return "is larger than 16 MB, too large for a certificate bundle";
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size())) && in.gcount() == 0) {
    return "is not a readable certificate file";
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos &&
      text.find("-----BEGIN TRUSTED CERTIFICATE-----") == std::string::npos) {
    return "holds no PEM certificate";
  }
  return {};
}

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
    // The TLS library would trust nothing from such a file and every connection would fail
    // as if the server were at fault.
    if (std::string problem = bundleProblem(path); !problem.empty()) {
      return failure(errorf("{} names {}, which {}", name, quote(path), problem));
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
