#pragma once

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/timing.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The floor of a frame's cost: mbedTLS alone, a DTLS 1.2 client with the pre-shared key and the suite
// that the library uses, writing ready-made records. Nothing of the library is involved.
class BareDtlsClient {
 public:
  BareDtlsClient();
  ~BareDtlsClient();
  BareDtlsClient(const BareDtlsClient&) = delete;
  BareDtlsClient& operator=(const BareDtlsClient&) = delete;

  // 0 once the handshake is done, else mbedTLS's error code.
  int Connect(const std::string& address, uint16_t port, const std::string& identity, const std::string& hexKey);
  // The bytes written, or a negative mbedTLS code.
  int Write(const std::vector<uint8_t>& bytes);

 private:
  mbedtls_net_context net_;
  mbedtls_ssl_context ssl_;
  mbedtls_ssl_config config_;
  mbedtls_ctr_drbg_context drbg_;
  mbedtls_entropy_context entropy_;
  mbedtls_timing_delay_context timer_{};
  bool connected_ = false;
};

// Asks the bridge over plain HTTP to switch streaming of a group on; true when it answered success.
[[nodiscard]] bool ActivateGroup(const std::string& address, const std::string& user, const std::string& group);

// A valid frame message of `lights` lights with ids 1 to `lights` (16 + 9 x lights bytes).
[[nodiscard]] std::vector<uint8_t> MakeFrameMessage(int lights, uint8_t sequence);

}  // namespace bench
