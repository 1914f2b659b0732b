#pragma once

// An HTTPS server on 127.0.0.1 for tests, with a self-signed certificate made on the spot for
// 127.0.0.1 and localhost. Clients trust it through `settings()`, which names the certificate
// as the only root: nothing in the client is switched off to reach it.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/testing/temp_dir.hpp"
#include "net/http_client.hpp"

namespace net::testing {

// A certificate and its key, and the certificate written as a PEM file.
class TestCertificate {
 public:
  explicit TestCertificate(const std::filesystem::path& folder);
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  X509* certificate() const { return certificate_; }
  EVP_PKEY* key() const { return key_; }
  const std::filesystem::path& pem_file() const { return pem_; }

 private:
  X509* certificate_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::filesystem::path pem_;
};

class FakeTlsServer {
 public:
  FakeTlsServer();
  ~FakeTlsServer();
  FakeTlsServer(const FakeTlsServer&) = delete;
  FakeTlsServer& operator=(const FakeTlsServer&) = delete;

  // Add handlers before the first request.
  httplib::SSLServer& server() { return *server_; }
  int port() const { return port_; }
  // "https://127.0.0.1:{port}" and "https://localhost:{port}".
  std::string base() const;
  std::string localhost_base() const;
  // A short time-out, and this server's certificate as the only root.
  ClientSettings settings() const;
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  base::testing::TempDir folder_{"corvel-tls"};
  std::unique_ptr<TestCertificate> certificate_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace net::testing
