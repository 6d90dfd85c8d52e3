#include "client/stream/DtlsConnector.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "client/model/Bridge.h"
#include "client/stream/dtls/DTLSClient.h"
#include "client/stream/dtls/DtlsTimerProvider.h"
#include "client/stream/dtls/DtlsUdpClient.h"
#include "client/stream/dtls/MbedtlsClientPlatform.h"
#include "client/stream/dtls/MbedtlsClientWrapper.h"
#include "support/Logger.h"

namespace huestream {

DtlsConnector::DtlsConnector(std::shared_ptr<EntropyProviderBase> entropyProvider, LogFunction logFunction) {
  auto platform = std::make_shared<MbedtlsClientPlatform>(
      logFunction != nullptr ? logFunction : &WriteToLibraryLog, std::move(entropyProvider),
      std::make_shared<DtlsTimerProvider>(), std::make_shared<DtlsUdpClient>());
  client_ = std::make_shared<DTLSClient>(std::make_shared<MbedtlsClientWrapper>(std::move(platform)), this);
}

DtlsConnector::~DtlsConnector() { client_->Close(); }

PskInfo DtlsConnector::MakePsk(const std::string& clientKey, const std::string& user) {
  PskInfo psk;
  for (size_t byte = 0; byte < psk.key.size() && byte * 2 < clientKey.size(); ++byte) {
    const std::string pair = clientKey.substr(byte * 2, 2);
    psk.key[byte] = static_cast<unsigned char>(std::strtol(pair.c_str(), nullptr, 16));
  }
  psk.identity = user;
  return psk;
}

bool DtlsConnector::Connect(std::shared_ptr<Bridge> bridge, uint16_t port) {
  const std::string portText = std::to_string(port);
  const PskInfo psk = MakePsk(bridge->GetClientKey(), bridge->GetUser());
  return client_->Connect(bridge->GetIpAddress(), portText, psk);
}

void DtlsConnector::Disconnect() { client_->Close(); }

bool DtlsConnector::Send(const uint8_t* bytes, uint32_t length) {
  return client_->Send(bytes, length) == static_cast<int32_t>(length);
}

void DtlsConnector::NotifyHandshakeFailed() {
  support::log_warning(support::LogComponent::StreamDtls, "DtlsConnector: handshake failed");
}

}  // namespace huestream
