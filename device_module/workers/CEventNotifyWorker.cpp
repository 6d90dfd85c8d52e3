#include "device_module/workers/CEventNotifyWorker.h"

#include <cstring>
#include <mutex>

CEventNotifyWorker::~CEventNotifyWorker() { Close(); }

KvResult CEventNotifyWorker::QueueEvent(IKvDeviceEventListener* listener, uint32_t featureId, uint32_t eventType,
                                        const void* data, uint32_t size) {
  if (listener == nullptr || size > kMaxDataSize || (data == nullptr && size != 0)) return E_FAIL;
  bool submit = false;
  {
    std::lock_guard lock(lock_);
    EventSlot& slot = ring_[writeIndex_];
    slot.listener = listener;
    slot.featureId = featureId;
    slot.eventType = eventType;
    slot.size = size;
    slot.valid = true;
    if (size != 0) std::memcpy(slot.data.data(), data, size);
    writeIndex_ = (writeIndex_ + 1) % kSlotCount;
    if (writeIndex_ == readIndex_) readIndex_ = (readIndex_ + 1) % kSlotCount;  // full: drop the oldest
    submit = !running_;
  }
  if (submit) Submit();
  return S_OK;
}

KvResult CEventNotifyWorker::CancelEvents(IKvDeviceEventListener* listener, uint32_t featureId) {
  std::lock_guard lock(lock_);
  for (uint32_t i = readIndex_; i != writeIndex_; i = (i + 1) % kSlotCount) {
    EventSlot& slot = ring_[i];
    if (slot.listener == listener && slot.featureId == featureId) slot.valid = false;
  }
  return S_OK;
}

KvResult CEventNotifyWorker::Run() {
  std::unique_lock lock(lock_);
  running_ = true;
  while (readIndex_ != writeIndex_) {
    const EventSlot event = ring_[readIndex_];
    readIndex_ = (readIndex_ + 1) % kSlotCount;
    if (!event.valid) continue;
    lock.unlock();
    event.listener->OnEvent(event.featureId, event.eventType, event.data.data(), event.size);
    lock.lock();
  }
  running_ = false;
  return S_OK;
}
