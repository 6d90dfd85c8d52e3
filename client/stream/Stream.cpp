#include "client/stream/Stream.h"

#include <utility>

#include "client/model/Bridge.h"
#include "client/stream/ProtocolSerializer.h"
#include "client/stream/StreamStarter.h"
#include "support/ProcessServices.h"

namespace huestream {

Stream::Stream(std::shared_ptr<StreamSettings> streamSettings, std::shared_ptr<AppSettings> appSettings,
               std::shared_ptr<ITimeManager> timeManager, std::shared_ptr<IConnector> connector)
    : Stream(std::move(streamSettings), std::move(appSettings), std::move(timeManager), std::move(connector),
             std::make_shared<StreamFactory>()) {}

Stream::Stream(std::shared_ptr<StreamSettings> streamSettings, std::shared_ptr<AppSettings> appSettings,
               std::shared_ptr<ITimeManager> timeManager, std::shared_ptr<IConnector> connector,
               std::shared_ptr<IStreamFactory> factory)
    : streamSettings_(std::move(streamSettings)),
      appSettings_(std::move(appSettings)),
      factory_(std::move(factory)),
      timeManager_(std::move(timeManager)),
      connector_(std::move(connector)) {}

Stream::~Stream() {
  StopIfStreaming();
  if (OnRenderThread()) {
    // Destroyed from its own frame: the thread cannot wait for itself. It must not touch the stream again,
    // so a render callback never drops the last reference to its stream.
    support::defer_join(std::move(renderThread_));
    return;
  }
  JoinRenderThread();
}

bool Stream::IsSameTarget(const Bridge& a, const Bridge& b) {
  return a.GetId() == b.GetId() && a.GetIpAddress() == b.GetIpAddress() &&
         a.GetSelectedGroupId() == b.GetSelectedGroupId();
}

std::shared_ptr<StreamOptions> Stream::Options() const {
  std::lock_guard<std::mutex> lock(sharedMutex_);
  return options_;
}

void Stream::SetRenderCallback(std::function<void()> callback) {
  auto shared = std::make_shared<const std::function<void()>>(std::move(callback));
  std::lock_guard<std::mutex> lock(sharedMutex_);
  renderCallback_.swap(shared);
}

bool Stream::Start(std::shared_ptr<Bridge> bridge) {
  std::lock_guard<std::recursive_mutex> control(controlMutex_);
  if (!bridge || ending_) {
    return false;
  }
  if (streaming_ && bridge_ && IsSameTarget(*bridge, *bridge_)) {
    return true;
  }
  if (streaming_) {
    StopIfStreaming();
  }

  bridge->SetIsBusy(false);
  if (bridge->IsStreaming()) {
    // Left over from an earlier stream: switch it off first and give the bridge a moment.
    factory_->CreateStreamStarter(bridge)->Stop();
    timeManager_->Sleep(kConnectWaitMs);
  }
  if (!bridge->IsReadyToStream()) {
    bridge_.reset();
    return false;
  }

  {
    auto options = std::make_shared<StreamOptions>(streamSettings_->GetStreamingColorSpace());
    std::lock_guard<std::mutex> lock(sharedMutex_);
    options_ = std::move(options);
  }
  UpdateBridgeGroup(bridge);

  auto starter = factory_->CreateStreamStarter(bridge);
  // An end that came meanwhile may have missed this starter's requests: it must send none.
  if (ending_ || !starter->Start(static_cast<int32_t>(appSettings_->GetActivationOverride()))) {
    return false;
  }
  bridge_ = std::make_shared<Bridge>(*bridge);

  const auto port = static_cast<uint16_t>(streamSettings_->GetStreamingPort());
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    timeManager_->Sleep(kConnectWaitMs);
    streaming_ = true;
    // A client that ends (EndRequests) tries no more: a release waits for the attempt under way at most,
    // and the group is switched off below.
    if (ending_) {
      break;
    }
    bool connected = false;
    {
      // No frame of the application's may use the connector while it connects.
      std::lock_guard<std::mutex> sending(sendMutex_);
      connected = connector_->Connect(bridge, port);
    }
    if (connected) {
      sequenceNumber_ = 0;
      frameCounter_ = 0;
      timeManager_->UpdateTime();
      return true;
    }
  }
  StopIfStreaming();
  return false;
}

bool Stream::StartWithRenderThread(std::shared_ptr<Bridge> bridge) {
  std::lock_guard<std::recursive_mutex> control(controlMutex_);
  if (streaming_ && bridge && bridge_ && IsSameTarget(*bridge, *bridge_)) {
    return true;
  }
  if (OnRenderThread()) {
    // Restarted from its own frame: the calling thread goes on rendering once its frame is done.
    return Start(std::move(bridge));
  }
  if (!Start(std::move(bridge))) {
    return false;
  }
  JoinRenderThread();
  renderThread_ = std::thread([this] { RenderLoop(); });
  return true;
}

bool Stream::OnRenderThread() const {
  return renderThread_.joinable() && renderThread_.get_id() == std::this_thread::get_id();
}

void Stream::JoinRenderThread() {
  // Stopped from its own frame (a render callback), the thread leaves its loop after that frame; it stays
  // here to be joined by the next start or by the destructor, so it never outlives the stream.
  if (renderThread_.joinable() && !OnRenderThread()) {
    renderThread_.join();
  }
}

bool Stream::EndFrames() {
  if (!streaming_) {
    return false;
  }
  streaming_ = false;
  JoinRenderThread();
  // A frame that the application renders at this moment finishes first, or sends nothing.
  std::lock_guard<std::mutex> sending(sendMutex_);
  connector_->Disconnect();
  return true;
}

void Stream::Leave() {
  std::lock_guard<std::recursive_mutex> control(controlMutex_);
  EndFrames();
}

void Stream::Stop(std::shared_ptr<Bridge> bridge) {
  std::lock_guard<std::recursive_mutex> control(controlMutex_);
  if (!EndFrames()) {
    return;
  }

  if (bridge_ && (!bridge || !IsSameTarget(*bridge, *bridge_))) {
    factory_->CreateStreamStarter(bridge_)->Stop();
  }
  if (bridge && bridge->IsStreaming()) {
    factory_->CreateStreamStarter(bridge)->Stop();
  }
}

void Stream::EndRequests() {
  // Without the control lock, which a start that waits for the bridge holds.
  ending_ = true;
  factory_->EndRequests();
}

void Stream::StopIfStreaming() {
  std::lock_guard<std::recursive_mutex> control(controlMutex_);
  if (streaming_) {
    Stop(bridge_);
  }
}

bool Stream::IsStreaming() { return streaming_; }

void Stream::RenderSingleFrame() {
  if (!streaming_) {
    return;
  }
  ++frameCounter_;
  timeManager_->UpdateTime();

  std::shared_ptr<const std::function<void()>> callback;
  std::shared_ptr<StreamOptions> options;
  {
    std::lock_guard<std::mutex> lock(sharedMutex_);
    callback = renderCallback_;
    options = options_;
  }
  // The callback takes the mixer's lock: it must run outside the send lock, or an application
  // that holds the mixer while asking for a frame would deadlock with the render thread.
  if (callback && *callback) {
    (*callback)();
  }

  const uint8_t sequence = sequenceNumber_.fetch_add(1);
  std::lock_guard<std::mutex> lock(sendMutex_);
  if (!streaming_) {
    return;  // stopped while this frame was mixed
  }
  ProtocolSerializer(std::move(options)).Serialize(sequence, &frame_);
  connector_->Send(frame_.data(), static_cast<uint32_t>(frame_.size()));
}

int32_t Stream::GetFrameCounter() { return frameCounter_; }

void Stream::UpdateBridgeGroup(std::shared_ptr<Bridge> bridge) {
  auto options = Options();
  if (options && bridge && bridge->IsValidGroupSelected()) {
    options->SetGroup(bridge->GetSelectedGroup());
  }
}

void Stream::RenderLoop() {
  // A frequency of 0 or below has no period: such a setting streams at the default rate.
  const int32_t frequency = streamSettings_->GetUpdateFrequency() > 0 ? streamSettings_->GetUpdateFrequency() : 50;
  const auto period = static_cast<int64_t>(1.0 / frequency * 1000.0);
  // Frames are due on a grid of whole periods, so that the time a sleep oversleeps is taken from
  // the next one instead of adding up; a frame that ran past its slot restarts the grid at once,
  // without a burst of frames to catch up.
  timeManager_->UpdateTime();
  int64_t due = timeManager_->Now();
  while (streaming_) {
    RenderSingleFrame();
    due += period;
    timeManager_->UpdateTime();
    const int64_t now = timeManager_->Now();
    const int64_t remaining = due - now;
    if (remaining > 0) {
      timeManager_->Sleep(remaining);
    } else {
      due = now;
    }
  }
}

}  // namespace huestream
