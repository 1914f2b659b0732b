/*
 * Makes a throwaway P-256 certificate that is its own issuer, writes it as PEM, and serves HTTPS
 * with it on a free loopback port from a background thread. The server's constructor needs its
 * order: certificate, server, port, thread. It returns once the server is running, so a test may
 * send requests at once. Clients come to trust the server through the PEM path that `settings()`
 * hands out.
 */
#include "net/testing/fake_tls_server.hpp"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace net::testing {
namespace fs = std::filesystem;

TestCertificate::TestCertificate(const fs::path& folder) : pem_(folder / "server.pem") {
  key_ = EVP_EC_gen("P-256");
  certificate_ = X509_new();
  // The field counts from zero: 2 means X.509 v3, the version that may carry the extensions added
  // below.
  X509_set_version(certificate_, 2);
  static long serial = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(certificate_), serial++);
  // Valid from a minute ago, so that a slightly earlier clock reading does not reject it.
  X509_gmtime_adj(X509_getm_notBefore(certificate_), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate_), 24 * 3600);
  X509_set_pubkey(certificate_, key_);
  X509_NAME* name = X509_get_subject_name(certificate_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, so the certificate can serve as its own root.
  X509_set_issuer_name(certificate_, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate_, certificate_, nullptr, nullptr, 0);
  const char* extensions[][2] = {{"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
                                 {"basicConstraints", "critical,CA:TRUE"},
                                 {"keyUsage", "critical,digitalSignature,keyCertSign"}};
  for (const auto& [ext_name, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf(nullptr, &context, ext_name, value);
    X509_add_ext(certificate_, extension, -1);
    X509_EXTENSION_free(extension);
  }
  X509_sign(certificate_, key_, EVP_sha256());
  FILE* file = std::fopen(pem_.c_str(), "w");
  if (!file) throw std::runtime_error("cannot write the certificate");
  PEM_write_X509(file, certificate_);
  std::fclose(file);
}

TestCertificate::~TestCertificate() {
  X509_free(certificate_);
  EVP_PKEY_free(key_);
}

FakeTlsServer::FakeTlsServer() {
  certificate_ = std::make_unique<TestCertificate>(folder_.path());
  server_ = std::make_unique<httplib::SSLServer>(certificate_->certificate(), certificate_->key());
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeTlsServer::~FakeTlsServer() {
  // `stop` makes `listen_after_bind` return; without it the join would wait forever.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeTlsServer::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string FakeTlsServer::localhost_base() const {
  return "https://localhost:" + std::to_string(port_);
}

ClientSettings FakeTlsServer::settings() const {
  ClientSettings settings;
  settings.timeout = std::chrono::seconds(5);
  settings.ca_file = certificate_->pem_file();
  return settings;
}

}  // namespace net::testing
