#pragma once
// Delivers events to host listeners on a pool thread instead of the calling thread. Events wait in a ring
// of 64 slots (at most 63 at a time: a full ring drops its oldest event); each slot holds a copy of up to
// 256 bytes of event data.
//
// Host threads queue and cancel; pool threads deliver. The lock guards the ring and is never held while a
// listener runs. A listener receives its own copy of the data, which no later event can overwrite.

#include <array>
#include <cstdint>

#include "device_module/workers/CWorker.h"
#include "include/KvDevice.h"
#include "platform/CriticalSection.h"

class CEventNotifyWorker final : public CWorker {
 public:
  static constexpr uint32_t kSlotCount = 64;
  static constexpr uint32_t kMaxDataSize = 256;

  CEventNotifyWorker() = default;
  ~CEventNotifyWorker() override;

  KvResult Start() { return Create(); }
  // Copies the event into the ring and submits a delivery when none runs. E_FAIL for a null listener,
  // null data with a size, or more than 256 bytes of data.
  KvResult QueueEvent(IKvDeviceEventListener* listener, uint32_t featureId, uint32_t eventType, const void* data,
                      uint32_t size);
  // Waiting events of that listener for that id are skipped by the delivery.
  KvResult CancelEvents(IKvDeviceEventListener* listener, uint32_t featureId);

 protected:
  KvResult Run() override;

 private:
  struct EventSlot {
    IKvDeviceEventListener* listener = nullptr;
    uint32_t featureId = 0;
    uint32_t eventType = 0;
    std::array<unsigned char, kMaxDataSize> data{};
    uint32_t size = 0;
    bool valid = false;
  };

  platform::CriticalSection lock_;
  uint32_t writeIndex_ = 0;
  uint32_t readIndex_ = 0;
  bool running_ = false;
  std::array<EventSlot, kSlotCount> ring_{};
};
