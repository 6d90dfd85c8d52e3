#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "client/config/AppSettings.h"
#include "client/config/StreamSettings.h"
#include "client/stream/IConnector.h"
#include "client/stream/IStream.h"
#include "client/stream/IStreamStarter.h"
#include "client/stream/StreamOptions.h"
#include "client/stream/TimeManager.h"

namespace huestream {

// Runs one entertainment stream: has the bridge activate the selected group, connects to its
// streaming port (up to five attempts, 500 ms apart, none once EndRequests was called), then renders and sends one
// frame per period on its own render thread, or one frame per call of RenderSingleFrame.
//
// Threads: Start and Stop come from the connection procedure's thread or the application, frames
// from the render thread or the application. The render callback and the options may be replaced
// while frames are rendered; a frame uses the ones in force when it began. Stop waits for the
// render thread to end before it disconnects, so no frame goes through a closed connector.
class Stream : public IStream {
 public:
  Stream(std::shared_ptr<StreamSettings> streamSettings, std::shared_ptr<AppSettings> appSettings,
         std::shared_ptr<ITimeManager> timeManager, std::shared_ptr<IConnector> connector);
  Stream(std::shared_ptr<StreamSettings> streamSettings, std::shared_ptr<AppSettings> appSettings,
         std::shared_ptr<ITimeManager> timeManager, std::shared_ptr<IConnector> connector,
         std::shared_ptr<IStreamFactory> factory);
  ~Stream() override;

  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void SetRenderCallback(std::function<void()> callback) override;
  bool Start(std::shared_ptr<Bridge> bridge) override;
  bool StartWithRenderThread(std::shared_ptr<Bridge> bridge) override;
  void Stop(std::shared_ptr<Bridge> bridge) override;
  void StopIfStreaming() override;
  // Ends this side of the stream: the render thread stops and the connection closes, but the bridge is not
  // asked to switch the group off, for another client that took the group over streams it now.
  void Leave();
  void EndRequests() override;
  bool IsStreaming() override;
  void RenderSingleFrame() override;
  int32_t GetFrameCounter() override;
  void UpdateBridgeGroup(std::shared_ptr<Bridge> bridge) override;
  void RenderLoop() override;

  static constexpr int kConnectAttempts = 5;
  static constexpr int64_t kConnectWaitMs = 500;

 private:
  static bool IsSameTarget(const Bridge& a, const Bridge& b);
  std::shared_ptr<StreamOptions> Options() const;
  bool OnRenderThread() const;
  // Waits for the render thread to end, unless called on it.
  void JoinRenderThread();
  // Under the control lock: ends the frames and closes the connection; false when not streaming.
  bool EndFrames();

  const std::shared_ptr<StreamSettings> streamSettings_;
  const std::shared_ptr<AppSettings> appSettings_;
  std::shared_ptr<Bridge> bridge_;
  const std::shared_ptr<IStreamFactory> factory_;
  std::thread renderThread_;
  std::atomic<bool> streaming_{false};
  std::atomic<bool> ending_{false};  // EndRequests was called: no more starts
  std::atomic<uint8_t> sequenceNumber_{0};
  const std::shared_ptr<ITimeManager> timeManager_;
  const std::shared_ptr<IConnector> connector_;
  std::atomic<int32_t> frameCounter_{0};

  // Serialises starting and stopping, which the connection procedure and the application may
  // ask for at once. Never taken by the render thread.
  std::recursive_mutex controlMutex_;

  // Guards the render callback and the options pointer, which frames read while other threads
  // replace them. Held only to copy the pointers, never while a callback runs.
  mutable std::mutex sharedMutex_;
  std::shared_ptr<const std::function<void()>> renderCallback_;
  std::shared_ptr<StreamOptions> options_;

  // Serialises building and sending, so frames from the render thread and from the application
  // never share the connector or the frame buffer at once.
  std::mutex sendMutex_;
  std::vector<uint8_t> frame_;
};

}  // namespace huestream
