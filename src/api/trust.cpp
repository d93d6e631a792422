#include "api/trust.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "util/text.h"

namespace nolt::api {
namespace {

// Far more than any bundle of authorities; a larger file is not one.
[[maybe_unused]] constexpr std::size_t kBundleLimit = 16 << 20;

std::string envValue(const char* name) {
  auto v = platform::getEnv(name);
  return v ? std::string(trimSpace(*v)) : std::string();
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

enum class Reason {
  None,
  Expired,
  NotYetValid,
  UnknownIssuer,
  Revoked,
  NameMismatch,
  // Windows could not learn whether the certificate was revoked: no revocation list or
  // responder named, or none reachable. A company authority without either causes it.
  RevocationUnknown,
  RevocationOffline,
};

// Windows' TLS records no verification result; the transfer library names the Windows status
// instead, as its symbolic name and hexadecimal code (the handshake's SEC_E_*, CERT_E_* and
// CRYPT_E_* statuses) or, when it checks the chain against a bundle itself, as the chain's
// CERT_TRUST_* flag. These names and numbers are Windows' own and do not change.
Reason windowsReason(std::string_view text) {
  static constexpr struct {
    std::string_view token;
    Reason reason;
  } kStatuses[] = {
      {"0x80090325", Reason::UnknownIssuer},  // SEC_E_UNTRUSTED_ROOT
      {"0x800B0109", Reason::UnknownIssuer},  // CERT_E_UNTRUSTEDROOT
      {"0x800B010A", Reason::UnknownIssuer},  // CERT_E_CHAINING
      {"CERT_TRUST_IS_UNTRUSTED_ROOT", Reason::UnknownIssuer},
      {"CERT_TRUST_IS_PARTIAL_CHAIN", Reason::UnknownIssuer},
      {"0x80090328", Reason::Expired},  // SEC_E_CERT_EXPIRED
      {"0x800B0101", Reason::Expired},  // CERT_E_EXPIRED
      {"CERT_TRUST_IS_NOT_TIME_VALID", Reason::Expired},
      {"0x80092010", Reason::Revoked},  // CRYPT_E_REVOKED
      {"CERT_TRUST_IS_REVOKED", Reason::Revoked},
      {"0x80092012", Reason::RevocationUnknown},  // CRYPT_E_NO_REVOCATION_CHECK
      {"CERT_TRUST_REVOCATION_STATUS_UNKNOWN", Reason::RevocationUnknown},
      {"0x80092013", Reason::RevocationOffline},  // CRYPT_E_REVOCATION_OFFLINE
      {"CERT_TRUST_IS_OFFLINE_REVOCATION", Reason::RevocationOffline},
      {"0x80090322", Reason::NameMismatch},  // SEC_E_WRONG_PRINCIPAL
      {"0x800B010F", Reason::NameMismatch},  // CERT_E_CN_NO_MATCH
      // The transfer library's own name check against the certificate's names.
      {"failed to match connection hostname", Reason::NameMismatch},
  };
  const std::string lower = toLower(text);
  for (const auto& s : kStatuses) {
    if (lower.find(toLower(s.token)) != std::string::npos) return s.reason;
  }
  return Reason::None;
}

Reason resultReason(long verifyResult) {
  switch (verifyResult) {
    case kExpired:
      return Reason::Expired;
    case kNotYetValid:
      return Reason::NotYetValid;
    case kUnableToGetIssuer:
    case kSelfSignedLeaf:
    case kSelfSignedInChain:
    case kUnableToGetIssuerLocally:
    case kUnableToVerifyLeaf:
      return Reason::UnknownIssuer;
    case kRevoked:
      return Reason::Revoked;
    // The transfer library checks the name itself, and a wrong name stops it before it records
    // the chain's result, which then still reads "not recorded" (or "OK").
    case kVerifyOK:
    case kNotRecorded:
    case kHostnameMismatch:
    case kIPAddressMismatch:
      return Reason::NameMismatch;
    default:
      return Reason::None;
  }
}

bool windowsTLS() {
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  return v != nullptr && v->ssl_version != nullptr &&
         std::string_view(v->ssl_version).starts_with("Schannel");
}

// The library's error text as a reason: printable ASCII only, and not without end.
std::string libraryReason(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() >= 200) {
      out += "...";
      break;
    }
    out += c >= 0x20 && c < 0x7f ? c : ' ';
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out;
}

// Far above any real bundle (a system's whole set is a few hundred kilobytes).
constexpr std::uintmax_t kLargestBundle = 16u << 20;

// Empty when the file at `path` holds at least one PEM certificate, else what is wrong with it.
std::string bundleProblem(const std::filesystem::path& path) {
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
    if (!std::filesystem::is_regular_file(platform::pathFromUtf8(path), ec)) {
      return failure(errorf("{} names {}, which is not a readable certificate file", name,
                            platform::quotePath(path)));
    }
    // The TLS library would trust nothing from such a file and every connection would fail
    // as if the server were at fault.
    if (std::string problem = bundleProblem(platform::pathFromUtf8(path)); !problem.empty()) {
      return failure(errorf("{} names {}, which {}", name, platform::quotePath(path), problem));
    }
#ifdef _WIN32
    auto bytes = platform::readFileIfExists(platform::pathFromUtf8(path), kBundleLimit);
    if (!bytes || !*bytes || (*bytes)->empty()) {
      return failure(errorf("{} names {}, which is not a readable certificate file", name,
                            platform::quotePath(path)));
    }
    out.CABundle = std::move(**bytes);
#endif
    out.CAFile = std::move(path);
    out.CAFileSource = name;
    out.OnlyTheseAuthorities = std::string_view(name) == "NOLT_CA_BUNDLE";
    break;
  }
  if (std::string dir = envValue("SSL_CERT_DIR"); !dir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(platform::pathFromUtf8(dir), ec)) {
      return failure(
          errorf("SSL_CERT_DIR names {}, which is not a directory", platform::quotePath(dir)));
    }
    out.CADir = std::move(dir);
  }
  return out;
}

void ApplyTrust(void* curlHandle, const TrustSettings& trust) {
  CURL* handle = static_cast<CURL*>(curlHandle);
  if (!trust.CABundle.empty()) {
    curl_blob blob{const_cast<char*>(trust.CABundle.data()), trust.CABundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  } else if (!trust.CAFile.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, trust.CAFile.c_str());
  }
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
                                              std::string_view libraryText, std::string_view host,
                                              const TrustSettings& trust) {
  const bool refused = curlCode == CURLE_PEER_FAILED_VERIFICATION;
  Reason reason = windowsReason(libraryText);
  // Windows' TLS ends the handshake with a connect error, not a refusal, when its own check of
  // the chain fails; the status it names tells the two apart.
  if (!refused && !(curlCode == CURLE_SSL_CONNECT_ERROR && reason != Reason::None))
    return std::nullopt;
  if (reason == Reason::None && !windowsTLS()) reason = resultReason(verifyResult);
  std::string why, hint;
  switch (reason) {
    case Reason::Expired:
      why = "it has expired";
      hint = "the server needs a renewed certificate, or this machine's clock is wrong";
      break;
    case Reason::NotYetValid:
      why = "it is not valid yet";
      hint = "check this machine's clock";
      break;
    case Reason::UnknownIssuer:
      why = "it was issued by an unknown authority";
      hint = trust.CAFileSource.empty()
                 ? "if this network uses its own certificate authority, set NOLT_CA_BUNDLE to a "
                   "file holding that authority's certificate"
                 : fmt::format("the certificates in {} ({}) do not include its issuer",
                               trust.CAFileSource, platform::quotePath(trust.CAFile));
      break;
    case Reason::Revoked:
      why = "it has been revoked";
      hint = "the server needs a new certificate";
      break;
    case Reason::NameMismatch:
      why = "it does not name this host (name mismatch)";
      hint = "use the address the certificate was issued for";
      break;
    case Reason::RevocationUnknown:
      why =
          "Windows could not check whether it was revoked (its authority names no revocation "
          "list)";
      hint =
          "the authority's administrators can publish a revocation list or an OCSP responder "
          "in the certificates they issue";
      break;
    case Reason::RevocationOffline:
      why =
          "Windows could not check whether it was revoked (the revocation server could not be "
          "reached)";
      hint =
          "check that this machine can reach the authority's revocation list, or try again "
          "later";
      break;
    case Reason::None:
      if (windowsTLS()) {
        why = libraryText.empty()
                  ? "it is not trusted"
                  : fmt::format("it is not trusted ({})", libraryReason(libraryText));
      } else {
        why = fmt::format("it failed verification (code {})", verifyResult);
      }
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
