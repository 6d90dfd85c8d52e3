#pragma once

#include <cstdint>
#include <string>

#include "client/stream/dtls/UDPBase.h"

namespace huestream {

// A datagram transport with one peer.
class UDPClientBase : public UDPBase {
 public:
  // Binds the socket and connects it to the peer: 0, or a negative error code of the DTLS engine's library.
  virtual int32_t Connect(const std::string& address, int32_t port) = 0;
};

}  // namespace huestream
