/*
 * Carries the engine's datagrams over one UDP socket and turns the socket's results into codes
 * that mbedTLS acts on. Open must come before Connect: without a socket Connect reports a failed
 * bind, and sending or receiving gives -1.
 */
#include "client/stream/dtls/DtlsUdpClient.h"

#include <chrono>

#include "support/SocketUdp.h"

namespace huestream {

namespace {

// The TLS library's codes for what the socket reports.
constexpr int32_t kBindFailed = -0x0046;     // a failed bind
constexpr int32_t kConnectFailed = -0x0044;  // a failed connection
constexpr int32_t kWantRead = -0x6900;       // nothing yet, call again
constexpr int32_t kTimedOut = -0x6800;       // the time-out passed

}  // namespace

DtlsUdpClient::DtlsUdpClient() = default;

DtlsUdpClient::~DtlsUdpClient() = default;

// Port 0 lets the system choose the local port when Connect binds.
void DtlsUdpClient::Open() { socket_ = std::make_shared<support::SocketUdp>(support::Endpoint{"0.0.0.0", 0}); }

void DtlsUdpClient::Close() {
  if (socket_) {
    socket_->close();
  }
}

int32_t DtlsUdpClient::Connect(const std::string& address, int32_t port) {
  remoteEndpoint_ = NetworkEndpoint(address, port);
  connected_ = true;
  if (!socket_ || socket_->bind() != 0) {
    return kBindFailed;
  }
  // The range is tested before the cast, which would turn 65536 into port 0.
  if (port < 0 || port > 0xFFFF || socket_->connect(support::Endpoint{address, static_cast<uint16_t>(port)}) != 0) {
    return kConnectFailed;
  }
  return 0;
}

int32_t DtlsUdpClient::Send(const unsigned char* buffer, size_t length) {
  if (!socket_) {
    return -1;
  }
  return socket_->send(buffer, length);
}

int32_t DtlsUdpClient::ReceiveTimeout(unsigned char* buffer, size_t length, uint32_t timeoutMs) {
  if (!socket_) {
    return -1;
  }
  const int result = socket_->receive(buffer, length, std::chrono::milliseconds(timeoutMs));
  // An interrupted wait is kept apart from an expired one: want-read asks for another call, while
  // a time-out counts as a silent peer.
  if (result == support::SocketUdp::kInterrupted) {
    return kWantRead;
  }
  if (result == support::SocketUdp::kTimeout) {
    return kTimedOut;
  }
  return result;
}

}  // namespace huestream
