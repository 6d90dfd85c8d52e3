#pragma once

#include <cstddef>
#include <cstdint>

namespace huestream {

// A datagram transport as the DTLS engine sees it. The I/O functions below are what the engine registers with
// its TLS library; each takes the transport, as a UDPBase pointer, for its context.
class UDPBase {
 public:
  using SendFunction = int (*)(void* context, const unsigned char* buffer, size_t length);
  using ReceiveFunction = int (*)(void* context, unsigned char* buffer, size_t length);
  using ReceiveTimeoutFunction = int (*)(void* context, unsigned char* buffer, size_t length, uint32_t timeoutMs);

  // Sends one datagram to the connected peer: the number of bytes sent, or a negative value.
  virtual int32_t Send(const unsigned char* buffer, size_t length) = 0;
  virtual ~UDPBase() = default;
  // Makes a new socket, replacing any earlier one.
  virtual void Open() = 0;
  // Closes the socket; nothing happens when none is open.
  virtual void Close() = 0;

  ReceiveTimeoutFunction GetReceiveTimeoutFunction() const { return receiveTimeout_; }
  ReceiveFunction GetReceiveFunction() const { return receive_; }
  SendFunction GetSendFunction() const { return send_; }

 protected:
  UDPBase() = default;

  ReceiveTimeoutFunction receiveTimeout_ = nullptr;
  ReceiveFunction receive_ = nullptr;
  SendFunction send_ = &SendThrough;

 private:
  static int SendThrough(void* context, const unsigned char* buffer, size_t length) {
    return static_cast<UDPBase*>(context)->Send(buffer, length);
  }
};

}  // namespace huestream
