// Event delivery on pool threads and the asynchronous setting of features.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "device_module/workers/CEventNotifyWorker.h"
#include "tests/device_module/TestDevice.h"

namespace {

using namespace std::chrono_literals;

// Records events; safe to call from pool threads.
class Listener : public IKvDeviceEventListener {
 public:
  KvResult OnEvent(KvU32 featureId, KvU32 eventType, const void* data, KvU32 size) override {
    std::lock_guard lock(lock_);
    Event event{featureId, eventType, {}};
    const auto* bytes = static_cast<const unsigned char*>(data);
    event.data.assign(bytes, bytes + size);
    if (featureId == KvFeature::Lighting_Brightness && eventType == 2) {
      std::memcpy(&event.status, bytes + 12, sizeof(event.status));
    }
    events.push_back(std::move(event));
    if (onEvent) onEvent(data, size);
    changed_.notify_all();
    return S_OK;
  }
  // Waits until `count` events arrived; false after two seconds.
  bool WaitFor(size_t count) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, 2s, [&] { return events.size() >= count; });
  }
  struct Event {
    uint32_t featureId;
    uint32_t eventType;
    std::vector<unsigned char> data;
    uint32_t status = 0;
  };
  std::vector<Event> events;
  std::function<void(const void*, uint32_t)> onEvent;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
};

TEST(EventNotifyWorker, AFullRingDropsItsOldestEvent) {
  CEventNotifyWorker worker;  // no work object yet: events wait
  Listener listener;
  for (uint32_t id = 1; id <= 64; ++id) ASSERT_EQ(worker.QueueEvent(&listener, id, 2, nullptr, 0), S_OK);
  ASSERT_EQ(worker.Start(), S_OK);
  worker.Submit();
  ASSERT_TRUE(listener.WaitFor(63));
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(listener.events.size(), 63u);
  EXPECT_EQ(listener.events.front().featureId, 2u);
  EXPECT_EQ(listener.events.back().featureId, 64u);
}

TEST(EventNotifyWorker, RefusesMoreThanASlotHolds) {
  CEventNotifyWorker worker;
  Listener listener;
  std::vector<unsigned char> data(257, 1);
  EXPECT_EQ(worker.QueueEvent(&listener, 1, 2, data.data(), 257), E_FAIL);
  EXPECT_EQ(worker.QueueEvent(&listener, 1, 2, data.data(), 256), S_OK);
  EXPECT_EQ(worker.QueueEvent(&listener, 1, 2, nullptr, 4), E_FAIL);
  EXPECT_EQ(worker.QueueEvent(nullptr, 1, 2, data.data(), 4), E_FAIL);
}

TEST(EventNotifyWorker, AListenerKeepsItsDataWhileLaterEventsFillTheRing) {
  CEventNotifyWorker worker;
  ASSERT_EQ(worker.Start(), S_OK);
  Listener listener;
  const std::vector<unsigned char> first(256, 'A');
  const std::vector<unsigned char> later(256, 'B');
  std::atomic<bool> intact{false};
  std::atomic<bool> once{false};
  listener.onEvent = [&](const void* data, uint32_t size) {
    if (once.exchange(true)) return;
    // Every slot of the ring is written again while this listener still reads its data.
    for (int i = 0; i < 70; ++i) worker.QueueEvent(&listener, 2, 2, later.data(), 256);
    intact = size == 256 && std::memcmp(data, first.data(), 256) == 0;
  };
  ASSERT_EQ(worker.QueueEvent(&listener, 1, 2, first.data(), 256), S_OK);
  ASSERT_TRUE(listener.WaitFor(2));
  EXPECT_TRUE(intact);
  worker.Close();
}

TEST(EventNotifyWorker, CancelledEventsAreNotDeliveredOthersAre) {
  CEventNotifyWorker worker;
  Listener removed;
  Listener kept;
  worker.QueueEvent(&removed, 7, 2, nullptr, 0);
  worker.QueueEvent(&kept, 7, 2, nullptr, 0);
  worker.QueueEvent(&removed, 8, 2, nullptr, 0);
  worker.CancelEvents(&removed, 7);
  ASSERT_EQ(worker.Start(), S_OK);
  worker.Submit();
  ASSERT_TRUE(kept.WaitFor(1));
  ASSERT_TRUE(removed.WaitFor(1));
  worker.Close();
  ASSERT_EQ(removed.events.size(), 1u);
  EXPECT_EQ(removed.events[0].featureId, 8u);
}

// A control whose sets may be queued.
class AsyncControl final : public CKvDeviceControl {
 public:
  AsyncControl() = default;
  ~AsyncControl() { StopWorkers(); }
  void* Destroy(unsigned int flags) override { return DestroyObject(this, flags); }
  KvResult Init() override {
    const KvResult result = CKvDeviceControl::Init();
    SetAsyncMode(true);
    return result;
  }
};

TEST(FeatureAsync, AQueuedSetAnswersPendingAndReportsItsCompletion) {
  auto opened = OpenTestControl<CKvDeviceControl, AsyncControl>();
  Listener listener;
  void* handle = nullptr;
  opened.control->RegisterEventListener(KvFeature::Lighting_Brightness, &listener, &handle);

  BrightnessValue value = MakeValue<BrightnessValue>();
  value.header.requestFlags = 1;
  value.percent = 50;
  ASSERT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_Brightness, Header(value)), S_OK);
  EXPECT_EQ(value.header.status, static_cast<uint32_t>(E_PENDING));
  ASSERT_TRUE(listener.WaitFor(1));
  EXPECT_EQ(listener.events[0].eventType, 2u);
  EXPECT_EQ(listener.events[0].status, static_cast<uint32_t>(S_OK));

  // Sized-word features run at once on the calling thread.
  FeatureWordValue param = MakeValue<FeatureWordValue>();
  param.header.requestFlags = 1;
  EXPECT_EQ(opened.control->SetFeatureValue(KvFeature::DeviceConfig_Param1, Header(param)), E_NOTIMPL);
  EXPECT_EQ(param.header.status, 0u);
  opened.control->UnregisterEventListener(KvFeature::Lighting_Brightness, &listener);
}

TEST(FeatureAsync, DestroyingTheControlWaitsForARunningBatch) {
  auto opened = OpenTestControl<CKvDeviceControl, AsyncControl>();
  Listener listener;
  void* handle = nullptr;
  opened.control->RegisterEventListener(KvFeature::Lighting_Brightness, &listener, &handle);
  std::mutex gate;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  opened.device->onSetBrightness = [&] {
    std::unique_lock lock(gate);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  };

  BrightnessValue value = MakeValue<BrightnessValue>();
  value.header.requestFlags = 1;
  ASSERT_EQ(opened.control->SetFeatureValue(KvFeature::Lighting_Brightness, Header(value)), S_OK);
  {
    std::unique_lock lock(gate);
    ASSERT_TRUE(changed.wait_for(lock, 2s, [&] { return entered; }));
  }
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    opened.control.reset();
    destroyed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(destroyed);
  {
    std::lock_guard lock(gate);
    released = true;
  }
  changed.notify_all();
  destroyer.join();
  EXPECT_TRUE(destroyed);
  ASSERT_EQ(listener.events.size(), 1u);  // the completion still arrived
}

}  // namespace
