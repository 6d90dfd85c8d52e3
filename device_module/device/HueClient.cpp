#include "device_module/device/HueClient.h"

namespace {

// The text that scrambles the bridge file; the client stores it and reads it nowhere.
constexpr const char* kStorageKey = KV_BRIDGE_FILE_KEY;

}  // namespace

std::shared_ptr<huestream::Config> MakeHueClientConfig(const std::string& appName, const std::string& bridgeFilePath) {
  auto config = std::make_shared<huestream::Config>(appName, "PC", kStorageKey, "en", "US");
  config->SetStreamingMode(huestream::STREAMING_MODE_DTLS);
  config->GetAppSettings()->SetBridgeFileName(bridgeFilePath);
  return config;
}

std::shared_ptr<huestream::HueStream> MakeHueClient(std::shared_ptr<huestream::Config> config) {
  return std::make_shared<huestream::HueStream>(std::move(config));
}

bool IsConnectedForStreaming(huestream::HueStream& client) {
  if (client.GetConnectResult() != huestream::ConnectResult::Streaming) return false;
  const huestream::BridgeStatus status = client.GetActiveBridgeStatus();
  return status == huestream::BridgeStatus::Ready || status == huestream::BridgeStatus::Streaming;
}
