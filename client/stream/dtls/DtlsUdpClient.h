#pragma once

#include <memory>
#include <string>

#include "client/stream/dtls/NetworkEndpoint.h"
#include "client/stream/dtls/UDPBlocking.h"
#include "client/stream/dtls/UDPClientBase.h"

namespace support {
class SocketUdp;
}

namespace huestream {

// The DTLS engine's transport over the kit's UDP socket. One thread at a time.
class DtlsUdpClient : public UDPBlocking<UDPClientBase> {
 public:
  DtlsUdpClient();
  ~DtlsUdpClient() override;

  int32_t Send(const unsigned char* buffer, size_t length) override;
  void Open() override;
  void Close() override;
  // -70 when the socket cannot be bound, -68 when it cannot be connected to the peer.
  int32_t Connect(const std::string& address, int32_t port) override;
  int32_t ReceiveTimeout(unsigned char* buffer, size_t length, uint32_t timeoutMs) override;

 private:
  std::shared_ptr<support::SocketUdp> socket_;
  NetworkEndpoint remoteEndpoint_;
  bool connected_ = false;
};

}  // namespace huestream
