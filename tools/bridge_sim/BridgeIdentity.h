#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace bridgesim {

struct EvpKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, EvpKeyFree>;
using CertPtr = std::unique_ptr<X509, X509Free>;

// How a bridge presents itself over HTTPS.
enum class CertificateKind {
  SelfSigned,  // one self-signed certificate named after the bridge
  Chain,       // a leaf named after the bridge, then the root that signed it
  LeafOnly,    // only the leaf; the root that signed it is never sent
};

[[nodiscard]] bool ParseCertificateKind(const std::string& text, CertificateKind& kind);
[[nodiscard]] const char* CertificateKindName(CertificateKind kind);

// The key and certificates one bridge serves. Made fresh for each bridge, and again when a test asks
// for a changed certificate, so that a pinned copy no longer matches.
struct BridgeIdentity {
  CertificateKind kind = CertificateKind::SelfSigned;
  KeyPtr leafKey;
  CertPtr leaf;
  KeyPtr rootKey;  // empty for SelfSigned
  CertPtr root;    // empty for SelfSigned

  // PEM texts: the leaf, the root (empty for SelfSigned), and the chain as the server sends it.
  [[nodiscard]] std::string LeafPem() const;
  [[nodiscard]] std::string RootPem() const;
  [[nodiscard]] std::string ServedChainPem() const;
};

// Makes P-256 keys and certificates whose common name is `commonName`. Returns nullptr on an OpenSSL failure.
[[nodiscard]] std::unique_ptr<BridgeIdentity> MakeBridgeIdentity(const std::string& commonName, CertificateKind kind);

[[nodiscard]] std::string CertificatePem(X509* cert);

}  // namespace bridgesim
