#pragma once
// A streaming port that never lets the handshake go on: it answers with one HelloVerifyRequest after another,
// each asking for a fresh cookie. The client starts its hello over each time; nothing in such a datagram
// proves knowledge of the key.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvtest {

// Whether the datagram is a ClientHello record (handshake record, DTLS version, handshake type 1).
inline bool IsClientHello(const unsigned char* bytes, size_t length) {
  return length > 25 && bytes[0] == 22 && bytes[1] == 0xFE && bytes[13] == 1;
}

// The n-th HelloVerifyRequest of one handshake: record number n, handshake message number n (the client counts
// every one it takes), and a cookie that differs from the last.
inline std::vector<unsigned char> HelloVerifyRequest(uint16_t n) {
  constexpr size_t kCookieLength = 32;
  constexpr size_t kBodyLength = 2 + 1 + kCookieLength;
  constexpr size_t kFragmentLength = 12 + kBodyLength;
  std::vector<unsigned char> datagram = {
      22, 0xFE, 0xFD,                                                   // handshake record, DTLS 1.2
      0, 0,                                                             // epoch
      0, 0, 0, 0, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n),  // record number
      0, static_cast<unsigned char>(kFragmentLength),                   // record length
      3, 0, 0, static_cast<unsigned char>(kBodyLength),                 // HelloVerifyRequest and its length
      static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n),  // message number
      0, 0, 0,                                                          // fragment offset
      0, 0, static_cast<unsigned char>(kBodyLength),                    // fragment length
      0xFE, 0xFD,                                                       // server version
      static_cast<unsigned char>(kCookieLength)};
  for (size_t i = 0; i < kCookieLength; ++i) {
    datagram.push_back(static_cast<unsigned char>(n + i));
  }
  return datagram;
}

}  // namespace kvtest
