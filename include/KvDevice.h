// The host's view of the KvHue device library (KvHue0301.dll).
//
// This header stands alone: it includes nothing, compiles as C++11 or any later standard, and a host built
// with Microsoft's 32-bit C++ ABI can use it as it is. A host that also includes the Windows headers
// includes them first: the result codes below then come from there, with the same values.
//
// How a host uses the library:
//   1. LoadLibrary("KvHue0301.dll"), GetProcAddress(module, "CreateKvDeviceEnum_0301").
//   2. CreateKvDeviceEnum_0301(&enumerator).
//   3. enumerator->GetDeviceInfo(0, &info): connects to the bridge named in the bridge file and reports the
//      one device. Only the first call can succeed.
//   4. enumerator->OpenDevice(&id, &control): the control drives the lights through feature ids.
//   5. delete control; delete enumerator; FreeLibrary(module).
// Keep the enumerator alive while the device is in use: destroying it shuts down its own bridge
// connection, which switches the entertainment group off unless a control (or another enumerator)
// connected after it.
//
// Ownership: every interface object handed out by the library belongs to the host, which destroys it
// exactly once with `delete` (Microsoft's ABI) or with Destroy(1) (any other ABI). Listeners belong to the
// host and must outlive their registration. No call throws; every call returns a result code.
//
// Threads: the enumerator and the controls may be called from any host thread. Calls that need the bridge
// block the calling thread while the connection is made.
#ifndef KV_INCLUDE_KVDEVICE_H
#define KV_INCLUDE_KVDEVICE_H

// Fixed-size integers without a system header.
typedef unsigned char KvU8;
typedef unsigned short KvU16;
typedef unsigned int KvU32;
typedef signed int KvI32;
typedef unsigned long long KvU64;
static_assert(sizeof(KvU8) == 1 && sizeof(KvU16) == 2 && sizeof(KvU32) == 4 && sizeof(KvU64) == 8,
              "KvDevice.h needs 8-, 16-, 32- and 64-bit integer types");

#define KV_OFFSETOF(type, member) __builtin_offsetof(type, member)

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define KV_CDECL __cdecl
#else
#define KV_CDECL
#endif

// ---------------------------------------------------------------------------------------------------------
// Result codes: COM-style, a negative value is a failure. The values are those of the Windows headers, so
// the names may come from either.
typedef KvI32 KvResult;
#ifndef S_OK
#define S_OK ((KvResult)0)
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL ((KvResult)0x80004001u)  // the device does not implement the operation
#endif
#ifndef E_ABORT
#define E_ABORT ((KvResult)0x80004004u)  // a device operation was aborted
#endif
#ifndef E_FAIL
#define E_FAIL ((KvResult)0x80004005u)  // every other failure, a null pointer from the host included
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((KvResult)0x80070057u)  // a value buffer whose size word does not fit the feature
#endif
#ifndef E_PENDING
#define E_PENDING ((KvResult)0x8000000Au)  // status of a value buffer queued for asynchronous setting
#endif

// ---------------------------------------------------------------------------------------------------------
// Feature ids: the feature group in the upper 16 bits, the feature's number in the lower 16 bits.
namespace KvFeature {
// Enumerators rather than variables: from C++11 on they are constants of the given width that need no
// definition in the host's code.
enum : KvU32 {
  GroupDeviceInfo = 0x1,
  GroupDeviceConfig = 0x2,
  GroupLighting = 0x501,
};

enum : KvU32 {
  FirmwareVersion = 0x10001,
  SerialNo = 0x10002,
  EditionAndLayout = 0x10003,
  DeviceInfo = 0x18001,
  DeviceConfig_DeviceMode = 0x20001,
  DeviceConfig_DeviceStatus = 0x20002,
  DeviceConfig_PerformanceMode = 0x20003,
  DeviceConfig_FanMode = 0x20004,
  DeviceConfig_FunctionKeyState = 0x20005,
  DeviceConfig_ManualFanMode = 0x20006,
  DeviceConfig_ManualFanSpdRange = 0x20007,
  DeviceConfig_FanControl = 0x20008,
  DeviceConfig_MonitorBrightness = 0x20009,
  DeviceConfig_ScreenRefreshRate = 0x2000A,
  DeviceConfig_EnumScrnRfrshRate = 0x2000B,
  DeviceConfig_ScreenSetting = 0x2000C,
  DeviceConfig_KbDeltaBrightness = 0x2000D,
  DeviceConfig_ExtGPUModule = 0x2000E,
  DeviceConfig_AdvFanModeWattage = 0x2000F,
  DeviceConfig_FanCurrentSpeed = 0x20010,
  DeviceConfig_Param1 = 0x28001,  // Param1 to Param8 follow one by one
  DeviceConfig_Param5 = 0x28005,  // set 1: connect the bridge again; 0: stop streaming
  DeviceConfig_Param8 = 0x28008,
  Lighting_LEDType = 0x501F001,
  Lighting_State = 0x5010001,
  Lighting_Brightness = 0x5010002,
  Lighting_Effect = 0x5010004,
  Lighting_CustomFrameInfo = 0x5010005,
  Lighting_CustomFrame = 0x5010006,
  Lighting_MapInputToFrame = 0x5010007,
  Lighting_NumRegion = 0x5010008,
  Lighting_EnumRegion = 0x5010009,
  Lighting_RegionInfo = 0x501000A,
  Lighting_RegionLocationInfo = 0x501000B,
};

// Kinds of a parameter request (IKvDeviceControl::GetFeatureParam).
enum : KvU32 {
  ParamMinimum = 0,
  ParamMaximum = 1,
  ParamStep = 2,
  ParamDefault = 3,
  ParamAllowedValue = 4,  // enumerated one per call, see GetFeatureParam
};

// The device: vendor 0x4718, product 0x0301, device type 7.
enum : KvU16 {
  VendorId = 0x4718,
  ProductId = 0x0301,
};
enum : KvU32 {
  DeviceId0301 = 0x03014718,
  DeviceType = 7,
  FirstLedId = 0x80000001,  // the n-th light of the group is LED FirstLedId + n
};
}  // namespace KvFeature

// ---------------------------------------------------------------------------------------------------------
// Records exchanged with the host.

// The host's device id: 40 bytes that begin with the vendor and product ids.
struct DeviceId {
  KvU16 vendorId;
  KvU16 productId;
  KvU8 rest[36];
};
static_assert(sizeof(DeviceId) == 40, "DeviceId has the host's layout");

// What IKvDeviceEnum::GetDeviceInfo reports.
struct DeviceInfoRecord {
  KvU32 deviceId;      // product << 16 | vendor: 0x03014718
  KvU32 reserved;      // not written
  KvU64 serialNumber;  // the bridge id read as a hexadecimal number
  KvU32 deviceType;    // 7
};
static_assert(sizeof(DeviceInfoRecord) == 24 && KV_OFFSETOF(DeviceInfoRecord, serialNumber) == 8 &&
                  KV_OFFSETOF(DeviceInfoRecord, deviceType) == 16,
              "DeviceInfoRecord has the host's layout");

// A feature group as the host sees it.
struct FeatureGroupInfo {
  KvU32 groupId;
  char name[32];  // zero-terminated ASCII
};
static_assert(sizeof(FeatureGroupInfo) == 36, "FeatureGroupInfo has the host's layout");

// A feature as the host sees it.
struct FeatureInfo {
  KvU32 featureId;
  KvU32 valueType;
  KvU32 valueSize;  // bytes of the whole value buffer, header included
  KvU32 flags;      // 0
  char name[32];    // zero-terminated ASCII
};
static_assert(sizeof(FeatureInfo) == 48, "FeatureInfo has the host's layout");

// Every value buffer begins with this header; the payload begins at byte 24. The size word gives the bytes
// that the host's buffer holds: every call that takes a value buffer reads it first and refuses a buffer
// whose size word is below the feature's value size (FeatureInfo::valueSize) with E_INVALIDARG, reading and
// writing nothing else of it. A call that accepts the buffer reads and writes only within the feature's
// value size, and writes the feature's value type into the type word.
struct FeatureValueHeader {
  KvU32 size;  // of the whole buffer
  KvU32 valueType;
  KvU32 requestFlags;  // bit 0: set asynchronously
  KvU32 status;        // E_PENDING while a request is queued
  KvU32 reserved[2];
};
static_assert(sizeof(FeatureValueHeader) == 24, "FeatureValueHeader has the host's layout");

// One-word value (value types 0 and 0x80000000): FirmwareVersion, EditionAndLayout, Lighting_LEDType,
// Lighting_NumRegion, DeviceConfig_Param1..8 (their byte is the low byte of the word). Parameter values come
// in the feature's own value size (see GetFeatureParam), this record for the one-word features only.
struct FeatureWordValue {
  FeatureValueHeader header;
  KvU32 value;
};
static_assert(sizeof(FeatureWordValue) == 28 && KV_OFFSETOF(FeatureWordValue, value) == 24,
              "FeatureWordValue has the host's layout");

struct SerialNoValue {
  FeatureValueHeader header;
  KvU32 reserved;
  char text[64];  // the bridge id, zero-terminated
  KvU8 length;
  KvU8 padding[3];
};
static_assert(sizeof(SerialNoValue) == 96 && KV_OFFSETOF(SerialNoValue, text) == 28 &&
                  KV_OFFSETOF(SerialNoValue, length) == 92,
              "SerialNoValue has the host's layout");

struct DeviceInfoValue {
  FeatureValueHeader header;
  KvU32 reserved[2];
  DeviceId deviceId;  // the id the control was opened with
};
static_assert(sizeof(DeviceInfoValue) == 72 && KV_OFFSETOF(DeviceInfoValue, deviceId) == 32,
              "DeviceInfoValue has the host's layout");

// DeviceConfig_DeviceStatus (32), _FanMode (32), _ExtGPUModule (32): their u32 or bytes at 28.
struct ConfigWordValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 value;  // device status 0 ready, 1 failing, 2 aborted; or the bytes of the feature
};
static_assert(sizeof(ConfigWordValue) == 32 && KV_OFFSETOF(ConfigWordValue, value) == 28,
              "ConfigWordValue has the host's layout");

struct DeviceModeValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 mode;           // 0 default, 1 host-driven
  KvU32 reapplyEffect;  // with mode 0: set the current lighting effect again
};
static_assert(sizeof(DeviceModeValue) == 36 && KV_OFFSETOF(DeviceModeValue, mode) == 28,
              "DeviceModeValue has the host's layout");

struct StateValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 ledId;  // 0 addresses every light
  KvU8 selector;
  KvU8 state;  // 0 off, else on
  KvU8 padding[2];
};
static_assert(sizeof(StateValue) == 36 && KV_OFFSETOF(StateValue, ledId) == 28 &&
                  KV_OFFSETOF(StateValue, selector) == 32 && KV_OFFSETOF(StateValue, state) == 33,
              "StateValue has the host's layout");

struct BrightnessValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 ledId;  // 0 addresses every light
  KvU8 selector;
  KvU8 padding[3];
  KvU32 percent;  // 0 to 100; more counts as 100
};
static_assert(sizeof(BrightnessValue) == 40 && KV_OFFSETOF(BrightnessValue, percent) == 36,
              "BrightnessValue has the host's layout");

// Only effect 6 (static) with exactly one colour changes the lights; every other request fails.
struct EffectValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 ledId;  // 0 addresses every light
  KvU8 selector;
  KvU8 padding[3];
  KvU32 effect;
  KvU32 effectFlags;  // 0x1: no colours, 0x2: direction 1, 0x20: parameter is given
  KvU32 reserved2;
  KvU32 parameter;
  KvU32 colorCount;
  KvU8 colors[84];  // RGB, 3 bytes per colour
};
static_assert(sizeof(EffectValue) == 140 && KV_OFFSETOF(EffectValue, effect) == 36 &&
                  KV_OFFSETOF(EffectValue, parameter) == 48 && KV_OFFSETOF(EffectValue, colors) == 56,
              "EffectValue has the host's layout");

struct CustomFrameInfoValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 ledId;
  KvU8 rows;     // 8
  KvU8 columns;  // 8
  KvU8 padding[2];
};
static_assert(sizeof(CustomFrameInfoValue) == 36 && KV_OFFSETOF(CustomFrameInfoValue, rows) == 32,
              "CustomFrameInfoValue has the host's layout");

// Send frames only after one Lighting_RegionInfo or Lighting_EnumRegion request: before it they fail.
struct CustomFrameValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 ledId;
  KvU32 reserved2;
  KvU8 cells[1876];  // rows x columns RGB cells, row by row, 3 bytes per cell; 8 x 8 here
};
static_assert(sizeof(CustomFrameValue) == 1912 && KV_OFFSETOF(CustomFrameValue, cells) == 36,
              "CustomFrameValue has the host's layout");

struct MapInputToFrameValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 inputKind;  // 1, 2, 4, 5 or 14
  KvU8 keyData[36];
  KvI32 row;  // results
  KvU32 column;
  KvU32 flag;
};
static_assert(sizeof(MapInputToFrameValue) == 80 && KV_OFFSETOF(MapInputToFrameValue, keyData) == 32 &&
                  KV_OFFSETOF(MapInputToFrameValue, row) == 68 && KV_OFFSETOF(MapInputToFrameValue, flag) == 76,
              "MapInputToFrameValue has the host's layout");

struct RegionInfoValue {
  FeatureValueHeader header;
  KvU32 reserved;
  KvU32 regionId;  // 0 the whole device, else an LED id
  KvU32 regionParameter;
  KvU32 connected;  // 1 when a light answers to the LED id
  KvU8 rows;
  KvU8 columns;
  KvU8 padding[2];
  KvU32 cellCount;
  KvU32 cells[625];
};
static_assert(sizeof(RegionInfoValue) == 2548 && KV_OFFSETOF(RegionInfoValue, connected) == 36 &&
                  KV_OFFSETOF(RegionInfoValue, rows) == 40 && KV_OFFSETOF(RegionInfoValue, cellCount) == 44 &&
                  KV_OFFSETOF(RegionInfoValue, cells) == 48,
              "RegionInfoValue has the host's layout");

struct EnumRegionValue {
  RegionInfoValue region;
  KvU32 index;  // 0 to 63
};
static_assert(sizeof(EnumRegionValue) == 2552 && KV_OFFSETOF(EnumRegionValue, index) == 2548,
              "EnumRegionValue has the host's layout");

// ---------------------------------------------------------------------------------------------------------
// Interfaces. Member functions use the platform's member calling convention (thiscall on 32-bit Windows);
// the order of the declarations is the order of the slots.

// Implemented by the host. No destructor slot: the library never destroys a listener.
class IKvDeviceEventListener {
 public:
  // Called with a copy of the event data that stays valid for the call only.
  virtual KvResult OnEvent(KvU32 featureId, KvU32 eventType, const void* data, KvU32 size) = 0;

 protected:
  ~IKvDeviceEventListener() = default;
};

// Microsoft's ABI gives a virtual destructor one slot (a deleting destructor taking a flags word), other
// ABIs give it two. The library's side of slot 0 is Destroy(flags): bit 0 frees the object.
#if defined(_MSC_VER)
#define KV_DESTRUCTOR_SLOT(Interface) \
 public:                              \
  virtual ~Interface() {}
#else
#define KV_DESTRUCTOR_SLOT(Interface)            \
 public:                                         \
  virtual void* Destroy(unsigned int flags) = 0; \
                                                 \
 protected:                                      \
  ~Interface() = default;                        \
                                                 \
 public:
#endif

// An opened device. Each control has its own connection to the bridge, made by the first call that
// needs it; that call blocks until the connection ends and fails when it did not reach streaming.
//
// The bridge streams a group to one connection at a time. Where several controls (and enumerators, whose
// GetDeviceInfo connects too) of the process are alive, the lights follow the one that connected last (by
// its first call that needed the bridge, or by DeviceConfig_Param5 = 1); the others' calls still succeed but
// reach no light. Connections made at once take turns, each waiting for the one under way. Releasing a
// control or an enumerator that a later one has taken the lights from leaves the group streaming for that
// one; releasing the one that the lights follow switches the group off, and the others stay dark until they
// connect again (DeviceConfig_Param5 = 1).
//
// What each call writes into the host's records: GetFeatureGroupInfo* fill a FeatureGroupInfo (36 bytes),
// GetFeatureInfo* a FeatureInfo (48 bytes), RegisterEventListener the one pointer of the handle. The value
// calls check the size word first (see FeatureValueHeader) and then stay within the feature's value size.
class IKvDeviceControl {
  KV_DESTRUCTOR_SLOT(IKvDeviceControl)
  // Groups in ascending id order: 1 "DeviceInfo", 2 "DeviceConfig", 0x501 "Lighting".
  virtual KvResult GetFeatureGroupInfoByIndex(KvU32 index, FeatureGroupInfo* out) = 0;
  virtual KvResult GetFeatureGroupInfo(KvU32 groupId, FeatureGroupInfo* out) = 0;
  // Features of a group in ascending id order.
  virtual KvResult GetFeatureInfoByIndex(KvU32 index, KvU32 groupId, FeatureInfo* out) = 0;
  virtual KvResult GetFeatureInfo(KvU32 featureId, FeatureInfo* out) = 0;
  // Fills the feature's whole value size (40 bytes for Lighting_Brightness, 140 for Lighting_Effect, 28 for
  // the one-word features) with its minimum, maximum, step or default, or, for ParamAllowedValue, the
  // allowed value after the one in the buffer (the first one when the buffer holds none); E_FAIL after the
  // last. The size word becomes the value size, the number is the word at byte 24 and the bytes after it
  // are 0. A size word below the value size gives E_INVALIDARG; for DeviceConfig_Param1..8 it must be 28.
  virtual KvResult GetFeatureParam(KvU32 featureId, KvU32 kind, FeatureValueHeader* value) = 0;
  // Reads the feature's payload; writes only the type word.
  virtual KvResult SetFeatureValue(KvU32 featureId, FeatureValueHeader* value) = 0;
  // Writes the type word and the feature's answer, within its value size; FirmwareVersion and
  // EditionAndLayout write their whole 28 bytes, size word included.
  virtual KvResult GetFeatureValue(KvU32 featureId, FeatureValueHeader* value) = 0;
  // An id with lower 16 bits 0 registers for the whole group. The same listener may be registered twice.
  // The handle receives the listener pointer.
  virtual KvResult RegisterEventListener(KvU32 featureId, IKvDeviceEventListener* listener, void** handle) = 0;
  // Removes one registration and drops that listener's waiting events for the id.
  virtual KvResult UnregisterEventListener(KvU32 featureId, IKvDeviceEventListener* listener) = 0;
};

// The device enumerator returned by the export.
class IKvDeviceEnum {
  KV_DESTRUCTOR_SLOT(IKvDeviceEnum)
  // Index 0 only, and only the first call: connects to the bridge (blocking) and reports the device. Writes
  // the record's deviceId, serialNumber and deviceType; its reserved word stays as the host left it.
  virtual KvResult GetDeviceInfo(KvU32 index, DeviceInfoRecord* out) = 0;
  // S_OK for vendor 0x4718, product 0x0301; out (one word) receives vendor | product << 16.
  virtual KvResult ValidateDeviceId(const DeviceId* id, KvU32* out) = 0;
  // Creates a new control; the host owns it and destroys it before the enumerator.
  virtual KvResult OpenDevice(const DeviceId* id, IKvDeviceControl** out) = 0;
};

#undef KV_DESTRUCTOR_SLOT

// ---------------------------------------------------------------------------------------------------------
// The one export: C linkage, cdecl, undecorated name "CreateKvDeviceEnum_0301". Loading the library starts
// no thread; this call connects nothing.
extern "C" KvResult KV_CDECL CreateKvDeviceEnum_0301(IKvDeviceEnum** out);
typedef KvResult(KV_CDECL* CreateKvDeviceEnumFunction)(IKvDeviceEnum** out);

#endif  // KV_INCLUDE_KVDEVICE_H
