#pragma once
// A device of product 0301 for the tests: it records what the feature groups ask of it and answers with
// results the test chooses. It has a number of lights, numbered as LEDs from 0x80000001 upwards.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device_module/DestroySlot.h"
#include "device_module/control/CKvDeviceControl.h"
#include "device_module/device/CKv0301DeviceAccess.h"
#include "device_module/features/FeatureTables.h"
#include "include/KvDevice.h"

struct FrameRowCall {
  uint8_t ledIdByte;
  uint8_t row;
  uint8_t firstColumn;
  uint8_t lastColumn;
  std::vector<uint8_t> rgb;
};

struct StaticColorCall {
  uint32_t ledId;
  uint32_t effect;
  uint32_t direction;
  uint8_t parameter;
  uint32_t colorCount;
  std::vector<uint8_t> rgb;
};

class TestDevice final : public CKv0301DeviceAccess {
 public:
  explicit TestDevice(uint32_t lightCount = 2, std::atomic<int>* destroyed = nullptr)
      : lightCount_(lightCount), destroyed_(destroyed) {}
  ~TestDevice() {
    if (destroyed_ != nullptr) ++*destroyed_;
  }
  void* Destroy(unsigned int flags) override { return DestroyObject(this, flags); }

  // Common slots.
  KvResult SetUpdateInterval(uint32_t milliseconds) override {
    updateInterval = milliseconds;
    return E_NOTIMPL;
  }
  KvResult GetFirmwareVersion(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) override {
    if (firmwareResult >= 0) *a = 1, *b = 0, *c = 0, *d = 0;
    return firmwareResult;
  }
  KvResult GetSerialNumber(char* buffer, uint8_t* capacityThenLength) override {
    const std::string id = serial;
    const uint8_t capacity = *capacityThenLength;
    *capacityThenLength = static_cast<uint8_t>(id.size());
    if (capacity <= id.size()) return E_FAIL;
    std::copy(id.begin(), id.end(), buffer);
    buffer[id.size()] = '\0';
    return S_OK;
  }
  KvResult GetEditionAndLayout(uint8_t* edition, uint8_t* layout) override {
    *edition = 0;
    *layout = 0;
    return S_OK;
  }
  KvResult SetDeviceMode(uint8_t mode, uint8_t, uint8_t) override {
    deviceModes.push_back(mode);
    return E_NOTIMPL;
  }
  KvResult SetLumenoFrameRow(uint8_t, uint8_t ledIdByte, uint8_t row, uint8_t first, uint8_t last, uint8_t count,
                             const uint8_t* rgb) override {
    std::lock_guard lock(lock_);
    frameRows.push_back({ledIdByte, row, first, last, std::vector<uint8_t>(rgb, rgb + count * 3)});
    return frameRowResult;
  }

  // Product 0301's light operations.
  KvResult GetLedIds(uint32_t* ids, uint32_t* count) override {
    if (ids == nullptr || count == nullptr || *count == 0) return E_FAIL;
    const uint32_t room = *count;
    for (uint32_t n = 0; n < lightCount_ && n < room; ++n) ids[n] = KvFeature::FirstLedId + n;
    *count = lightCount_;
    return room < lightCount_ ? E_FAIL : S_OK;
  }
  KvResult GetLightBrightness(uint32_t ledId, uint8_t* level) override {
    std::lock_guard lock(lock_);
    if (lightCount_ == 0) return E_FAIL;
    *level = levels[ledId == 0 ? 0 : (ledId - KvFeature::FirstLedId) % levels.size()];
    return S_OK;
  }
  KvResult SetLightBrightness(uint32_t ledId, uint8_t level) override {
    if (onSetBrightness) onSetBrightness();
    std::lock_guard lock(lock_);
    brightnessCalls.push_back({ledId, level});
    return S_OK;
  }
  KvResult SetStaticColor(uint32_t ledId, uint32_t effect, uint32_t direction, uint8_t parameter, uint32_t colorCount,
                          const uint8_t* rgb) override {
    std::lock_guard lock(lock_);
    staticColors.push_back({ledId, effect, direction, parameter, colorCount,
                            rgb != nullptr ? std::vector<uint8_t>(rgb, rgb + colorCount * 3) : std::vector<uint8_t>()});
    return effect == 1 && colorCount == 1 ? S_OK : E_FAIL;
  }
  KvResult Reconnect() override {
    ++reconnects;
    return reconnectResult;
  }
  KvResult Disconnect() override {
    ++disconnects;
    return S_OK;
  }

  struct BrightnessCall {
    uint32_t ledId;
    uint8_t level;
  };

  // What the groups asked, and the answers to give.
  uint32_t updateInterval = 0;
  KvResult firmwareResult = S_OK;
  KvResult frameRowResult = S_OK;
  KvResult reconnectResult = S_OK;
  std::string serial = "0123456789ABCDEF";
  std::array<uint8_t, 4> levels{255, 255, 255, 255};
  std::vector<uint8_t> deviceModes;
  std::vector<FrameRowCall> frameRows;
  std::vector<BrightnessCall> brightnessCalls;
  std::vector<StaticColorCall> staticColors;
  std::function<void()> onSetBrightness;  // runs at the start of every brightness set
  int reconnects = 0;
  int disconnects = 0;

 private:
  std::mutex lock_;
  uint32_t lightCount_;
  std::atomic<int>* destroyed_;
};

// A control opened with the descriptor "0301" on a TestDevice, as the enumerator opens it.
template <class Control = CKvDeviceControl>
struct OpenedControl {
  DestroyPtr<CKvDeviceControl> control;
  TestDevice* device = nullptr;
};

template <class Control = CKvDeviceControl, class Final = CKv0301Control<Control>>
OpenedControl<Control> OpenTestControl(uint32_t lightCount = 2) {
  OpenedControl<Control> opened;
  auto* control = new Final();
  opened.control.reset(control);
  control->Init();
  auto device = DestroyPtr<CKv0301DeviceAccess>(new TestDevice(lightCount));
  opened.device = static_cast<TestDevice*>(device.get());
  control->AttachDevice(std::move(device));
  DeviceId id{KvFeature::VendorId, KvFeature::ProductId, {}};
  DeviceInformationBlock information{};
  control->Open(&kDescriptor0301, &id, &information);
  return opened;
}

// A host buffer of a value type, zeroed, with its size word set.
template <class Value>
Value MakeValue() {
  Value value{};
  reinterpret_cast<FeatureValueHeader*>(&value)->size = sizeof(Value);
  return value;
}

template <class Value>
FeatureValueHeader* Header(Value& value) {
  return reinterpret_cast<FeatureValueHeader*>(&value);
}
