#include "platform/SystemCertificates.h"

#include <windows.h>

#include <wincrypt.h>  // needs windows.h first

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {
namespace {

struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
using StoreHandle = std::unique_ptr<void, StoreCloser>;

// One certificate as a PEM block ending in a line break; empty when it cannot
// be encoded.
std::string ToPem(const CERT_CONTEXT& certificate) {
  DWORD size = 0;
  if (!CryptBinaryToStringA(certificate.pbCertEncoded, certificate.cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr,
                            &size) ||
      size == 0) {
    return {};
  }
  std::string pem(size, '\0');
  if (!CryptBinaryToStringA(certificate.pbCertEncoded, certificate.cbCertEncoded, CRYPT_STRING_BASE64HEADER, pem.data(),
                            &size)) {
    return {};
  }
  // The reported length is not to be trusted to exclude the terminating zero
  // (Wine's counts one or two too many for some certificates), and a zero in
  // the middle of the bundle would end the TLS library's reading there.
  pem.resize(std::min<std::size_t>(size, std::strlen(pem.c_str())));
  return pem;
}

}  // namespace

std::string SystemRootCertificatesPem() {
  StoreHandle store{CertOpenSystemStoreW(0, L"ROOT")};
  if (!store) return {};
  std::string all;
  // The enumeration frees the previous context on each step and the last one
  // when it returns null, so nothing is left to free after the loop.
  const CERT_CONTEXT* certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(static_cast<HCERTSTORE>(store.get()), certificate)) != nullptr) {
    if ((certificate->dwCertEncodingType & X509_ASN_ENCODING) == 0) continue;
    all += ToPem(*certificate);
  }
  return all;
}

}  // namespace platform
