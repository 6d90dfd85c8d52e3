#pragma once

// Small clients that play the other side of the simulated bridge in its own tests: HTTP and
// HTTPS requests, and a DTLS 1.2 PSK client built on OpenSSL. Linux build only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace simbridge::testing {

struct HttpResult {
  bool answered = false;  // a complete HTTP reply came back in time
  int status = 0;
  std::string body;
  std::string raw;                 // everything received
  std::vector<std::string> chain;  // PEM texts the server presented (HTTPS)
  std::string error;
};

// One request on a fresh connection ("Connection: close"); never waits longer than `timeout`.
HttpResult HttpRequest(const std::string& address, uint16_t port, bool tls, const std::string& method,
                       const std::string& path, const std::string& body = {},
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The subject common name of a PEM certificate; empty when it has none.
std::string CommonName(const std::string& pem);

// A DTLS 1.2 client offering only PSK-AES128-GCM-SHA256 with the given identity and 32-digit key.
class DtlsPeer {
 public:
  DtlsPeer(const std::string& address, uint16_t port, std::string identity, std::string hexKey);
  ~DtlsPeer();
  DtlsPeer(const DtlsPeer&) = delete;
  DtlsPeer& operator=(const DtlsPeer&) = delete;

  [[nodiscard]] bool Handshake(std::chrono::milliseconds timeout, std::string& error);
  [[nodiscard]] bool Send(const std::vector<uint8_t>& bytes);
  [[nodiscard]] std::string Cipher() const;
  void Close();  // sends close_notify

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Sends one plain UDP datagram.
void SendDatagram(const std::string& address, uint16_t port, const std::vector<uint8_t>& bytes);

// A frame of the given lights (id, r, g, b), header "HueStream" version 1.0.
std::vector<uint8_t> MakeFrame(uint8_t sequence, const std::vector<std::vector<uint16_t>>& lights,
                               uint8_t colourSpace = 0);

}  // namespace simbridge::testing
