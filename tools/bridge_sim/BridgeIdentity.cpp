/*
 * Builds the keys and X.509 certificates that a simulated bridge serves, using OpenSSL.
 * MakeBridgeIdentity makes the leaf key, then either signs the leaf with that same key or first
 * makes a root and signs the leaf with the root's key. Issue does the work for both roles, and the
 * PEM methods turn the results into text. Smart pointers own the keys and certificates, so an
 * early return frees what was made so far.
 */
#include "tools/bridge_sim/BridgeIdentity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace bridgesim {
namespace {

KeyPtr MakeKey() { return KeyPtr(EVP_EC_gen("P-256")); }

// The context tells OpenSSL which certificates to take keys from when the value is "hash" or
// "keyid". X509_add_ext stores a copy, so the extension is freed whether or not adding it worked.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Issues a certificate for `subjectKey` named `commonName`; signed by itself when `issuer` is null.
CertPtr Issue(const std::string& commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey,
              bool isAuthority) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[12];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // Clearing the top bit (0xff becomes 0x7f) spares the DER integer a leading zero byte, so the
  // serial fits in 12 bytes.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  ASN1_INTEGER* asn = BN_to_ASN1_INTEGER(bn, nullptr);
  X509_set_serialNumber(cert.get(), asn);
  ASN1_INTEGER_free(asn);
  BN_free(bn);
  // Valid from a day ago, which tolerates a client whose clock runs behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("NL"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("KvHue Simulated Bridge"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // A self-signed certificate takes its issuer name from its own subject, so the subject must be
  // filled in before this point.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (!AddExtension(cert.get(), signer, NID_basic_constraints, isAuthority ? "critical,CA:TRUE" : "CA:FALSE")) {
    return nullptr;
  }
  if (!AddExtension(cert.get(), signer, NID_key_usage,
                    isAuthority ? "critical,keyCertSign,cRLSign,digitalSignature" : "critical,digitalSignature")) {
    return nullptr;
  }
  // Hashes the public key set above. The root needs this identifier because the leaf's authority
  // key identifier is copied from it.
  if (!AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash")) return nullptr;
  if (issuer != nullptr && !AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid")) return nullptr;
  // Signing comes last because the signature covers all the fields and extensions; a later change
  // would invalidate it.
  if (X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

}  // namespace

// Matches the exact lower-case words and leaves kind untouched when it returns false.
bool ParseCertificateKind(const std::string& text, CertificateKind& kind) {
  if (text == "self-signed") {
    kind = CertificateKind::SelfSigned;
  } else if (text == "chain") {
    kind = CertificateKind::Chain;
  } else if (text == "leaf") {
    kind = CertificateKind::LeafOnly;
  } else {
    return false;
  }
  return true;
}

const char* CertificateKindName(CertificateKind kind) {
  switch (kind) {
    case CertificateKind::SelfSigned:
      return "self-signed";
    case CertificateKind::Chain:
      return "chain";
    case CertificateKind::LeafOnly:
      return "leaf";
  }
  return "self-signed";
}

std::string CertificatePem(X509* cert) {
  if (cert == nullptr) return {};
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The pointer refers to the BIO's own buffer, so the text is copied before the BIO is freed.
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string BridgeIdentity::LeafPem() const { return CertificatePem(leaf.get()); }
std::string BridgeIdentity::RootPem() const { return CertificatePem(root.get()); }
// For LeafOnly the root is left out here, though RootPem() still returns it.
std::string BridgeIdentity::ServedChainPem() const {
  return kind == CertificateKind::Chain ? LeafPem() + RootPem() : LeafPem();
}

std::unique_ptr<BridgeIdentity> MakeBridgeIdentity(const std::string& commonName, CertificateKind kind) {
  auto identity = std::make_unique<BridgeIdentity>();
  identity->kind = kind;
  identity->leafKey = MakeKey();
  if (!identity->leafKey) return nullptr;
  if (kind == CertificateKind::SelfSigned) {
    identity->leaf = Issue(commonName, identity->leafKey.get(), nullptr, identity->leafKey.get(), false);
  } else {
    identity->rootKey = MakeKey();
    if (!identity->rootKey) return nullptr;
    identity->root =
        Issue("KvHue simulated root " + commonName, identity->rootKey.get(), nullptr, identity->rootKey.get(), true);
    if (!identity->root) return nullptr;
    // The root must exist by now: it supplies the issuer name and key identifier, and its key
    // signs the leaf.
    identity->leaf = Issue(commonName, identity->leafKey.get(), identity->root.get(), identity->rootKey.get(), false);
  }
  if (!identity->leaf) return nullptr;
  return identity;
}

}  // namespace bridgesim
