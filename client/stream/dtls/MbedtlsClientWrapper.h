#pragma once

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "client/stream/dtls/DtlsLogger.h"
#include "client/stream/dtls/IClientWrapper.h"
#include "client/stream/dtls/MbedtlsClientPlatform.h"

namespace huestream {

// The DTLS engine on mbedTLS: a DTLS 1.2 client that offers only TLS-PSK-WITH-AES-128-GCM-SHA256. It reaches
// the network, the clock and the random source only through its platform object.
//
// A handshake ends, at the latest, when a silent peer's would have: after every retransmission wait from the
// minimum time-out doubling up to the maximum (12.3 s for 100 to 6000 ms). A peer that answers without ever
// completing it, as with one HelloVerifyRequest after another (each restarts the retransmission timer, and none
// needs the key), fails no later.
class MbedtlsClientWrapper : public IClientWrapper {
 public:
  // The longest a handshake may take: the sum of the retransmission waits from minMs doubling up to maxMs, the
  // last one at maxMs.
  static int64_t HandshakeDeadlineMs(uint32_t minMs, uint32_t maxMs);

  explicit MbedtlsClientWrapper(std::shared_ptr<MbedtlsClientPlatform> platform);
  ~MbedtlsClientWrapper() override;

  MbedtlsClientWrapper(const MbedtlsClientWrapper&) = delete;
  MbedtlsClientWrapper& operator=(const MbedtlsClientWrapper&) = delete;

  bool Init() override;
  bool SetPsk(const PskInfo& psk) override;
  bool Setup(DTLSClient* client, uint32_t maxMs, uint32_t minMs) override;
  void Deinit() override;
  void Close() override;
  bool Connect(const std::string& host, const std::string& port, const PskInfo& psk) override;
  bool Handshake() override;
  int32_t Send(const unsigned char* buffer, size_t length) override;

 private:
  void FreeStructures();
  // The transport's I/O, with every wait of a handshake cut off at its deadline.
  static int SendThroughTransport(void* context, const unsigned char* buffer, size_t length);
  static int ReceiveBeforeDeadline(void* context, unsigned char* buffer, size_t length, uint32_t timeoutMs);

  DtlsLogger logger_;
  std::shared_ptr<MbedtlsClientPlatform> platform_;
  mbedtls_entropy_context entropy_;
  mbedtls_ssl_context ssl_;
  mbedtls_ssl_config config_;
  mbedtls_ctr_drbg_context ctrDrbg_;
  // Which of the structures hold state to free; mbedTLS keeps pointers into them and into the platform's
  // services, which the platform object keeps alive.
  bool structuresInitialised_ = false;
  bool entropyInitialised_ = false;
  std::array<int, 2> cipherSuites_;
  std::string personalisation_;
  DTLSClient* client_ = nullptr;  // the owner, which the engine does not call back
  uint32_t handshakeMinMs_ = 0;
  uint32_t handshakeMaxMs_ = 0;
  UDPBase* transport_ = nullptr;  // the platform's UDP client, which the platform object keeps alive
  std::shared_ptr<TimerProvider> timer_;
  // On the timer's clock, while a handshake runs.
  std::optional<int64_t> handshakeDeadlineMs_;
};

}  // namespace huestream
