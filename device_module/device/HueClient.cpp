#include "device_module/device/HueClient.h"

#include "device_module/device/StreamHolders.h"

namespace {

// The group that the client streams, as StreamHolders names it: clients that read one bridge file connect to
// its bridge and the group it selects.
std::string StreamedGroup(huestream::HueStream& client) {
  return client.GetConfig()->GetAppSettings()->GetBridgeFileName();
}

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

bool ConnectInTurn(huestream::HueStream& client, const void* owner, bool stopFirst) {
  StreamHolders::Turn turn = StreamHolders::OfProcess().TakeTurn(owner, StreamedGroup(client));
  if (stopFirst) client.StopStream();
  client.ConnectBridgeBackground();
  if (IsConnectedForStreaming(client)) return true;
  turn.Failed();
  return false;
}

void StopOrLeaveStream(huestream::HueStream& client, const void* owner) {
  if (StreamHolders::OfProcess().Leave(owner)) {
    client.StopStream();
  } else {
    client.LeaveStream();
  }
}

void EndClient(huestream::HueStream& client, const void* owner) noexcept {
  try {
    StopOrLeaveStream(client, owner);
  } catch (...) {
  }
  try {
    client.ShutDown();
  } catch (...) {
  }
}
