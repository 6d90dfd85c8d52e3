#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace huestream {

class DTLSClient;

// The pre-shared key of a DTLS connection and the identity it is known by.
struct PskInfo {
  std::array<unsigned char, 16> key{};
  std::string identity;
};

// The DTLS engine under DTLSClient: protocol work for one connection at a time, on one thread at a time.
class IClientWrapper {
 public:
  // Seeds the engine's random generator.
  virtual bool Init() = 0;
  virtual bool SetPsk(const PskInfo& psk) = 0;
  virtual ~IClientWrapper() = default;
  // Prepares a fresh connection for client, with a handshake time-out between minMs and maxMs. Whatever it
  // returns, Deinit afterwards releases what it made.
  virtual bool Setup(DTLSClient* client, uint32_t maxMs, uint32_t minMs) = 0;
  virtual void Deinit() = 0;
  // Ends the connection and closes its socket.
  virtual void Close() = 0;
  virtual bool Connect(const std::string& host, const std::string& port, const PskInfo& psk) = 0;
  virtual bool Handshake() = 0;
  // The number of bytes sent, 0 on failure.
  virtual int32_t Send(const unsigned char* buffer, size_t length) = 0;
};

}  // namespace huestream
