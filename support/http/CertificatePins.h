#pragma once
// Accepts a server whose own certificate is, byte for byte, one of the trusted
// certificates, even when that certificate is not self-signed. mbedTLS takes
// only self-signed certificates as trust anchors for a server's own
// certificate, so a pinned certificate issued by an unknown root would be
// refused without this. Internal to the HTTP transport.
//
// The name check is not touched: a pinned certificate with the wrong name is
// still refused, and so is a different certificate with the right name.

#include <cstdint>
#include <string>
#include <vector>

struct mbedtls_x509_crt;

namespace support {

class CertificatePins {
 public:
  // The PEM texts that requests trust; texts that do not parse are skipped
  // here (the transport refuses them anyway when it loads them as roots).
  explicit CertificatePins(const std::vector<std::string>& pemCertificates);
  CertificatePins(const CertificatePins&) = delete;
  CertificatePins& operator=(const CertificatePins&) = delete;

  [[nodiscard]] bool empty() const { return pinned_.empty(); }

  // Puts the pin check in front of the verify callback that the TLS
  // configuration (an mbedtls_ssl_config) already has; that callback still runs
  // after it. This object must outlive every handshake made with the
  // configuration.
  void install(void* sslConfig);

  // Called for each certificate of a verified chain, from the top down to the
  // server's own (depth 0), with mbedTLS's verdict in `flags`. Public for tests.
  void adjust(const unsigned char* der, std::size_t derLength, int depth, std::uint32_t* flags);

 private:
  static int verify(void* self, mbedtls_x509_crt* certificate, int depth, std::uint32_t* flags);

  std::vector<std::vector<unsigned char>> pinned_;
  int (*next_)(void*, mbedtls_x509_crt*, int, std::uint32_t*) = nullptr;
  void* nextContext_ = nullptr;
  std::uint32_t upperFlags_ = 0;
};

}  // namespace support
