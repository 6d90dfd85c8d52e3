#pragma once
// Lighting on a matrix of LEDs: the layout of the supported device (the host's input frame, the device's
// frame, the LEDs and the cell map), the region queries, the mapping of host frames onto the device frame
// and of inputs onto frame positions.
//
// The cell map is copied on the first region request and kept for the object's life; until then frames
// and region locations fail, so the host asks for region information before it sends frames. Host threads
// may call at once: the copy and the key states are guarded by the matrix lock, and each frame is mapped
// into a buffer of its own call.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "device_module/features/lighting/CLighting.h"

class CLightingMatrix : public CLighting {
 public:
  // The largest device frame that the matrix maps: as many cells as a region answer can list.
  static constexpr uint32_t kMaxDeviceCells = 625;
  using DeviceFrame = std::array<uint8_t, kMaxDeviceCells * 3>;

  KvResult Init(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                const FeatureGroupRecord* group) override;

 protected:
  // Clears the device frame and copies each mapped cell from the host's frame; E_FAIL without a layout or
  // before the cell map was copied.
  virtual KvResult MapFrame(const uint8_t* hostCells, DeviceFrame& frame);

  KvResult OnGetCustomFrameInfo(const FeatureRecord& record, FeatureValueHeader* value) override;
  KvResult OnGetMapInputToFrame(const FeatureRecord& record, FeatureValueHeader* value) override;
  KvResult OnGetNumRegion(const FeatureRecord& record, FeatureValueHeader* value) override;
  KvResult OnGetEnumRegion(const FeatureRecord& record, FeatureValueHeader* value) override;
  // Region 0 is the whole device; other ids are LEDs of the layout.
  KvResult OnGetRegionInfo(const FeatureRecord& record, FeatureValueHeader* value) override;
  KvResult OnGetRegionLocationInfo(const FeatureRecord& record, FeatureValueHeader* value) override;

  // The copied cell map, made on the first call with create set; null before. It never changes once made.
  const std::vector<CellMapEntry>* MappedCells(bool create);

  [[nodiscard]] uint8_t deviceRows() const { return deviceRows_; }
  [[nodiscard]] uint8_t deviceColumns() const { return deviceColumns_; }

 private:
  // The lookup maps of the region definitions, by their kind.
  enum LookupMap { kKeyMap, kScanMap, kUsageMap, kKeyStateMap, kCodeMap, kLookupMapCount };
  static int LookupMapOf(uint32_t kind);

  const MatrixLayoutEntry* layout_ = nullptr;
  uint8_t inputRows_ = 0;
  uint8_t inputColumns_ = 0;
  uint8_t deviceRows_ = 0;
  uint8_t deviceColumns_ = 0;
  std::array<std::map<uint32_t, uint32_t>, kLookupMapCount> lookupMaps_;

  std::mutex lock_;
  std::atomic<bool> mapped_{false};
  std::vector<CellMapEntry> mappedCells_;
  std::array<uint32_t, 256> keyStates_{};
};
