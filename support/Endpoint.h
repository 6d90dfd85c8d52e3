#pragma once

#include <cstdint>
#include <string>

namespace support {

// A UDP endpoint: a numeric IPv4 or IPv6 address text and a port.
struct Endpoint {
  std::string address;
  uint16_t port = 0;

  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

}  // namespace support
