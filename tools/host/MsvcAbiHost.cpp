// A host built with Microsoft's 32-bit C++ ABI, as the lighting host is: virtual destructors are one slot,
// member functions are thiscall, and objects are freed with a plain `delete`. It includes no system
// header (it is compiled for that ABI without the system's headers and linked by the MinGW linker), so
// it declares the few Windows and C library functions it calls.
//
//   kvhue-msvc-host LIBRARY [probe]
//
// It drives the library through its export: enumerate, open, information and parameter requests, serial
// number, regions, static colour, brightness, state and an 8 by 8 frame, a listener, then `delete` of the
// control and the enumerator and FreeLibrary. With "probe" the library is the test library whose
// destructions can be counted. Exit code 0 when every answer was the expected one.

#include "include/KvDevice.h"

extern "C" {
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) void* __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
int __cdecl printf(const char* format, ...);
}

namespace {

int g_failures = 0;

// Each lighting step stays this long, so that the bridge receives it before the next one.
constexpr unsigned long kStepMs = 300;

void Expect(bool condition, const char* what) {
  printf("%-48s %s\n", what, condition ? "ok" : "FAILED");
  if (!condition) ++g_failures;
}

bool SameText(const char* a, const char* b) {
  for (; *a != '\0' || *b != '\0'; ++a, ++b) {
    if (*a != *b) return false;
  }
  return true;
}

void Zero(void* target, unsigned size) {
  unsigned char* bytes = static_cast<unsigned char*>(target);
  for (unsigned i = 0; i < size; ++i) bytes[i] = 0;
}

class CountingListener : public IKvDeviceEventListener {
 public:
  KvResult OnEvent(KvU32, KvU32, const void*, KvU32) override {
    ++events;
    return S_OK;
  }
  int events = 0;
};

// Large buffers live here, not on the stack.
RegionInfoValue g_region;
CustomFrameValue g_frame;

void DriveControl(IKvDeviceControl* control) {
  FeatureGroupInfo group;
  Zero(&group, sizeof(group));
  Expect(control->GetFeatureGroupInfoByIndex(2, &group) == S_OK && group.groupId == 0x501 &&
             SameText(group.name, "Lighting"),
         "group 2 is Lighting");
  Expect(control->GetFeatureGroupInfoByIndex(3, &group) == E_FAIL, "group 3 does not exist");
  Expect(control->GetFeatureGroupInfo(1, &group) == S_OK && SameText(group.name, "DeviceInfo"), "group 1 by id");

  FeatureInfo info;
  Zero(&info, sizeof(info));
  Expect(control->GetFeatureInfoByIndex(0, 0x501, &info) == S_OK && info.featureId == KvFeature::Lighting_State,
         "first lighting feature is Lighting_State");
  Expect(control->GetFeatureInfo(KvFeature::Lighting_CustomFrame, &info) == S_OK && info.valueSize == 1912 &&
             SameText(info.name, "Lighting_CustomFrame"),
         "custom frame is 1912 bytes");

  BrightnessValue parameter;
  Zero(&parameter, sizeof(parameter));
  parameter.header.size = sizeof(parameter);
  Expect(control->GetFeatureParam(KvFeature::Lighting_Brightness, KvFeature::ParamDefault, &parameter.header) == S_OK &&
             parameter.header.size == 40 && parameter.header.valueType == 9 && parameter.reserved == 50,
         "brightness default 50 in a 40-byte value");

  SerialNoValue serial;
  Zero(&serial, sizeof(serial));
  serial.header.size = sizeof(serial);
  Expect(control->GetFeatureValue(KvFeature::SerialNo, &serial.header) == S_OK && serial.length > 0, "serial number");
  printf("serial number %s\n", serial.text);

  Zero(&g_region, sizeof(g_region));
  g_region.header.size = sizeof(g_region);
  Expect(control->GetFeatureValue(KvFeature::Lighting_RegionInfo, &g_region.header) == S_OK && g_region.cellCount == 64,
         "whole-device region of 64 cells");
  g_region.regionId = KvFeature::FirstLedId;
  Expect(control->GetFeatureValue(KvFeature::Lighting_RegionInfo, &g_region.header) == S_OK && g_region.connected == 1,
         "first LED is connected");

  EffectValue effect;
  Zero(&effect, sizeof(effect));
  effect.header.size = sizeof(effect);
  effect.effect = 6;
  effect.colorCount = 1;
  effect.colors[0] = 255;
  Expect(control->SetFeatureValue(KvFeature::Lighting_Effect, &effect.header) == S_OK, "static colour red");
  Sleep(kStepMs);

  BrightnessValue brightness;
  Zero(&brightness, sizeof(brightness));
  brightness.header.size = sizeof(brightness);
  brightness.percent = 50;
  Expect(control->SetFeatureValue(KvFeature::Lighting_Brightness, &brightness.header) == S_OK, "brightness 50");
  Sleep(kStepMs);
  brightness.percent = 100;
  control->SetFeatureValue(KvFeature::Lighting_Brightness, &brightness.header);

  StateValue state;
  Zero(&state, sizeof(state));
  state.header.size = sizeof(state);
  state.state = 1;
  Expect(control->SetFeatureValue(KvFeature::Lighting_State, &state.header) == S_OK, "state on");
  Sleep(kStepMs);

  Zero(&g_frame, sizeof(g_frame));
  g_frame.header.size = sizeof(g_frame);
  for (int cell = 0; cell < 64; ++cell) {
    g_frame.cells[cell * 3 + 1] = 255;  // green
  }
  Expect(control->SetFeatureValue(KvFeature::Lighting_CustomFrame, &g_frame.header) == S_OK, "8 by 8 frame");

  CountingListener listener;
  void* handle = 0;
  Expect(control->RegisterEventListener(KvFeature::Lighting_State, &listener, &handle) == S_OK && handle == &listener,
         "listener registered");
  Expect(control->UnregisterEventListener(KvFeature::Lighting_State, &listener) == S_OK, "listener removed");
  Expect(control->SetFeatureValue(KvFeature::Lighting_Brightness, 0) == E_FAIL, "a null buffer fails");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printf("usage: kvhue-msvc-host LIBRARY [probe]\n");
    return 2;
  }
  const bool probe = argc > 2 && SameText(argv[2], "probe");
  void* module = LoadLibraryA(argv[1]);
  if (module == 0) {
    printf("cannot load %s\n", argv[1]);
    return 1;
  }
  CreateKvDeviceEnumFunction create =
      reinterpret_cast<CreateKvDeviceEnumFunction>(GetProcAddress(module, "CreateKvDeviceEnum_0301"));
  typedef int(__cdecl * CountFunction)();
  CountFunction destroyed = reinterpret_cast<CountFunction>(GetProcAddress(module, "KvAbiProbeDestroyed"));
  Expect(create != 0, "export CreateKvDeviceEnum_0301");
  if (create == 0) return 1;
  Expect(create(0) == E_FAIL, "a null out pointer fails");

  IKvDeviceEnum* enumerator = 0;
  Expect(create(&enumerator) == S_OK && enumerator != 0, "enumerator created");
  if (enumerator == 0) return 1;

  DeviceInfoRecord record;
  Zero(&record, sizeof(record));
  Expect(enumerator->GetDeviceInfo(1, &record) == E_FAIL, "device 1 does not exist");
  Expect(enumerator->GetDeviceInfo(0, &record) == S_OK && record.deviceId == 0x03014718 && record.deviceType == 7,
         "device 0 enumerated");
  printf("serial 0x%08X%08X\n", static_cast<unsigned>(record.serialNumber >> 32),
         static_cast<unsigned>(record.serialNumber));

  DeviceId id;
  Zero(&id, sizeof(id));
  id.vendorId = KvFeature::VendorId;
  id.productId = 0x0302;
  KvU32 validated = 0xAAAA;
  Expect(enumerator->ValidateDeviceId(&id, &validated) == E_FAIL && validated == 0xAAAA, "product 0302 refused");
  id.productId = KvFeature::ProductId;
  Expect(enumerator->ValidateDeviceId(&id, &validated) == S_OK && validated == 0x03014718, "product 0301 valid");

  IKvDeviceControl* control = 0;
  Expect(enumerator->OpenDevice(&id, &control) == S_OK && control != 0, "device opened");
  if (control != 0) {
    DriveControl(control);
    Sleep(500);  // the stream carries the last colours to the bridge
    delete control;
  }
  if (probe && destroyed != 0) Expect(destroyed() == 1, "delete ran the control's destructor");
  delete enumerator;
  if (probe && destroyed != 0) Expect(destroyed() == 2, "delete ran the enumerator's destructor");

  Expect(FreeLibrary(module) != 0, "FreeLibrary");
  Expect(GetModuleHandleA(argv[1]) == 0, "the library is unloaded");
  printf("%s\n", g_failures == 0 ? "all answers as expected" : "some answers were wrong");
  return g_failures == 0 ? 0 : 1;
}
