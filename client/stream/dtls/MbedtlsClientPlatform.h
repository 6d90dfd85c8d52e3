#pragma once

#include <memory>
#include <utility>

#include "client/stream/dtls/ClientPlatform.h"
#include "client/stream/dtls/UDPBlocking.h"
#include "client/stream/dtls/UDPClientBase.h"

namespace huestream {

// The platform services of the mbedTLS engine: those of every engine plus its datagram transport.
class MbedtlsClientPlatform : public ClientPlatform {
 public:
  using UdpClient = UDPBlocking<UDPClientBase>;

  MbedtlsClientPlatform(LogFunction logFunction, std::shared_ptr<EntropyProviderBase> entropyProvider,
                        std::shared_ptr<TimerProvider> timerProvider, std::shared_ptr<UdpClient> udpClient)
      : ClientPlatform(logFunction, std::move(entropyProvider), std::move(timerProvider)),
        udpClient_(std::move(udpClient)) {}

  std::shared_ptr<UdpClient> GetUdpClient() const { return udpClient_; }

 private:
  std::shared_ptr<UdpClient> udpClient_;
};

}  // namespace huestream
