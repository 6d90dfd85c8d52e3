#pragma once
// Runs feature set requests on a pool thread and reports each completion to the control as an event of
// type 2 whose data is the request's value buffer, with the handler's result in its status word.
//
// Host threads queue; one batch runs at a time on a pool thread. The lock guards the queue and the running
// flag and is never held while a handler runs. Stop waits for a running batch.

#include <cstdint>
#include <deque>
#include <vector>

#include "device_module/workers/CWorker.h"
#include "include/KvDevice.h"
#include "platform/CriticalSection.h"

class CKvDeviceControl;

class CFeatureAsync final : public CWorker {
 public:
  static constexpr uint32_t kCompletionEvent = 2;

  CFeatureAsync() = default;
  ~CFeatureAsync() override;

  // Keeps the control (not owned) and creates the work object.
  KvResult Start(CKvDeviceControl* control);
  KvResult Stop() { return Close(); }
  // Queues a copy of the buffer and marks the caller's buffer E_PENDING; requests of group 0x701 and of
  // features whose value type has its top bit set run at once on the calling thread instead.
  KvResult QueueSetValue(uint32_t featureId, FeatureValueHeader* value);
  // Submits a batch when none runs.
  KvResult Wake();

 protected:
  KvResult Run() override;

 private:
  struct Request {
    uint32_t featureId;
    std::vector<uint32_t> value;  // the copy of the caller's buffer, in whole words
  };

  platform::CriticalSection lock_;
  std::deque<Request> queue_;
  CKvDeviceControl* control_ = nullptr;
  bool running_ = false;
};
