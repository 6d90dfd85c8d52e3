#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "client/stream/dtls/DtlsLogger.h"
#include "client/stream/dtls/IClientNotifier.h"
#include "client/stream/dtls/IClientWrapper.h"

namespace huestream {

// A DTLS 1.2 client with a pre-shared key: connect, send records, close. One thread at a time; sends only
// while connected.
class DTLSClient {
 public:
  // The notifier is not owned and may be empty.
  DTLSClient(std::shared_ptr<IClientWrapper> engine, IClientNotifier* notifier);
  virtual ~DTLSClient();

  DTLSClient(const DTLSClient&) = delete;
  DTLSClient& operator=(const DTLSClient&) = delete;

  // Closes any open connection, then sets up, connects and shakes hands anew. On failure everything the
  // attempt made (engine state and socket) is released again and the client stays closed.
  virtual bool Connect(const std::string& host, const std::string& port, const PskInfo& psk);
  // Nothing happens when no connection is open.
  virtual void Close();
  // The number of bytes sent; 0 when closed or when the send failed.
  virtual int32_t Send(const unsigned char* buffer, size_t length);

 private:
  void Release();

  std::shared_ptr<IClientWrapper> engine_;
  IClientNotifier* notifier_;
  int32_t closed_ = 1;
  DtlsLogger logger_;
  uint32_t handshakeTimeoutMaxMs_ = 6000;
  uint32_t handshakeTimeoutMinMs_ = 100;
};

}  // namespace huestream
