#pragma once
// The root certificates that this machine's own trust store holds (Windows: the
// "ROOT" system store through CryptoAPI; POSIX: the distribution's CA bundle
// file). Used to verify servers when no certificates of our own are given.

#include <string>

namespace platform {

// All root certificates of the store as PEM text, one "BEGIN CERTIFICATE" block
// after the other. Empty when the store cannot be read or holds none: a caller
// then trusts no server rather than every server. Reads the store on every
// call; any thread may call it.
[[nodiscard]] std::string SystemRootCertificatesPem();

}  // namespace platform
