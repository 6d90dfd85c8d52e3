#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace huestream {

class Bridge;

// One entertainment stream to one bridge: activation, the datagram connection and the frames.
class IStream {
 public:
  virtual ~IStream() = default;

  virtual void SetRenderCallback(std::function<void()> callback) = 0;
  virtual bool Start(std::shared_ptr<Bridge> bridge) = 0;
  virtual bool StartWithRenderThread(std::shared_ptr<Bridge> bridge) = 0;
  virtual void Stop(std::shared_ptr<Bridge> bridge) = 0;
  virtual void StopIfStreaming() = 0;
  // Ends the stream's requests in flight to the bridge, which finish as failures, and makes every later
  // start fail at once; stopping still switches streaming off. For a client that shuts down. A stream
  // that sends no requests has nothing to end.
  virtual void EndRequests() {}
  virtual bool IsStreaming() = 0;
  virtual void RenderSingleFrame() = 0;
  virtual int32_t GetFrameCounter() = 0;
  virtual void UpdateBridgeGroup(std::shared_ptr<Bridge> bridge) = 0;
  virtual void RenderLoop() = 0;
};

}  // namespace huestream
