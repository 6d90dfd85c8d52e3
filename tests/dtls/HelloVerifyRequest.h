#pragma once
// A streaming port that never lets the handshake go on: it answers with one HelloVerifyRequest after another,
// each asking for a fresh cookie. The client starts its hello over each time; nothing in such a datagram
// proves knowledge of the key.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kvtest {

// Whether the datagram is a ClientHello record (handshake record, DTLS version, handshake type 1).
inline bool IsClientHello(const unsigned char* bytes, size_t length) {
  return length > 25 && bytes[0] == 22 && bytes[1] == 0xFE && bytes[13] == 1;
}

// The n-th HelloVerifyRequest of one handshake: record number n, handshake message number n (the client counts
// every one it takes), and a cookie that differs from the last.
inline std::vector<unsigned char> HelloVerifyRequest(uint16_t n) {
  constexpr unsigned char kCookieLength = 32;
  constexpr unsigned char kBodyLength = 2 + 1 + kCookieLength;
  constexpr unsigned char kRecordLength = 12 + kBodyLength;
  const auto high = static_cast<unsigned char>(n >> 8);
  const auto low = static_cast<unsigned char>(n);
  std::vector<unsigned char> datagram;
  const auto append = [&datagram](std::initializer_list<unsigned char> bytes) {
    datagram.insert(datagram.end(), bytes);
  };
  append({22, 0xFE, 0xFD});               // handshake record, DTLS 1.2
  append({0, 0, 0, 0, 0, 0, high, low});  // epoch 0, record number n
  append({0, kRecordLength});
  append({3, 0, 0, kBodyLength});        // HelloVerifyRequest and its length
  append({high, low});                   // message number n
  append({0, 0, 0, 0, 0, kBodyLength});  // one fragment: offset 0, the whole length
  append({0xFE, 0xFD, kCookieLength});   // server version, cookie
  for (unsigned char i = 0; i < kCookieLength; ++i) {
    datagram.push_back(static_cast<unsigned char>(n + i));
  }
  return datagram;
}

}  // namespace kvtest
