#include "api/trust.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "api/client.h"
#include "certs.h"
#include "loopback.h"

namespace nolt::api {
namespace {

// Sets the trust variables for one case and clears them afterwards.
class TrustEnv {
 public:
  TrustEnv(const std::string& bundle, const std::string& certFile) {
    for (const char* name : kNames)
      unsetenv(name);
    if (!bundle.empty()) setenv("NOLT_CA_BUNDLE", bundle.c_str(), 1);
    if (!certFile.empty()) setenv("SSL_CERT_FILE", certFile.c_str(), 1);
  }
  ~TrustEnv() {
    for (const char* name : kNames)
      unsetenv(name);
  }

 private:
  static constexpr const char* kNames[] = {"NOLT_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"};
};

TEST(Trust, RefusedCertificatesSayWhyAndWhereToPointTheBundle) {
  nolt::testing::TestAuthority ca;
  const auto good = ca.issue("good");
  const auto expired = ca.issue("expired", "IP:127.0.0.1,DNS:localhost", -1);
  const auto elsewhere = ca.issue("elsewhere", "DNS:elsewhere.test");
  nolt::testing::TestAuthority other;
  ASSERT_EQ(ca.error(), "");
  ASSERT_EQ(other.error(), "");
  const std::string bundle = ca.caCert().string();
  const std::string otherBundle = other.caCert().string();
  const struct {
    const char* name;
    nolt::testing::TestAuthority::Issued cert;
    std::string bundle, certFile;
    std::string want;  // empty: the request succeeds
  } cases[] = {
      {"unknown issuer", good, "", "",
       "the certificate of 127.0.0.1 was refused: it was issued by an unknown authority; if this "
       "network uses its own certificate authority, set NOLT_CA_BUNDLE to a file holding that "
       "authority's certificate"},
      {"bundle", good, bundle, "", ""},
      {"standard variable", good, "", bundle, ""},
      {"bundle wins", good, bundle, "/nonexistent/ca.pem", ""},
      {"another authority", good, otherBundle, "",
       "it was issued by an unknown authority; the certificates in NOLT_CA_BUNDLE (\"" +
           otherBundle + "\") do not include its issuer"},
      {"expired", expired, bundle, "", "was refused: it has expired"},
      {"name mismatch", elsewhere, bundle, "", "was refused: it does not name this host"},
  };
  for (const auto& c : cases) {
    nolt::testing::TlsServer server(c.cert.cert.c_str(), c.cert.key.c_str());
    ASSERT_TRUE(server.ok()) << c.name;
    server.http.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    const std::string url = server.Start();
    TrustEnv env(c.bundle, c.certFile);
    Status st = New(url)->Health();
    if (c.want.empty()) {
      EXPECT_TRUE(st.has_value()) << c.name << ": " << st.error().message();
      continue;
    }
    ASSERT_FALSE(st.has_value()) << c.name;
    const std::string& message = st.error().message();
    EXPECT_TRUE(message.starts_with("reach the quotation server: GET \"" + url + "/healthz\": "))
        << message;
    EXPECT_NE(message.find(c.want), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(as<TransportError>(st.error()), nullptr) << c.name;
  }
}

// Windows' TLS records no verification result; the transfer library names the Windows status in
// its error text instead, and that status gives the same reasons as the result does elsewhere.
TEST(Trust, WindowsStatusesGiveTheSameReasons) {
  TrustSettings none;
  const struct {
    int code;
    const char* text;
    const char* want;  // empty: not a refused certificate
  } cases[] = {
      {CURLE_SSL_CONNECT_ERROR,
       "schannel: next InitializeSecurityContext failed: SEC_E_UNTRUSTED_ROOT (0x80090325) - The "
       "certificate chain was issued by an authority that is not trusted.",
       "it was issued by an unknown authority; if this network uses its own certificate "
       "authority, set NOLT_CA_BUNDLE"},
      {CURLE_PEER_FAILED_VERIFICATION,
       "schannel: CertGetCertificateChain trust error CERT_TRUST_IS_UNTRUSTED_ROOT",
       "it was issued by an unknown authority"},
      {CURLE_PEER_FAILED_VERIFICATION,
       "schannel: CertGetCertificateChain trust error CERT_TRUST_IS_NOT_TIME_VALID",
       "it has expired"},
      {CURLE_SSL_CONNECT_ERROR,
       "SEC_E_CERT_EXPIRED (0x80090328) - The received certificate has "
       "expired.",
       "it has expired"},
      {CURLE_PEER_FAILED_VERIFICATION,
       "schannel: CertGetNameString() failed to match connection hostname (localhost) against "
       "server certificate names",
       "it does not name this host (name mismatch)"},
      {CURLE_PEER_FAILED_VERIFICATION, "SEC_E_WRONG_PRINCIPAL (0x80090322)",
       "it does not name this host (name mismatch)"},
      {CURLE_SSL_CONNECT_ERROR, "CRYPT_E_REVOKED (0x80092010)", "it has been revoked"},
      // A company authority without revocation lists: not an untrusted chain, and not a
      // network failure either.
      {CURLE_SSL_CONNECT_ERROR,
       "schannel: next InitializeSecurityContext failed: Unknown error (0x80092012) - The "
       "revocation function was unable to check revocation for the certificate.",
       "Windows could not check whether it was revoked (its authority names no revocation "
       "list)"},
      {CURLE_PEER_FAILED_VERIFICATION,
       "schannel: CertGetCertificateChain trust error CERT_TRUST_REVOCATION_STATUS_UNKNOWN",
       "(its authority names no revocation list)"},
      {CURLE_SSL_CONNECT_ERROR,
       "schannel: next InitializeSecurityContext failed: CRYPT_E_REVOCATION_OFFLINE (0x80092013)",
       "(the revocation server could not be reached); check that this machine can reach"},
      // A handshake that failed for another reason is no verdict on the certificate.
      {CURLE_SSL_CONNECT_ERROR, "schannel: failed to receive handshake, SSL/TLS connection failed",
       ""},
  };
  for (const auto& c : cases) {
    auto got = CertificateProblem(c.code, 0, c.text, "localhost", none);
    if (*c.want == '\0') {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text;
    EXPECT_TRUE(got->starts_with("the certificate of localhost was refused: ")) << *got;
    EXPECT_NE(got->find(c.want), std::string::npos) << c.text << "\n" << *got;
  }
}

TEST(Trust, ABundleThatTrustsNothingIsASetUpErrorNotANetworkOne) {
  nolt::testing::TempDir dir;
  const auto empty = dir.path() / "empty.pem";
  const auto text = dir.path() / "notes.pem";
  std::ofstream(empty).flush();
  std::ofstream(text) << "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n";
  const struct {
    std::string bundle;
    std::string problem;
  } cases[] = {
      {dir.path().string(), "is not a readable certificate file"},
      {empty.string(), "is empty"},
      {text.string(), "holds no PEM certificate"},
  };
  for (const auto& c : cases) {
    TrustEnv env(c.bundle, "");
    Status st = New("https://127.0.0.1:9")->Health();
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(),
              "NOLT_CA_BUNDLE names \"" + c.bundle + "\", which " + c.problem);
    EXPECT_EQ(as<TransportError>(st.error()), nullptr);
  }
}

}  // namespace
}  // namespace nolt::api
