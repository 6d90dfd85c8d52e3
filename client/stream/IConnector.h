#pragma once

#include <cstdint>
#include <memory>

namespace huestream {

class Bridge;

// Carries frame messages to a bridge's streaming port as datagrams. Connect and Disconnect run on the thread
// that starts and stops the stream, Send on the render thread while connected; the stream keeps them apart,
// so implementations take no lock.
class IConnector {
 public:
  virtual ~IConnector() = default;

  // Opens the datagram connection to the bridge's address and the given port.
  virtual bool Connect(std::shared_ptr<Bridge> bridge, uint16_t port) = 0;
  // Closes the connection; nothing happens when none is open.
  virtual void Disconnect() = 0;
  // Sends one datagram; false when it was not sent whole.
  virtual bool Send(const uint8_t* bytes, uint32_t length) = 0;
};

}  // namespace huestream
