#pragma once

#include <cstdint>

namespace huestream {

// Frame rate, colour space and port of the stream. Plain data shared by pointer, fixed after
// construction.
class StreamSettings {
 public:
  int32_t GetUpdateFrequency() const { return updateFrequency_; }
  int32_t GetStreamingColorSpace() const { return streamingColorSpace_; }
  int32_t GetStreamingPort() const { return streamingPort_; }

 private:
  int32_t updateFrequency_ = 50;
  int32_t streamingColorSpace_ = 0;
  int32_t streamingPort_ = 2100;
};

}  // namespace huestream
