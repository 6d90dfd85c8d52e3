#include "device_module/features/lighting/CLightingMatrix.h"

#include <algorithm>
#include <cstring>

#include "device_module/device/CKvDeviceAccess.h"

namespace {

constexpr uint32_t kNoRow = 0xFFFFFFFF;  // -1
constexpr uint32_t kNoColumn = 65535;
constexpr uint32_t kHostCellBytes = sizeof(CustomFrameValue::cells);

uint16_t HalfAt(const uint8_t* bytes, size_t offset) {
  uint16_t half = 0;
  std::memcpy(&half, bytes + offset, sizeof(half));
  return half;
}

uint32_t WordAt(const uint8_t* bytes, size_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, bytes + offset, sizeof(word));
  return word;
}

}  // namespace

int CLightingMatrix::LookupMapOf(uint32_t kind) {
  switch (kind) {
    case 1:
      return kKeyMap;
    case 2:
      return kScanMap;
    case 5:
      return kUsageMap;
    case 14:
      return kKeyStateMap;
    case 4:
      return kCodeMap;
    default:
      return -1;
  }
}

KvResult CLightingMatrix::Init(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                               const FeatureGroupRecord* group) {
  const KvResult result = CLighting::Init(control, contexts, group);
  if (result < 0) return result;

  uint8_t edition = 0;
  uint8_t layoutId = 0;
  if (device() == nullptr || device()->GetEditionAndLayout(&edition, &layoutId) < 0) layoutId = 0;
  keyStates_.fill(0);

  const SupportedDeviceInfo* supported = supportedDevice();
  const MatrixLayoutTable* table = supported != nullptr ? supported->layout : nullptr;
  if (table == nullptr || table->entries == nullptr || table->entryCount == 0) return result;
  if (static_cast<uint32_t>(table->deviceRows) * table->deviceColumns > kMaxDeviceCells) return result;
  layout_ = &table->entries[0];
  for (uint8_t i = 0; i < table->entryCount; ++i) {
    if (table->entries[i].layoutId == layoutId) {
      layout_ = &table->entries[i];
      break;
    }
  }
  inputRows_ = table->inputRows;
  inputColumns_ = table->inputColumns;
  deviceRows_ = table->deviceRows;
  deviceColumns_ = table->deviceColumns;

  // Region definitions hold the row in the upper and the column in the lower 16 bits of their value.
  for (const RegionDefinition* definition = layout_->regionDefinitions; definition != nullptr; ++definition) {
    if (definition->key == kRegionListEnd && definition->value == kRegionListEnd) break;
    const int map = LookupMapOf(definition->kind);
    if (map >= 0) lookupMaps_[map][definition->key] = definition->value;
  }
  return result;
}

const std::vector<CellMapEntry>* CLightingMatrix::MappedCells(bool create) {
  if (mapped_.load(std::memory_order_acquire)) return &mappedCells_;
  if (!create) return nullptr;
  std::lock_guard lock(lock_);
  if (!mapped_ && layout_ != nullptr && layout_->cellMap != nullptr) {
    const uint32_t count =
        layout_->cellMapCount != 0 ? layout_->cellMapCount : static_cast<uint32_t>(inputRows_) * inputColumns_;
    for (uint32_t n = 0; n < count; ++n) {
      CellMapEntry entry = layout_->cellMap[n];
      if ((entry.flags & 1) == 0) continue;
      if (layout_->cellMapCount == 0) entry.source = n;
      mappedCells_.push_back(entry);
    }
    if (!mappedCells_.empty()) mapped_.store(true, std::memory_order_release);
  }
  return mapped_ ? &mappedCells_ : nullptr;
}

KvResult CLightingMatrix::MapFrame(const uint8_t* hostCells, DeviceFrame& frame) {
  frame.fill(0);
  if (layout_ == nullptr) return E_FAIL;
  const std::vector<CellMapEntry>* cells = MappedCells(false);
  if (cells == nullptr) return E_FAIL;
  const uint32_t hostCellCount =
      std::min<uint32_t>(static_cast<uint32_t>(inputRows_) * inputColumns_, kHostCellBytes / 3);
  const uint32_t deviceCellCount = static_cast<uint32_t>(deviceRows_) * deviceColumns_;
  for (const CellMapEntry& cell : *cells) {
    if (cell.source >= hostCellCount || cell.target >= deviceCellCount) continue;
    std::memcpy(&frame[cell.target * 3], hostCells + cell.source * 3, 3);
  }
  return S_OK;
}

KvResult CLightingMatrix::OnGetCustomFrameInfo(const FeatureRecord&, FeatureValueHeader* value) {
  auto* info = reinterpret_cast<CustomFrameInfoValue*>(value);
  info->rows = inputRows_;
  info->columns = inputColumns_;
  return S_OK;
}

KvResult CLightingMatrix::OnGetNumRegion(const FeatureRecord&, FeatureValueHeader* value) {
  reinterpret_cast<FeatureWordValue*>(value)->value = layout_ != nullptr ? layout_->ledCount : 0;
  return S_OK;
}

KvResult CLightingMatrix::OnGetEnumRegion(const FeatureRecord& record, FeatureValueHeader* value) {
  auto* request = reinterpret_cast<EnumRegionValue*>(value);
  if (layout_ == nullptr || layout_->leds == nullptr || request->index >= layout_->ledCount) return E_FAIL;
  request->region.regionId = layout_->leds[request->index].ledId;
  return OnGetRegionInfo(record, value);
}

KvResult CLightingMatrix::OnGetRegionInfo(const FeatureRecord&, FeatureValueHeader* value) {
  if (layout_ == nullptr) return E_FAIL;
  const std::vector<CellMapEntry>* mapped = MappedCells(true);
  if (mapped == nullptr) return E_FAIL;
  const std::vector<CellMapEntry>& cells = *mapped;
  auto* region = reinterpret_cast<RegionInfoValue*>(value);
  constexpr uint32_t kCapacity = sizeof(region->cells) / sizeof(region->cells[0]);

  if (region->regionId == 0) {
    region->regionParameter = 0;
    region->connected = 1;
    region->rows = inputRows_;
    region->columns = inputColumns_;
    region->cellCount = static_cast<uint32_t>(cells.size());
    for (uint32_t i = 0; i < cells.size() && i < kCapacity; ++i) region->cells[i] = cells[i].source;
    return S_OK;
  }

  for (uint32_t i = 0; layout_->leds != nullptr && i < layout_->ledCount; ++i) {
    const LedInfo& led = layout_->leds[i];
    if (led.ledId != region->regionId) continue;
    region->regionParameter = led.regionParameter;
    region->connected = 1;
    region->rows = led.rows;
    region->columns = led.columns;
    region->cellCount = led.cellCount;
    for (uint32_t c = 0; c < led.cellCount && c < kCapacity && led.cells != nullptr; ++c) {
      region->cells[c] = led.cells[c];
    }
    return S_OK;
  }
  return E_FAIL;
}

KvResult CLightingMatrix::OnGetRegionLocationInfo(const FeatureRecord&, FeatureValueHeader*) {
  // Locations are measured from the layout's first two location measures; this device's layout has none.
  return E_FAIL;
}

KvResult CLightingMatrix::OnGetMapInputToFrame(const FeatureRecord&, FeatureValueHeader* value) {
  if (layout_ == nullptr || layout_->regionDefinitions == nullptr) return E_FAIL;
  auto* request = reinterpret_cast<MapInputToFrameValue*>(value);
  const auto* bytes = reinterpret_cast<const uint8_t*>(value);
  request->row = static_cast<int32_t>(kNoRow);
  request->column = kNoColumn;

  uint32_t key = 0;
  uint32_t flag = 0;
  switch (request->inputKind) {
    case 1:
    case 4:
      key = WordAt(bytes, 32);
      flag = (bytes[36] & 1) == 0;
      break;
    case 2:
      key = static_cast<uint32_t>(HalfAt(bytes, 34) >> 1) << 17 | HalfAt(bytes, 32);
      flag = (HalfAt(bytes, 34) & 1) == 0;
      break;
    case 5:
      key = HalfAt(bytes, 32) | 0x100000u;
      flag = (HalfAt(bytes, 34) & 1) == 0;
      break;
    case 14:
      key = bytes[32];
      break;
    default:
      return E_FAIL;
  }

  const std::map<uint32_t, uint32_t>& map = lookupMaps_[LookupMapOf(request->inputKind)];
  const auto found = map.find(key);
  if (found != map.end()) {
    request->row = static_cast<int32_t>(found->second >> 16);
    request->column = found->second & 0xFFFF;
  } else if (!map.empty()) {
    return E_FAIL;
  }

  if (request->inputKind == 14) {
    // A key-state tracker: a press (above 32) must follow a release, a release (below 16) a press.
    const uint16_t transition = HalfAt(bytes, 34);
    std::lock_guard lock(lock_);
    uint32_t& state = keyStates_[key];
    if (transition > 32) {
      if (state != 0) return E_FAIL;
      state = 1;
    } else if (transition < 16) {
      if (state != 1) return E_FAIL;
      state = 0;
    } else {
      return E_FAIL;
    }
    flag = state;
  }
  request->flag = flag;
  return S_OK;
}
