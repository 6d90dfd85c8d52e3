#include "client/api/HueStream.h"

#include <exception>

#include "client/api/Factory.h"
#include "client/connect/BridgeHttpClient.h"
#include "client/connect/Connect.h"
#include "client/connect/ConnectionMonitor.h"
#include "client/connect/IHttpClient.h"
#include "client/connect/MessageDispatcher.h"
#include "client/control/BasicGroupLightController.h"
#include "client/model/ObjectBuilder.h"
#include "client/model/Serializable.h"
#include "client/storage/IBridgeStorageAccessor.h"
#include "client/stream/IConnector.h"
#include "client/stream/IStream.h"
#include "client/stream/Mixer.h"
#include "client/stream/Stream.h"
#include "client/stream/TimeManager.h"
#include "support/Logger.h"

namespace huestream {

namespace {

template <typename T>
std::shared_ptr<T> Shared(std::unique_ptr<T> product) {
  return std::shared_ptr<T>(std::move(product));
}

}  // namespace

HueStream::HueStream(std::shared_ptr<Config> config) : services_(support::acquire_process_services()) {
  auto appSettings = config->GetAppSettings();
  auto bridgeSettings = config->GetBridgeSettings();

  std::shared_ptr<IHttpClient> http = Shared(HttpClientFactory::Create());
  auto groupLightController =
      Shared(BasicGroupLightControllerFactory::Create(std::make_shared<BridgeHttpClient>(http)));
  auto connector = Shared(ConnectorFactory::Create(config));
  auto translator = Shared(MessageTranslatorFactory::Create(appSettings->GetLanguage()));
  auto dispatcher = Shared(MessageDispatcherFactory::Create());
  auto storageAccessor =
      Shared(BridgeStorageAccessorFactory::Create(appSettings->GetBridgeFileName(), appSettings, bridgeSettings));
  auto mixer = Shared(MixerFactory::Create(appSettings));
  auto monitor = Shared(ConnectionMonitorFactory::Create(std::make_shared<BridgeHttpClient>(http), appSettings));
  auto timeManager = Shared(TimeManagerFactory::Create());
  auto stream = Shared(StreamFactoryEntry::Create(config->GetStreamSettings(), appSettings, timeManager, connector));
  auto connect = Shared(ConnectFactory::Create(std::make_shared<BridgeHttpClient>(http), dispatcher, bridgeSettings,
                                               appSettings, stream, storageAccessor));

  http_ = http;
  config_ = config;
  connectionMonitor_ = monitor;
  groupLightController_ = groupLightController;
  storageAccessor_ = storageAccessor;
  messageDispatcher_ = dispatcher;
  messageTranslator_ = translator;
  timeManager_ = timeManager;
  connector_ = connector;
  stream_ = stream;
  connect_ = connect;
  mixer_ = mixer;

  bridgeList_ = std::make_shared<BridgeList>();
  activeBridge_ = std::make_shared<Bridge>(bridgeSettings);
  renderCallback_ = [this] { RenderCallback(); };

  timeProviderOverride_ = std::make_unique<TimeProviderOverride>(timeManager_);
  Serializable::SetObjectBuilder(std::make_shared<ObjectBuilder>(bridgeSettings));
  FeedbackMessage::SetTranslator(messageTranslator_);

  std::weak_ptr<IConnect> weakConnect = connect_;
  connectionMonitor_->SetFeedbackMessageCallback([weakConnect](const FeedbackMessage& message) {
    if (auto target = weakConnect.lock()) {
      target->OnMonitorMessage(message);
    }
  });
  connect_->SetFeedbackMessageCallback([this](const FeedbackMessage& message) { OnFeedbackMessage(message); });
  messageDispatcher_->Start(false);
  stream_->SetRenderCallback(renderCallback_);
}

HueStream::~HueStream() {
  // A facade released without ShutDown stops its threads here, before its members go.
  ShutDown();
  connect_->SetFeedbackMessageCallback(nullptr);
  stream_->SetRenderCallback(nullptr);
  timeProviderOverride_.reset();
}

std::shared_ptr<Config> HueStream::GetConfig() { return config_; }

void HueStream::RegisterFeedbackHandler(std::shared_ptr<IFeedbackMessageHandler> handler) {
  Replace(&feedbackHandler_, std::move(handler));
}

void HueStream::RegisterFeedbackCallback(FeedbackMessageCallback callback) {
  Replace(&feedbackCallback_, callback ? std::make_shared<FeedbackMessageCallback>(std::move(callback))
                                       : std::shared_ptr<FeedbackMessageCallback>());
}

void HueStream::RegisterStreamRenderCallback(std::shared_ptr<IStreamRenderCallback> callback) {
  Replace(&renderObserver_, std::move(callback));
}

// The waiting requests. After ShutDown nothing serves them: they return at once.

void HueStream::WaitUntilFinished() {
  if (!shutDown_) connect_->WaitUntilFinished();
}

void HueStream::ConnectBridge() {
  ConnectBridgeAsync();
  WaitUntilFinished();
}
void HueStream::ConnectBridgeAsync() {
  if (!shutDown_) connect_->ConnectBridge();
}
void HueStream::ConnectBridgeBackground() {
  ConnectBridgeBackgroundAsync();
  WaitUntilFinished();
}
void HueStream::ConnectBridgeBackgroundAsync() {
  if (!shutDown_) connect_->ConnectBridgeBackground();
}
void HueStream::ConnectBridgeManualIp(const std::string& ipAddress) {
  ConnectBridgeManualIpAsync(ipAddress);
  WaitUntilFinished();
}
void HueStream::ConnectBridgeManualIpAsync(const std::string& ipAddress) {
  if (!shutDown_) connect_->ConnectBridgeManualIp(ipAddress);
}
void HueStream::SetManualBridge(std::shared_ptr<Bridge> bridge) {
  SetManualBridgeAsync(std::move(bridge));
  WaitUntilFinished();
}
void HueStream::SetManualBridgeAsync(std::shared_ptr<Bridge> bridge) {
  if (!shutDown_) connect_->SetManualBridge(std::move(bridge));
}
void HueStream::ConnectNewBridge() {
  ConnectNewBridgeAsync();
  WaitUntilFinished();
}
void HueStream::ConnectNewBridgeAsync() {
  if (!shutDown_) connect_->ConnectNewBridge();
}
void HueStream::SelectGroup(const std::string& groupId) {
  SelectGroupAsync(groupId);
  WaitUntilFinished();
}
void HueStream::SelectGroup(std::shared_ptr<Group> group) {
  SelectGroupAsync(std::move(group));
  WaitUntilFinished();
}
void HueStream::SelectGroupAsync(const std::string& groupId) {
  if (!shutDown_) connect_->SelectGroup(groupId);
}
void HueStream::SelectGroupAsync(std::shared_ptr<Group> group) {
  if (group) SelectGroupAsync(group->GetId());
}
void HueStream::StartStream() {
  StartStreamAsync();
  WaitUntilFinished();
}
void HueStream::StartStreamAsync() {
  if (!shutDown_) connect_->StartStream(stream_);
}
void HueStream::ResetBridge() {
  ResetBridgeAsync();
  WaitUntilFinished();
}
void HueStream::ResetBridgeAsync() {
  if (!shutDown_) connect_->ResetBridge();
}
void HueStream::ResetAll() {
  ResetAllAsync();
  WaitUntilFinished();
}
void HueStream::ResetAllAsync() {
  if (!shutDown_) connect_->ResetAll();
}
void HueStream::LoadBridgeInfo() {
  LoadBridgeInfoAsync();
  WaitUntilFinished();
}
void HueStream::LoadBridgeInfoAsync() {
  if (!shutDown_) connect_->LoadBridgeInfo();
}
void HueStream::Abort() {
  AbortAsync();
  WaitUntilFinished();
}
void HueStream::AbortAsync() {
  if (!shutDown_) connect_->Abort();
}

ConnectResult HueStream::GetConnectResult() { return connect_->GetConnectResult(); }
bool HueStream::IsBridgeReadyToStream() { return GetActiveBridge()->IsReadyToStream(); }
bool HueStream::IsBridgeStreaming() { return GetActiveBridge()->IsStreaming(); }
std::shared_ptr<Bridge> HueStream::GetActiveBridge() { return Read(activeBridge_); }
BridgeStatus HueStream::GetActiveBridgeStatus() { return GetActiveBridge()->GetStatus(); }
GroupListPtr HueStream::GetGroups() { return GetActiveBridge()->GetGroups(); }
BridgeListPtr HueStream::GetBridgeList() { return Read(bridgeList_); }

void HueStream::RenderSingleFrame() {
  stream_->SetRenderCallback(renderCallback_);
  stream_->RenderSingleFrame();
}

void HueStream::StopStream() {
  if (shutDown_ || !GetActiveBridge()->IsStreaming()) {
    return;
  }
  connect_->StopStream(stream_);
  WaitUntilFinished();
}

void HueStream::StopStreamAsync() {
  if (!shutDown_ && GetActiveBridge()->IsStreaming()) {
    connect_->StopStream(stream_);
  }
}

void HueStream::LockMixer() { mixer_->Lock(); }
void HueStream::UnlockMixer() { mixer_->Unlock(); }
void HueStream::AddEffect(std::shared_ptr<Effect> effect) { mixer_->AddEffect(std::move(effect)); }

void HueStream::AddLightScript(std::shared_ptr<LightScript> script) {
  if (!script || !script->GetActions()) {
    return;
  }
  for (const auto& action : *script->GetActions()) {
    mixer_->AddEffect(action);
  }
}

std::shared_ptr<Effect> HueStream::GetEffectByName(const std::string& name) { return mixer_->GetEffectByName(name); }

void HueStream::ShutDown() {
  std::lock_guard<std::mutex> once(shutDownMutex_);
  if (shutDown_) {
    return;
  }
  // A bridge that answers slowly on purpose must not hold the release: the requests in flight end now,
  // as failures, later ones fail at once, and the stream starts no more. Switching streaming off below
  // still goes out, through the stream's own clients, and waits at most the connect time-out.
  http_->Close();
  stream_->EndRequests();
  Abort();
  StopStream();
  shutDown_ = true;
  connectionMonitor_->Stop();
  messageDispatcher_->Stop();
  // The last job may have started the monitor again just before the flag was seen.
  connectionMonitor_->Stop();
  // Whatever was still queued will never run: release anybody who waits for it.
  if (auto* front = dynamic_cast<Connect*>(connect_.get())) {
    front->Shutdown();
  }
  // A stream that some procedure left running is stopped too, so no render thread outlives us.
  stream_->StopIfStreaming();
}

void HueStream::LeaveStream() {
  if (auto* stream = dynamic_cast<Stream*>(stream_.get())) {
    stream->Leave();
  }
}

void HueStream::UpdateBridgeGroup() {
  mixer_->Lock();
  auto bridge = GetActiveBridge();
  mixer_->SetGroup(bridge->IsValidGroupSelected() ? bridge->GetSelectedGroup() : nullptr);
  stream_->UpdateBridgeGroup(bridge);
  mixer_->Unlock();
  stream_->SetRenderCallback(renderCallback_);
}

uint32_t HueStream::GetFrameCounter() { return static_cast<uint32_t>(stream_->GetFrameCounter()); }

void HueStream::SetStreamingMode(int32_t mode) {
  if (mode == config_->GetStreamingMode()) {
    return;
  }
  config_->SetStreamingMode(mode);
  Replace(&connector_, Shared(ConnectorFactory::Create(config_)));
}

std::shared_ptr<IMixer> HueStream::GetMixer() { return mixer_; }
void HueStream::SetGroupOn(bool on) { groupLightController_->SetOn(on); }
void HueStream::SetGroupBrightness(double brightness) { groupLightController_->SetBrightness(brightness); }
void HueStream::SetGroupColor(double x, double y) { groupLightController_->SetColor(x, y); }
void HueStream::SetGroupOnBrightnessColor(double brightness, double x, double y, bool /*leaveOnStateAlone*/) {
  groupLightController_->SetOnBrightnessColor(brightness, x, y, false);
}
void HueStream::SetGroupPreset(int32_t preset, bool /*leaveOnStateAlone*/) {
  groupLightController_->SetPreset(preset, false);
}
void HueStream::SetGroupScene(const std::string& tag) { groupLightController_->SetScene(tag); }
std::shared_ptr<ITimeManager> HueStream::GetTimeManager() { return timeManager_; }

void HueStream::OnFeedbackMessage(const FeedbackMessage& message) {
  if (message.GetBridge()) {
    Replace(&activeBridge_, message.GetBridge());
  }
  if (message.GetId() == FeedbackMessage::ID_FINISH_LOADING_BRIDGE_CONFIGURED ||
      message.GetId() == FeedbackMessage::ID_START_SAVING) {
    Replace(&bridgeList_, message.GetBridgeList());
  }

  if (message.GetId() == FeedbackMessage::ID_USERPROCEDURE_FINISHED ||
      message.GetRequestType() == FeedbackMessage::REQUEST_TYPE_INTERNAL) {
    auto bridge = GetActiveBridge();
    if (bridge->IsStreaming()) {
      UpdateBridgeGroup();
    }
    groupLightController_->SetActiveBridge(bridge);
    if (!bridge->IsAuthorized() || shutDown_) {
      // Once shut down, a late message starts no monitor again.
      connectionMonitor_->Stop();
    } else {
      const auto& settings = config_->GetAppSettings();
      connectionMonitor_->Start(bridge, bridge->IsStreaming() ? settings->GetMonitorIntervalStreamingMs()
                                                              : settings->GetMonitorIntervalNotStreamingMs());
    }
  } else if (message.GetId() == FeedbackMessage::ID_USERPROCEDURE_STARTED) {
    connectionMonitor_->Stop();
  }

  auto handler = Read(feedbackHandler_);
  auto callback = Read(feedbackCallback_);
  try {
    if (handler) {
      handler->NewFeedbackMessage(message);
    }
    if (callback && *callback) {
      (*callback)(message);
    }
  } catch (const std::exception& error) {
    support::log_error(support::LogComponent::Client,
                       std::string("HueStream: the application's feedback handler failed: ") + error.what());
  } catch (...) {
    support::log_error(support::LogComponent::Client, "HueStream: the application's feedback handler failed");
  }
}

void HueStream::RenderCallback() {
  // Runs the application's effects and observer, on the render thread or in RenderSingleFrame: what they
  // throw is logged and goes no further, so the thread streams on and the mixer is unlocked in every case.
  // The lights keep what the effects mixed before the failure, and that frame is sent.
  mixer_->Lock();
  try {
    mixer_->Render();
    renderFailing_ = false;
  } catch (const std::exception& error) {
    LogRenderFailure(error.what());
  } catch (...) {
    LogRenderFailure("unknown exception");
  }
  auto observer = Read(renderObserver_);
  if (observer) {
    auto bridge = GetActiveBridge();
    if (bridge->IsValidGroupSelected()) {
      try {
        observer->OnRender(CloneLightList(bridge->GetSelectedGroup()->GetLights()));
      } catch (...) {
        support::log_error(support::LogComponent::Client, "HueStream: the application's render callback failed");
      }
    }
  }
  mixer_->Unlock();
}

void HueStream::LogRenderFailure(const char* what) {
  // An effect that fails every frame would write 50 lines a second, and one that fails every other frame
  // 25: a line when a failure follows a frame that mixed, at most one in kRenderFailureLogIntervalMs, and it
  // tells how many failures went unlogged before it.
  const bool continues = renderFailing_;
  renderFailing_ = true;
  const int64_t now = timeManager_ ? timeManager_->Now() : 0;
  if (continues || (renderFailureLoggedAt_ && now - *renderFailureLoggedAt_ < kRenderFailureLogIntervalMs)) {
    ++renderFailuresUnlogged_;
    return;
  }
  std::string line = std::string("HueStream: an effect failed to render: ") + what;
  if (renderFailuresUnlogged_ > 0) {
    line += "; " + std::to_string(renderFailuresUnlogged_) + " more failures since the last line";
  }
  renderFailureLoggedAt_ = now;
  renderFailuresUnlogged_ = 0;
  support::log_error(support::LogComponent::Client, line);
}

}  // namespace huestream
