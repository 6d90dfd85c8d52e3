#include "platform/SystemCertificates.h"

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

namespace platform {
namespace {

// Where the common distributions keep their bundle of trusted roots; the first
// one that can be read is used.
constexpr std::array<std::string_view, 5> kBundlePaths = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // newer RHEL
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/ssl/cert.pem",                                  // Alpine
};

constexpr std::string_view kCertificateBegin = "-----BEGIN CERTIFICATE-----";

}  // namespace

std::string SystemRootCertificatesPem() {
  for (std::string_view path : kBundlePaths) {
    std::ifstream file{std::string(path), std::ios::binary};
    if (!file) continue;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.bad() && text.find(kCertificateBegin) != std::string::npos) return text;
  }
  return {};
}

}  // namespace platform
