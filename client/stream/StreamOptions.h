#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "client/model/Group.h"

namespace huestream {

// What a stream's frames carry, shared between the stream and the frame builder: the colour
// space and the group whose lights are sent.
//
// Threads: the group may be replaced from any thread while the render thread builds a frame;
// GetGroup hands out the old or the new group, never a torn pointer, and the group it hands out
// stays alive for as long as the caller holds it.
class StreamOptions {
 public:
  explicit StreamOptions(int32_t colorSpace = 0) : colorSpace_(colorSpace) {}

  int32_t GetColorSpace() const { return colorSpace_; }

  std::shared_ptr<Group> GetGroup() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return group_;
  }

  void SetGroup(std::shared_ptr<Group> group) {
    std::lock_guard<std::mutex> lock(mutex_);
    group_.swap(group);
    // The previous group, now in `group`, is released after the lock.
  }

 private:
  const int32_t colorSpace_;
  mutable std::mutex mutex_;
  std::shared_ptr<Group> group_;
};

}  // namespace huestream
