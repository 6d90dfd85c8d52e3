#pragma once

namespace huestream {

// Told by the DTLS client about events of its connection. Called on the thread that connects.
class IClientNotifier {
 public:
  virtual ~IClientNotifier() = default;

  // The DTLS handshake with the peer did not complete.
  virtual void NotifyHandshakeFailed() = 0;
};

}  // namespace huestream
