// Feeds bytes as the host's value buffers into a control's feature calls (get, set, parameter
// and information requests), with fuzzed feature ids, against the test device. A buffer is as
// large as the feature's value size, as the host's contract asks, so any read or write past it
// is caught; the size word and every other byte of it come from the input.
//
// Input: byte 0 the number of lights (0 to 7), byte 1 the device's answers; then requests of
// [kind][feature][extra][fill] bytes, followed by the first 16 x fill bytes of the buffer (the rest
// is zero). A feature byte of 0xF0 or more is followed by a raw four-byte feature id; a lower one
// picks a feature that the control lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/device_module/TestDevice.h"
#include "tests/fuzz/QuietLogs.h"

namespace {

constexpr int kMaxRequests = 64;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  [[nodiscard]] bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(Byte()) << (8 * i);
    return word;
  }
  // Copies up to `length` bytes into `out`; the rest stays as it is.
  void Fill(uint8_t* out, size_t length) {
    const size_t n = std::min(length, size_ - std::min(at_, size_));
    if (n > 0) std::memcpy(out, data_ + at_, n);
    at_ += n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Feature {
  uint32_t id;
  uint32_t valueSize;
};

std::vector<Feature> ListFeatures(CKvDeviceControl& control) {
  std::vector<Feature> features;
  FeatureGroupInfo group{};
  for (KvU32 g = 0; control.GetFeatureGroupInfoByIndex(g, &group) == S_OK; ++g) {
    FeatureInfo info{};
    for (KvU32 f = 0; control.GetFeatureInfoByIndex(f, group.groupId, &info) == S_OK; ++f) {
      features.push_back({info.featureId, info.valueSize});
    }
  }
  return features;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::QuietLogs();
  Input input(data, size);
  auto opened = OpenTestControl(input.Byte() % 8);
  const uint8_t answers = input.Byte();
  opened.device->firmwareResult = (answers & 1) != 0 ? E_FAIL : S_OK;
  opened.device->frameRowResult = (answers & 2) != 0 ? E_FAIL : S_OK;
  opened.device->reconnectResult = (answers & 4) != 0 ? E_FAIL : S_OK;
  if ((answers & 8) != 0) opened.device->serial = std::string(64, 'F');
  CKvDeviceControl& control = *opened.control;
  const std::vector<Feature> features = ListFeatures(control);

  for (int n = 0; n < kMaxRequests && !input.empty(); ++n) {
    const uint8_t kind = input.Byte();
    const uint8_t pick = input.Byte();
    const uint8_t extra = input.Byte();
    const size_t fill = static_cast<size_t>(input.Byte()) * 16;
    uint32_t featureId = 0;
    uint32_t valueSize = 0;
    if (pick >= 0xF0 || features.empty()) {
      featureId = input.Word();
      FeatureInfo info{};
      if (control.GetFeatureInfo(featureId, &info) == S_OK) valueSize = info.valueSize;
    } else {
      const Feature& feature = features[pick % features.size()];
      featureId = feature.id;
      valueSize = feature.valueSize;
    }
    // At least the header; an unknown feature gets a buffer of the header and some bytes more.
    const size_t bytes = std::max<size_t>(valueSize, sizeof(FeatureValueHeader) + (valueSize == 0 ? extra : 0));
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]());
    input.Fill(buffer.get(), std::min(bytes, fill));
    auto* value = reinterpret_cast<FeatureValueHeader*>(buffer.get());

    switch (kind % 5) {
      case 0:
        (void)control.GetFeatureValue(featureId, value);
        break;
      case 1:
        (void)control.SetFeatureValue(featureId, value);
        break;
      case 2:
        (void)control.GetFeatureParam(featureId, extra % 6, value);
        break;
      case 3: {
        FeatureInfo info{};
        FeatureGroupInfo group{};
        (void)control.GetFeatureInfo(featureId, &info);
        (void)control.GetFeatureGroupInfo(featureId >> 16, &group);
        (void)control.GetFeatureInfoByIndex(extra, featureId >> 16, &info);
        break;
      }
      default:
        // A request with no buffer at all.
        (void)(kind & 8 ? control.SetFeatureValue(featureId, nullptr) : control.GetFeatureValue(featureId, nullptr));
        (void)control.GetFeatureParam(featureId, extra % 6, nullptr);
        break;
    }
  }
  return 0;
}
