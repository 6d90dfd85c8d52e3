#pragma once

#include <memory>
#include <string>

#include "client/stream/IConnector.h"
#include "client/stream/dtls/DtlsLogger.h"
#include "client/stream/dtls/IClientNotifier.h"
#include "client/stream/dtls/IClientWrapper.h"

namespace huestream {

class DTLSClient;
class EntropyProviderBase;

// Streams over DTLS 1.2 with the bridge's client key as pre-shared key and its user name as identity.
class DtlsConnector : public IConnector, public IClientNotifier {
 public:
  // Without a log function the engine's lines go to the library's log (WriteToLibraryLog).
  explicit DtlsConnector(std::shared_ptr<EntropyProviderBase> entropyProvider, LogFunction logFunction = nullptr);
  ~DtlsConnector() override;

  bool Connect(std::shared_ptr<Bridge> bridge, uint16_t port) override;
  void Disconnect() override;
  bool Send(const uint8_t* bytes, uint32_t length) override;

  void NotifyHandshakeFailed() override;

  // The key and identity for a bridge: the client key read as hexadecimal pairs from its start (a last odd
  // digit counts alone, a pair without a hexadecimal digit gives 0) into 16 bytes that start as zeros; digits
  // beyond the 16th byte are ignored.
  static PskInfo MakePsk(const std::string& clientKey, const std::string& user);

 private:
  // Owns the engine, which owns the platform services.
  std::shared_ptr<DTLSClient> client_;
};

}  // namespace huestream
