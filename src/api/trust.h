// Which certificate authorities the HTTPS connections to the quotation server trust, and how a
// refused server certificate is explained. Verification is never turned off: a company network
// whose proxy or server certificates come from its own authority names that authority's
// certificate file in NOLT_CA_BUNDLE instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::api {

struct TrustSettings {
  std::string CAFile;        // PEM bundle used instead of the system's; empty keeps the system's
  std::string CADir;         // hashed certificate directory; empty keeps the system's
  std::string CAFileSource;  // the variable that named CAFile
  // CAFile's bytes, where the TLS library would open the file by a name in the ANSI code page
  // (Windows): read here under its UTF-8 name instead and handed over in memory.
  std::string CABundle;
  // Only CAFile (and CADir when set) is trusted, not the system's certificate directory.
  bool OnlyTheseAuthorities = false;
};

// NOLT_CA_BUNDLE, else SSL_CERT_FILE, names the bundle; SSL_CERT_DIR names the directory. Empty
// values count as unset. A bundle named by NOLT_CA_BUNDLE is the only one trusted (with
// SSL_CERT_DIR when that is set too); SSL_CERT_FILE, like the TLS library's own reading of it,
// replaces only the system's bundle file. Fails when a bundle is not a regular file, is empty
// or holds no PEM certificate, or the directory is not a directory, since the TLS library would
// otherwise block on a pipe or quietly trust nothing.
[[nodiscard]] Result<TrustSettings> TrustFromEnvironment();

// Sets the transfer handle's authorities from `trust`; fields left empty keep the defaults.
void ApplyTrust(void* curlHandle, const TrustSettings& trust);

// When `curlCode` is a refused server certificate, the sentence that says for `host` why
// (expired, unknown issuer, name mismatch, ...) and where to point NOLT_CA_BUNDLE. The reason
// comes from `verifyResult`, the TLS library's verification result for the transfer, or, with
// Windows' TLS (which records none), from the Windows status the transfer library names in
// `libraryText`, its error text; a refusal whose reason neither tells reads "it is not trusted"
// with that text. Nullopt for other failures.
std::optional<std::string> CertificateProblem(int curlCode, long verifyResult,
                                              std::string_view libraryText, std::string_view host,
                                              const TrustSettings& trust);

// The host part of an absolute URL, without brackets; empty when it has none.
std::string HostOf(std::string_view url);

}  // namespace nolt::api
