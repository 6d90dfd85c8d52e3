#include "client/stream/UdpConnector.h"

#include "client/model/Bridge.h"
#include "support/SocketUdp.h"

namespace huestream {

UdpConnector::UdpConnector() = default;

UdpConnector::~UdpConnector() { UdpConnector::Disconnect(); }

bool UdpConnector::Connect(std::shared_ptr<Bridge> bridge, uint16_t port) {
  if (state_ == 1) {
    Disconnect();
  }
  socket_ = std::make_shared<support::SocketUdp>(support::Endpoint{"0.0.0.0", 0});
  const std::string& address = bridge->GetIpAddress();
  remoteEndpoint_ = NetworkEndpoint(address.substr(0, address.find(':')), port);

  if (socket_->bind() == 0 &&
      socket_->connect(support::Endpoint{remoteEndpoint_.address, static_cast<uint16_t>(remoteEndpoint_.port)}) == 0) {
    state_ = 1;
    return true;
  }
  // A socket that cannot reach the bridge is of no further use.
  socket_.reset();
  return false;
}

void UdpConnector::Disconnect() {
  if (state_ == 1) {
    socket_->close();
    socket_.reset();
    state_ = 0;
  }
}

bool UdpConnector::Send(const uint8_t* bytes, uint32_t length) {
  if (state_ != 1) {
    return false;
  }
  return socket_->send(bytes, length) == static_cast<int>(length);
}

}  // namespace huestream
