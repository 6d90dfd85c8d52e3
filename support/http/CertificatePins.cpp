/*
 * Turns the trusted PEM texts into DER byte strings and, during a handshake, compares the server's
 * own certificate with them. install() puts verify() into the TLS configuration; on each call
 * adjust() edits the flags first, and the callback found there before then sees the edited flags.
 * upperFlags_ carries findings from one call to the next, so one object serves one chain walk at a
 * time.
 */
#include "support/http/CertificatePins.h"

#include <mbedtls/ssl.h>
#include <mbedtls/x509.h>
#include <mbedtls/x509_crt.h>

#include <algorithm>
#include <memory>

namespace support {
namespace {

struct ParsedCertificate {
  ParsedCertificate() { mbedtls_x509_crt_init(&chain); }
  ~ParsedCertificate() { mbedtls_x509_crt_free(&chain); }
  ParsedCertificate(const ParsedCertificate&) = delete;
  ParsedCertificate& operator=(const ParsedCertificate&) = delete;
  mbedtls_x509_crt chain;
};

}  // namespace

CertificatePins::CertificatePins(const std::vector<std::string>& pemCertificates) {
  for (const std::string& pem : pemCertificates) {
    ParsedCertificate parsed;
    // The PEM parser wants the terminating zero counted in the length.
    if (mbedtls_x509_crt_parse(&parsed.chain, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1) <
        0) {
      continue;
    }
    // A PEM text may hold several certificates, and each one becomes a pin. The raw.p test matters
    // because an initialised but unfilled chain still has a first node, with no bytes in it.
    for (const mbedtls_x509_crt* c = &parsed.chain; c != nullptr && c->raw.p != nullptr; c = c->next) {
      pinned_.emplace_back(c->raw.p, c->raw.p + c->raw.len);
    }
  }
}

void CertificatePins::install(void* sslConfig) {
  auto* config = static_cast<mbedtls_ssl_config*>(sslConfig);
  next_ = config->MBEDTLS_PRIVATE(f_vrfy);
  nextContext_ = config->MBEDTLS_PRIVATE(p_vrfy);
  mbedtls_ssl_conf_verify(config, &CertificatePins::verify, this);
}

void CertificatePins::adjust(const unsigned char* der, std::size_t derLength, int depth, std::uint32_t* flags) {
  if (depth > 0) {
    // Held back until the server's own certificate is seen: when that one is
    // pinned, the rest of the chain does not matter.
    upperFlags_ |= *flags;
    *flags = 0;
    return;
  }
  const bool pinned = std::any_of(pinned_.begin(), pinned_.end(), [&](const auto& p) {
    return p.size() == derLength && std::equal(p.begin(), p.end(), der);
  });
  // A pin clears only the missing trust: flags of NOT_TRUSTED | CN_MISMATCH (0x08 | 0x04) become
  // 0x04, so a wrong name still fails.
  if (pinned) {
    *flags &= ~static_cast<std::uint32_t>(MBEDTLS_X509_BADCERT_NOT_TRUSTED);
  } else {
    *flags |= upperFlags_;
  }
  // Depth 0 ends the walk; flags left here would count against the next chain.
  upperFlags_ = 0;
}

int CertificatePins::verify(void* self, mbedtls_x509_crt* certificate, int depth, std::uint32_t* flags) {
  auto& pins = *static_cast<CertificatePins*>(self);
  pins.adjust(certificate->raw.p, certificate->raw.len, depth, flags);
  return pins.next_ != nullptr ? pins.next_(pins.nextContext_, certificate, depth, flags) : 0;
}

}  // namespace support
