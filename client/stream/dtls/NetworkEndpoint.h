#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace huestream {

// An address text and a port, as given; nothing is resolved or checked here.
struct NetworkEndpoint {
  NetworkEndpoint() = default;
  NetworkEndpoint(std::string address, int32_t port) : address(std::move(address)), port(port) {}

  void SetPort(int32_t newPort) { port = newPort; }

  std::string address;
  int32_t port = 0;
};

}  // namespace huestream
