#pragma once

#include <memory>

#include "client/stream/IConnector.h"
#include "client/stream/dtls/NetworkEndpoint.h"

namespace support {
class SocketUdp;
}

namespace huestream {

// Streams the same datagrams as the DTLS connector, in plain UDP.
class UdpConnector : public IConnector {
 public:
  UdpConnector();
  ~UdpConnector() override;

  // Sends to the part of the bridge's address before any ":", at the given port; a connected connector
  // closes its old socket first.
  bool Connect(std::shared_ptr<Bridge> bridge, uint16_t port) override;
  void Disconnect() override;
  bool Send(const uint8_t* bytes, uint32_t length) override;

 private:
  std::shared_ptr<support::SocketUdp> socket_;
  NetworkEndpoint remoteEndpoint_;
  int32_t state_ = 0;
};

}  // namespace huestream
