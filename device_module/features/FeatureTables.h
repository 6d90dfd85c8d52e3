#pragma once
// The device that this module presents, described by constant tables: every feature with its id, value
// type and size; the groups that gather them and the factory of each group's object; the parameter lists;
// the matrix layout of the LED row; and the one device descriptor "0301" that ties them together.
//
// The tables never change at run time, so any number of controls on any threads may read them.

#include <array>
#include <cstdint>

#include "include/KvDevice.h"

class CFeature;
class CKvDeviceControl;

// Value types that the module itself interprets.
inline constexpr uint32_t kValueTypeWord = 0;                // one word at byte 24
inline constexpr uint32_t kValueTypeSizedWord = 0x80000000;  // one word whose size word must match
inline constexpr uint32_t kValueTypeOpaque = 0x70000000;     // rendered as unknown by the tracer

// One entry of a parameter list: its kind (KvFeature::ParamMinimum ...) and a one-word value.
struct FeatureParamEntry {
  uint32_t kind;
  FeatureWordValue value;
};
static_assert(sizeof(FeatureParamEntry) == 32);

// A feature record: what the host sees, and the feature's own parameter list.
struct FeatureRecord {
  FeatureInfo info;
  uint32_t reserved;
  uint32_t paramCount;
  const FeatureParamEntry* params;  // null when paramCount is 0
};

// Whether a host's value buffer holds the feature's whole value by its size word. Every request that
// reads or writes a host's buffer asks this first: a buffer that is too small is refused untouched.
[[nodiscard]] inline bool HoldsWholeValue(const FeatureRecord& record, const FeatureValueHeader& value) {
  return value.size >= record.info.valueSize;
}

struct FeatureContextInfo {
  char name[32];
  uint32_t groupCount;
  const uint32_t* groupIds;
};

struct FeatureGroupRecord;

// Creates a group's feature object, initialises it and, when that succeeds, stores it in *out.
using FeatureFactory = KvResult (*)(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                                    const FeatureGroupRecord* group, CFeature** out);

struct FeatureGroupRecord {
  uint32_t groupId;
  char name[32];
  uint32_t featureCount;
  const FeatureRecord* firstFeature;  // the group's records stand together in the feature table
  FeatureFactory factory;
};

// A parameter list of the descriptor: replaces the feature record's own list for every control.
struct FeatureParamList {
  uint32_t featureId;
  uint32_t entryCount;
  const FeatureParamEntry* entries;
};

struct CellMapEntry {
  uint32_t flags;   // bit 0: the cell is mapped
  uint32_t source;  // cell of the host's frame, row by row
  uint32_t target;  // cell of the device's frame, row by row
  uint32_t unused[4];
};

struct LedInfo {
  uint32_t ledId;
  uint32_t regionParameter;
  uint8_t rows;
  uint8_t columns;
  uint32_t cellCount;
  const uint32_t* cells;  // positions in the device row
};

// Region definitions are triples, ended by one whose key and value are both 0xFFFFFFFF.
struct RegionDefinition {
  uint32_t kind;
  uint32_t key;
  uint32_t value;
};
inline constexpr uint32_t kRegionListEnd = 0xFFFFFFFF;

struct MatrixLayoutEntry {
  uint16_t layoutId;
  const CellMapEntry* cellMap;
  const RegionDefinition* regionDefinitions;
  uint32_t ledCount;
  const LedInfo* leds;
  uint32_t locationMeasures[4];
  uint32_t cellMapCount;  // 0: input rows x input columns entries, each entry's source its own position
};

struct MatrixLayoutTable {
  uint8_t inputRows;
  uint8_t inputColumns;
  uint8_t deviceRows;
  uint8_t deviceColumns;
  uint8_t entryCount;
  const MatrixLayoutEntry* entries;
};

struct SupportedDeviceInfo {
  uint32_t key;  // edition << 16 | product id
  uint32_t deviceType;
  uint32_t updateIntervalMs;
  uint32_t flags;  // 0x4: LED requests with selector 0 use selector 1
  const MatrixLayoutTable* layout;
};
inline constexpr uint32_t kSupportedFlagDefaultSelector1 = 0x4;

struct DeviceDescriptor {
  const char* name;
  const FeatureGroupRecord* groups;
  uint32_t groupCount;
  const FeatureContextInfo* contexts;
  uint32_t contextCount;
  const FeatureParamList* paramLists;
  uint32_t paramListCount;
  const SupportedDeviceInfo* supportedDevices;
  uint32_t supportedDeviceCount;
};

// The factories of the three groups.
KvResult CreateDeviceInfoFeature(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                                 const FeatureGroupRecord* group, CFeature** out);
KvResult CreateKv0301DeviceConfigFeature(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                                         const FeatureGroupRecord* group, CFeature** out);
KvResult Create0301LightingFeature(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                                   const FeatureGroupRecord* group, CFeature** out);

namespace feature_tables {

constexpr FeatureParamEntry Param(uint32_t kind, uint32_t valueType, uint32_t number) {
  return {kind, {{sizeof(FeatureWordValue), valueType, 0, 0, {0, 0}}, number}};
}

using namespace KvFeature;

inline constexpr std::array<FeatureParamEntry, 4> kLedTypeParams{
    Param(ParamMinimum, 0, 0), Param(ParamMaximum, 0, 0xFFFFFFFF), Param(ParamStep, 0, 1), Param(ParamDefault, 0, 0)};
inline constexpr std::array<FeatureParamEntry, 4> kBrightnessParams{
    Param(ParamMinimum, 0, 0), Param(ParamMaximum, 0, 100), Param(ParamStep, 0, 1), Param(ParamDefault, 0, 50)};
inline constexpr std::array<FeatureParamEntry, 4> kEffectParams{Param(ParamMinimum, 2, 0), Param(ParamMaximum, 2, 6),
                                                                Param(ParamStep, 0, 1), Param(ParamDefault, 2, 0)};
inline constexpr std::array<FeatureParamEntry, 2> kDescriptorLedTypeParams{Param(ParamDefault, 2, 5),
                                                                           Param(ParamAllowedValue, 2, 5)};

}  // namespace feature_tables

inline constexpr std::array<FeatureRecord, 39> kFeatureTable{{
    {{KvFeature::FirmwareVersion, 0, 28, 0, "FirmwareVersion"}, 0, 0, nullptr},
    {{KvFeature::SerialNo, 4, 96, 0, "SerialNo"}, 0, 0, nullptr},
    {{KvFeature::EditionAndLayout, 0, 28, 0, "EditionAndLayout"}, 0, 0, nullptr},
    {{KvFeature::DeviceInfo, kValueTypeOpaque, 72, 0, "DeviceInfo"}, 0, 0, nullptr},
    {{0x20001, 6, 36, 0, "DeviceConfig_DeviceMode"}, 0, 0, nullptr},
    {{0x20002, kValueTypeOpaque, 32, 0, "DeviceConfig_DeviceStatus"}, 0, 0, nullptr},
    {{0x20003, 0x35, 32, 0, "DeviceConfig_PerformanceMode"}, 0, 0, nullptr},
    {{0x20004, 0x34, 32, 0, "DeviceConfig_FanMode"}, 0, 0, nullptr},
    {{0x20005, kValueTypeOpaque, 32, 0, "DeviceConfig_FunctionKeyState"}, 0, 0, nullptr},
    {{0x20006, 0x36, 36, 0, "DeviceConfig_ManualFanMode"}, 0, 0, nullptr},
    {{0x20007, 0x33, 44, 0, "DeviceConfig_ManualFanSpdRange"}, 0, 0, nullptr},
    {{0x20008, 0x37, 32, 0, "DeviceConfig_FanControl"}, 0, 0, nullptr},
    {{0x20009, kValueTypeOpaque, 32, 0, "DeviceConfig_MonitorBrightness"}, 0, 0, nullptr},
    {{0x2000A, kValueTypeOpaque, 32, 0, "DeviceConfig_ScreenRefreshRate"}, 0, 0, nullptr},
    {{0x2000B, kValueTypeOpaque, 36, 0, "DeviceConfig_EnumScrnRfrshRate"}, 0, 0, nullptr},
    {{0x2000C, kValueTypeOpaque, 32, 0, "DeviceConfig_ScreenSetting"}, 0, 0, nullptr},
    {{0x2000D, 0x39, 36, 0, "DeviceConfig_KbDeltaBrightness"}, 0, 0, nullptr},
    {{0x28001, kValueTypeSizedWord, 28, 0, "DeviceConfig_Param1"}, 0, 0, nullptr},
    {{0x28002, kValueTypeSizedWord, 28, 0, "DeviceConfig_Param2"}, 0, 0, nullptr},
    {{0x28003, kValueTypeSizedWord, 28, 0, "DeviceConfig_Param3"}, 0, 0, nullptr},
    {{0x28004, kValueTypeSizedWord, 28, 0, "DeviceConfig_Param4"}, 0, 0, nullptr},
    {{0x28005, kValueTypeSizedWord, 28, 0, "DeviceConfig_Param5"}, 0, 0, nullptr},
    {{0x28006, kValueTypeSizedWord, 28, 0, "DeviceConfig_Param6"}, 0, 0, nullptr},
    {{0x28007, kValueTypeSizedWord, 28, 0, "DeviceConfig_Param7"}, 0, 0, nullptr},
    {{0x28008, kValueTypeSizedWord, 28, 0, "DeviceConfig_Param8"}, 0, 0, nullptr},
    {{0x2000E, 0x1D, 32, 0, "DeviceConfig_ExtGPUModule"}, 0, 0, nullptr},
    {{0x2000F, 0x3C, 36, 0, "DeviceConfig_AdvFanModeWattage"}, 0, 0, nullptr},
    {{0x20010, 0x36, 36, 0, "DeviceConfig_FanCurrentSpeed"}, 0, 0, nullptr},
    {{KvFeature::Lighting_LEDType, 0, 28, 0, "Lighting_LEDType"}, 0, 4, feature_tables::kLedTypeParams.data()},
    {{KvFeature::Lighting_State, 8, 36, 0, "Lighting_State"}, 0, 0, nullptr},
    {{KvFeature::Lighting_Brightness, 9, 40, 0, "Lighting_Brightness"}, 0, 4, feature_tables::kBrightnessParams.data()},
    {{KvFeature::Lighting_Effect, 7, 140, 0, "Lighting_Effect"}, 0, 4, feature_tables::kEffectParams.data()},
    {{KvFeature::Lighting_CustomFrameInfo, kValueTypeOpaque, 36, 0, "Lighting_CustomFrameInfo"}, 0, 0, nullptr},
    {{KvFeature::Lighting_CustomFrame, 0xA, 1912, 0, "Lighting_CustomFrame"}, 0, 0, nullptr},
    {{KvFeature::Lighting_MapInputToFrame, 0xB, 80, 0, "Lighting_MapInputToFrame"}, 0, 0, nullptr},
    {{KvFeature::Lighting_NumRegion, 0, 28, 0, "Lighting_NumRegion"}, 0, 0, nullptr},
    {{KvFeature::Lighting_EnumRegion, 0x31, 2552, 0, "Lighting_EnumRegion"}, 0, 0, nullptr},
    {{KvFeature::Lighting_RegionInfo, 0x32, 2548, 0, "Lighting_RegionInfo"}, 0, 0, nullptr},
    {{KvFeature::Lighting_RegionLocationInfo, kValueTypeOpaque, 12556, 0, "Lighting_RegionLocationInfo"},
     0,
     0,
     nullptr},
}};

inline constexpr std::array<FeatureGroupRecord, 3> kFeatureGroups{{
    {KvFeature::GroupDeviceInfo, "DeviceInfo", 4, &kFeatureTable[0], &CreateDeviceInfoFeature},
    {KvFeature::GroupDeviceConfig, "DeviceConfig", 24, &kFeatureTable[4], &CreateKv0301DeviceConfigFeature},
    {KvFeature::GroupLighting, "Lighting", 11, &kFeatureTable[28], &Create0301LightingFeature},
}};

inline constexpr std::array<uint32_t, 3> kContextGroupIds{KvFeature::GroupDeviceInfo, KvFeature::GroupDeviceConfig,
                                                          KvFeature::GroupLighting};
inline constexpr std::array<FeatureContextInfo, 1> kFeatureContexts{{{"##ContextName##", 3, kContextGroupIds.data()}}};

inline constexpr std::array<FeatureParamList, 1> kDescriptorParamLists{
    {{KvFeature::Lighting_LEDType, 2, feature_tables::kDescriptorLedTypeParams.data()}}};

// The row of 64 LEDs: host cell n (row n / 8, column n % 8) goes to device cell n, which is LED
// 0x80000001 + n, the n-th light of the entertainment group.
inline constexpr uint32_t kLedRowLength = 64;

inline constexpr std::array<CellMapEntry, kLedRowLength> kCellMap = [] {
  std::array<CellMapEntry, kLedRowLength> map{};
  for (uint32_t n = 0; n < kLedRowLength; ++n) map[n] = {1, 3, n, {0, 0, 0, 0}};
  return map;
}();

inline constexpr std::array<uint32_t, kLedRowLength> kLedCells = [] {
  std::array<uint32_t, kLedRowLength> cells{};
  for (uint32_t n = 0; n < kLedRowLength; ++n) cells[n] = n;
  return cells;
}();

inline constexpr std::array<LedInfo, kLedRowLength> kLeds = [] {
  std::array<LedInfo, kLedRowLength> leds{};
  for (uint32_t n = 0; n < kLedRowLength; ++n) leds[n] = {KvFeature::FirstLedId + n, 0, 1, 1, 1, &kLedCells[n]};
  return leds;
}();

inline constexpr std::array<RegionDefinition, 1> kRegionDefinitions{{{0, kRegionListEnd, kRegionListEnd}}};

inline constexpr std::array<MatrixLayoutEntry, 1> kLayoutEntries{
    {{0, kCellMap.data(), kRegionDefinitions.data(), kLedRowLength, kLeds.data(), {0, 0, 0, 0}, 0}}};

inline constexpr MatrixLayoutTable kMatrixLayout{8, 8, 1, kLedRowLength, 1, kLayoutEntries.data()};

inline constexpr std::array<SupportedDeviceInfo, 1> kSupportedDevices{
    {{KvFeature::ProductId, KvFeature::DeviceType, 1, 0, &kMatrixLayout}}};

inline constexpr DeviceDescriptor kDescriptor0301{
    "0301",
    kFeatureGroups.data(),
    kFeatureGroups.size(),
    kFeatureContexts.data(),
    kFeatureContexts.size(),
    kDescriptorParamLists.data(),
    kDescriptorParamLists.size(),
    kSupportedDevices.data(),
    kSupportedDevices.size(),
};
