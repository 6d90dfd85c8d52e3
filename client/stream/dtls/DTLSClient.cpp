#include "client/stream/dtls/DTLSClient.h"

#include <utility>

namespace huestream {

DTLSClient::DTLSClient(std::shared_ptr<IClientWrapper> engine, IClientNotifier* notifier)
    : engine_(std::move(engine)), notifier_(notifier), logger_(&WriteToLibraryLog, "EDTLS_CLNT") {
  logger_.Log("Build info: %s", "UNKNOWN_BUILD_TYPE@:");
}

DTLSClient::~DTLSClient() { DTLSClient::Close(); }

bool DTLSClient::Connect(const std::string& host, const std::string& port, const PskInfo& psk) {
  Close();
  // A failed step must not leave the engine's state or its socket behind: the stream retries, and every
  // attempt sets up anew.
  if (!engine_->Setup(this, handshakeTimeoutMaxMs_, handshakeTimeoutMinMs_)) {
    Release();
    return false;
  }
  if (!engine_->Connect(host, port, psk)) {
    Release();
    return false;
  }
  if (!engine_->Handshake()) {
    if (notifier_ != nullptr) {
      notifier_->NotifyHandshakeFailed();
    }
    Release();
    return false;
  }
  closed_ = 0;
  return true;
}

void DTLSClient::Close() {
  if (closed_ == 0) {
    Release();
    closed_ = 1;
  }
}

void DTLSClient::Release() {
  engine_->Close();
  engine_->Deinit();
}

int32_t DTLSClient::Send(const unsigned char* buffer, size_t length) {
  if (closed_ != 0) {
    return 0;
  }
  return engine_->Send(buffer, length);
}

}  // namespace huestream
