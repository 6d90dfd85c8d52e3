#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/ssl.h>

namespace bridgesim {

using Datagram = std::vector<uint8_t>;

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Finds the 16-byte key of a user name offered as the pre-shared-key identity; nullopt refuses it.
using PskLookup = std::function<std::optional<std::vector<uint8_t>>(const std::string& identity)>;

// A DTLS 1.2 server context that accepts only PSK-AES128-GCM-SHA256.
class DtlsServerContext {
 public:
  DtlsServerContext();
  [[nodiscard]] SSL_CTX* get() const { return ctx_.get(); }
  [[nodiscard]] bool valid() const { return ctx_ != nullptr; }

 private:
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx_;
};

// One DTLS session with one peer, driven by datagrams: the caller feeds what arrives, sends what
// `TakeOutgoing` hands back and calls `OnTimer` when `NextTimeout` has passed. No socket of its own.
class DtlsSession {
 public:
  enum class State { Handshaking, Established, Closed, Failed };

  DtlsSession(const DtlsServerContext& context, PskLookup lookup);
  ~DtlsSession();
  DtlsSession(const DtlsSession&) = delete;
  DtlsSession& operator=(const DtlsSession&) = delete;

  // Takes one datagram; application records that it completed are appended to `records`.
  void Feed(const Datagram& datagram, std::vector<Datagram>& records);
  void OnTimer();
  [[nodiscard]] std::optional<std::chrono::milliseconds> NextTimeout() const;
  [[nodiscard]] std::deque<Datagram> TakeOutgoing();
  // Sends close_notify (to be taken with TakeOutgoing) and ends the session.
  void Shutdown();

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] const std::string& identity() const { return identity_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // The OpenSSL name of the negotiated suite, such as "PSK-AES128-GCM-SHA256"; empty before the handshake.
  [[nodiscard]] std::string cipher() const;

 private:
  friend struct DatagramBio;
  friend class DtlsServerContext;
  static unsigned int ServerPskCallback(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxLength);
  void Drive(std::vector<Datagram>& records);
  void Fail(const std::string& why);

  PskLookup lookup_;
  std::unique_ptr<SSL, SslFree> ssl_;
  std::deque<Datagram> inbox_;
  std::deque<Datagram> outbox_;
  State state_ = State::Handshaking;
  std::string identity_;
  std::string failure_;
};

}  // namespace bridgesim
