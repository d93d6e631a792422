#include "api/trust.h"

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
    nolt::testing::TlsServer server(c.cert.cert.string(), c.cert.key.string());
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
