#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/config/Config.h"
#include "client/connect/FeedbackMessage.h"
#include "client/connect/IConnect.h"
#include "client/model/Bridge.h"
#include "client/model/BridgeStatus.h"
#include "client/model/effects/LightScript.h"
#include "client/stream/Effect.h"

namespace huestream {

class IMixer;
class ITimeManager;

// An application object told of every feedback message.
class IFeedbackMessageHandler {
 public:
  virtual ~IFeedbackMessageHandler() = default;
  virtual void NewFeedbackMessage(const FeedbackMessage& message) = 0;
};

// An application object told of the light colours of every rendered frame (a copy per call).
class IStreamRenderCallback {
 public:
  virtual ~IStreamRenderCallback() = default;
  virtual void OnRender(LightListPtr lights) = 0;
};

// The streaming client as an application sees it. The waiting requests return once the
// connection procedure has finished (at once when none runs); each Async twin returns at once.
class IHueStream {
 public:
  virtual ~IHueStream() = default;
  virtual std::shared_ptr<Config> GetConfig() = 0;
  virtual void RegisterFeedbackHandler(std::shared_ptr<IFeedbackMessageHandler> handler) = 0;
  virtual void RegisterFeedbackCallback(FeedbackMessageCallback callback) = 0;
  virtual void RegisterStreamRenderCallback(std::shared_ptr<IStreamRenderCallback> callback) = 0;
  virtual void ConnectBridge() = 0;
  virtual void ConnectBridgeAsync() = 0;
  virtual void ConnectBridgeBackground() = 0;
  virtual void ConnectBridgeBackgroundAsync() = 0;
  virtual void ConnectBridgeManualIp(const std::string& ipAddress) = 0;
  virtual void ConnectBridgeManualIpAsync(const std::string& ipAddress) = 0;
  virtual void SetManualBridge(std::shared_ptr<Bridge> bridge) = 0;
  virtual void SetManualBridgeAsync(std::shared_ptr<Bridge> bridge) = 0;
  virtual void ConnectNewBridge() = 0;
  virtual void ConnectNewBridgeAsync() = 0;
  virtual void SelectGroup(const std::string& groupId) = 0;
  virtual void SelectGroup(std::shared_ptr<Group> group) = 0;
  virtual void SelectGroupAsync(const std::string& groupId) = 0;
  virtual void SelectGroupAsync(std::shared_ptr<Group> group) = 0;
  virtual void StartStream() = 0;
  virtual void StartStreamAsync() = 0;
  virtual void ResetBridge() = 0;
  virtual void ResetBridgeAsync() = 0;
  virtual void ResetAll() = 0;
  virtual void ResetAllAsync() = 0;
  virtual void LoadBridgeInfo() = 0;
  virtual void LoadBridgeInfoAsync() = 0;
  virtual void Abort() = 0;
  virtual void AbortAsync() = 0;
  virtual ConnectResult GetConnectResult() = 0;
  virtual bool IsBridgeReadyToStream() = 0;
  virtual bool IsBridgeStreaming() = 0;
  virtual std::shared_ptr<Bridge> GetActiveBridge() = 0;
  virtual BridgeStatus GetActiveBridgeStatus() = 0;
  virtual GroupListPtr GetGroups() = 0;
  virtual BridgeListPtr GetBridgeList() = 0;
  virtual void RenderSingleFrame() = 0;
  virtual void StopStream() = 0;
  virtual void StopStreamAsync() = 0;
  virtual void LockMixer() = 0;
  virtual void UnlockMixer() = 0;
  virtual void AddEffect(std::shared_ptr<Effect> effect) = 0;
  virtual void AddLightScript(std::shared_ptr<LightScript> script) = 0;
  virtual std::shared_ptr<Effect> GetEffectByName(const std::string& name) = 0;
  virtual void ShutDown() = 0;
  virtual void UpdateBridgeGroup() = 0;
  virtual uint32_t GetFrameCounter() = 0;
  virtual void SetStreamingMode(int32_t mode) = 0;
  virtual std::shared_ptr<IMixer> GetMixer() = 0;
  virtual void SetGroupOn(bool on) = 0;
  virtual void SetGroupBrightness(double brightness) = 0;
  virtual void SetGroupColor(double x, double y) = 0;
  virtual void SetGroupOnBrightnessColor(double brightness, double x, double y, bool leaveOnStateAlone) = 0;
  virtual void SetGroupPreset(int32_t preset, bool leaveOnStateAlone) = 0;
  virtual void SetGroupScene(const std::string& tag) = 0;
  virtual std::shared_ptr<ITimeManager> GetTimeManager() = 0;
  virtual void OnFeedbackMessage(const FeedbackMessage& message) = 0;
  virtual void RenderCallback() = 0;
};

}  // namespace huestream
