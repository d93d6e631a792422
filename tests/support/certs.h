// A throwaway certificate authority and server certificates it signed, made with the openssl
// command in a temporary directory when a test runs (nothing of it is ever committed).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testing.h"

namespace nolt::testing {

class TestAuthority {
 public:
  // Makes the authority's key and certificate.
  TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  // Empty when everything so far was made; else what failed, with openssl's output.
  const std::string& error() const { return error_; }
  std::filesystem::path caCert() const { return dir_.path() / "ca.pem"; }

  struct Issued {
    std::filesystem::path cert;
    std::filesystem::path key;
  };
  // A server certificate named `name` (also the file stem) for the subjectAltName entries
  // `altNames` ("IP:127.0.0.1,DNS:localhost"), valid from now for `days` days; a negative
  // count makes one that has already expired. Sets error() on failure.
  Issued issue(const std::string& name, const std::string& altNames = "IP:127.0.0.1,DNS:localhost",
               int days = 2);

 private:
  bool openssl(const std::vector<std::string>& args);

  TempDir dir_;
  std::string error_;
};

}  // namespace nolt::testing
