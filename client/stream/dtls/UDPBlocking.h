#pragma once

#include <cstddef>
#include <cstdint>

#include "client/stream/dtls/UDPBase.h"

namespace huestream {

// Adds a receive that waits at most a given time to a transport, and registers it as the transport's
// receive-with-time-out function.
template <typename Transport>
class UDPBlocking : public Transport {
 public:
  // Waits up to timeoutMs for one datagram: its length, the engine's want-read code when the wait was
  // interrupted, its time-out code when the time passed, or another negative value on failure.
  virtual int32_t ReceiveTimeout(unsigned char* buffer, size_t length, uint32_t timeoutMs) = 0;

 protected:
  UDPBlocking() { this->receiveTimeout_ = &ReceiveThrough; }

 private:
  static int ReceiveThrough(void* context, unsigned char* buffer, size_t length, uint32_t timeoutMs) {
    auto* transport = static_cast<UDPBlocking*>(static_cast<UDPBase*>(context));
    return transport->ReceiveTimeout(buffer, length, timeoutMs);
  }
};

}  // namespace huestream
