#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "client/api/IHueStream.h"
#include "client/stream/TimeProvider.h"
#include "support/ProcessServices.h"

namespace huestream {

class IBasicGroupLightController;
class IBridgeStorageAccessor;
class IConnectionMonitor;
class IConnector;
class IHttpClient;
class IMessageDispatcher;
class IMessageTranslator;
class IStream;

// The one object through which an application uses the streaming client. It makes and wires its
// collaborators through the factory registry, keeps the active bridge and the bridge list in
// step with the connection procedure's messages, and mixes one frame per render callback.
//
// Threads: the application's threads call the operations; feedback arrives on the dispatcher
// thread and frames on the render thread. The members that those threads replace (active bridge,
// bridge list, handler, callback, render observer) are swapped under a small lock, so a reader
// sees the old or the new pointer. ShutDown ends every thread of the client; a facade released
// without it shuts itself down. After ShutDown the waiting requests return at once. ShutDown waits
// for no bridge beyond the connect time-out: the requests in flight end at once, as failures, a stream
// that is connecting tries no further handshake after the one under way, and switching streaming off
// waits at most 15 s for the bridge's answer. An exception from the
// application's callback or handler is logged and goes no further.
class HueStream : public IHueStream {
 public:
  explicit HueStream(std::shared_ptr<Config> config);
  ~HueStream() override;

  HueStream(const HueStream&) = delete;
  HueStream& operator=(const HueStream&) = delete;

  std::shared_ptr<Config> GetConfig() override;
  void RegisterFeedbackHandler(std::shared_ptr<IFeedbackMessageHandler> handler) override;
  void RegisterFeedbackCallback(FeedbackMessageCallback callback) override;
  void RegisterStreamRenderCallback(std::shared_ptr<IStreamRenderCallback> callback) override;
  void ConnectBridge() override;
  void ConnectBridgeAsync() override;
  void ConnectBridgeBackground() override;
  void ConnectBridgeBackgroundAsync() override;
  void ConnectBridgeManualIp(const std::string& ipAddress) override;
  void ConnectBridgeManualIpAsync(const std::string& ipAddress) override;
  void SetManualBridge(std::shared_ptr<Bridge> bridge) override;
  void SetManualBridgeAsync(std::shared_ptr<Bridge> bridge) override;
  void ConnectNewBridge() override;
  void ConnectNewBridgeAsync() override;
  void SelectGroup(const std::string& groupId) override;
  void SelectGroup(std::shared_ptr<Group> group) override;
  void SelectGroupAsync(const std::string& groupId) override;
  void SelectGroupAsync(std::shared_ptr<Group> group) override;
  void StartStream() override;
  void StartStreamAsync() override;
  void ResetBridge() override;
  void ResetBridgeAsync() override;
  void ResetAll() override;
  void ResetAllAsync() override;
  void LoadBridgeInfo() override;
  void LoadBridgeInfoAsync() override;
  void Abort() override;
  void AbortAsync() override;
  ConnectResult GetConnectResult() override;
  bool IsBridgeReadyToStream() override;
  bool IsBridgeStreaming() override;
  std::shared_ptr<Bridge> GetActiveBridge() override;
  BridgeStatus GetActiveBridgeStatus() override;
  GroupListPtr GetGroups() override;
  BridgeListPtr GetBridgeList() override;
  void RenderSingleFrame() override;
  void StopStream() override;
  void StopStreamAsync() override;
  void LockMixer() override;
  void UnlockMixer() override;
  void AddEffect(std::shared_ptr<Effect> effect) override;
  void AddLightScript(std::shared_ptr<LightScript> script) override;
  std::shared_ptr<Effect> GetEffectByName(const std::string& name) override;
  void ShutDown() override;
  // Ends this client's side of the stream without switching the group off on the bridge, for a group that
  // another client has taken over; a ShutDown after it leaves the group as it is too.
  void LeaveStream();
  void UpdateBridgeGroup() override;
  uint32_t GetFrameCounter() override;
  void SetStreamingMode(int32_t mode) override;
  std::shared_ptr<IMixer> GetMixer() override;
  void SetGroupOn(bool on) override;
  void SetGroupBrightness(double brightness) override;
  void SetGroupColor(double x, double y) override;
  void SetGroupOnBrightnessColor(double brightness, double x, double y, bool leaveOnStateAlone) override;
  void SetGroupPreset(int32_t preset, bool leaveOnStateAlone) override;
  void SetGroupScene(const std::string& tag) override;
  std::shared_ptr<ITimeManager> GetTimeManager() override;
  void OnFeedbackMessage(const FeedbackMessage& message) override;
  void RenderCallback() override;

 private:
  // Under the mixer's lock: logs an effect's failure, once for frames that fail one after another and at
  // most once in kRenderFailureLogIntervalMs of the time manager's time.
  void LogRenderFailure(const char* what);
  static constexpr int64_t kRenderFailureLogIntervalMs = 10000;
  // Waits for the running procedure to finish; returns at once once shut down.
  void WaitUntilFinished();

  template <typename T>
  std::shared_ptr<T> Read(const std::shared_ptr<T>& member) const {
    std::lock_guard<std::mutex> lock(membersMutex_);
    return member;
  }
  template <typename T>
  void Replace(std::shared_ptr<T>* member, std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> lock(membersMutex_);
    member->swap(value);
  }

  // Keeps the process-wide threads available for as long as the facade lives.
  support::ServiceHandle services_;
  mutable std::mutex membersMutex_;
  // The HTTP client of the facade's REST users, kept so that ShutDown can end their requests.
  std::shared_ptr<IHttpClient> http_;
  std::shared_ptr<Config> config_;
  std::shared_ptr<IFeedbackMessageHandler> feedbackHandler_;
  std::shared_ptr<FeedbackMessageCallback> feedbackCallback_;
  std::shared_ptr<IConnectionMonitor> connectionMonitor_;
  BridgeListPtr bridgeList_;
  std::shared_ptr<IBasicGroupLightController> groupLightController_;
  std::shared_ptr<Bridge> activeBridge_;
  std::function<void()> renderCallback_;
  std::shared_ptr<IBridgeStorageAccessor> storageAccessor_;
  std::shared_ptr<IMessageDispatcher> messageDispatcher_;
  std::shared_ptr<IMessageTranslator> messageTranslator_;
  std::shared_ptr<IStreamRenderCallback> renderObserver_;
  // Under the mixer's lock: whether the last frame's effects threw, when the last failure line was
  // written (the time manager's milliseconds), and how many failures went unlogged since.
  bool renderFailing_ = false;
  std::optional<int64_t> renderFailureLoggedAt_;
  int64_t renderFailuresUnlogged_ = 0;
  std::shared_ptr<ITimeManager> timeManager_;
  std::shared_ptr<IConnector> connector_;
  std::shared_ptr<IStream> stream_;
  std::shared_ptr<IConnect> connect_;
  std::shared_ptr<IMixer> mixer_;
  std::unique_ptr<TimeProviderOverride> timeProviderOverride_;
  std::atomic<bool> shutDown_{false};
  std::mutex shutDownMutex_;
};

}  // namespace huestream
