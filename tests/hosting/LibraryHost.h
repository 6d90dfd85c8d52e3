#pragma once

// The real library as a host holds it: loaded by its file, reached through its one export, the device
// enumerated and opened, its objects destroyed through slot 0. Tests of threads, unloading and exits share it.

#include <filesystem>
#include <memory>
#include <string>

#include "include/KvDevice.h"
#include "platform/DynamicLibrary.h"
#include "tests/simbridge/SimBridgeClient.h"
#include "tools/host/HostPtr.h"

namespace hosting {

// The library of this build in the build's program folder: KvHue0301.dll, or libKvHue0301.so on Linux.
std::filesystem::path LibraryPath();

// Where the library keeps the bridge file: "Kovan/Hue/KvBridge.json" under the common application data folder.
std::filesystem::path BridgeFilePath();

// A plain bridge file naming a user that the bridge knows already, so that no round needs the link button.
void WritePairedFile(const simbridge::Bridge& bridge, const simbridge::PairedUser& user);

// The test's farm, a bridge of it that knows a user of its own, and the bridge file that names both. The
// farm is declared first, so that it outlives the bridge it made.
struct PairedBridge {
  std::unique_ptr<simbridge::Farm> farm;
  simbridge::PairedUser user;
  simbridge::Bridge bridge;
};
PairedBridge MakePairedBridge();

using kvhost::HostPtr;

// A control's requests as a host makes them. Frames are refused until the control has been asked for a region
// once.
KvResult AskWholeDeviceRegion(IKvDeviceControl& control);
// Every cell of an 8 by 8 custom frame in one colour.
KvResult SendFrame(IKvDeviceControl& control, KvU8 red, KvU8 green, KvU8 blue);
// DeviceConfig_Param5 = 1: the device connects the bridge again.
KvResult Reconnect(IKvDeviceControl& control);
// Device 0 of the enumerator: its first call connects the enumerator's own client.
KvResult Enumerate(IKvDeviceEnum& enumerator);
// A control of the device from `enumerator`; null when it does not open. Its calls that need no bridge (the
// firmware version) do not connect.
HostPtr<IKvDeviceControl> OpenControl(IKvDeviceEnum& enumerator);

// One host's hold on the library. Start() loads it and takes the device as far as a host does before its
// first frame; Release() lets go of the objects in the host's order, Unload() also of the library. The
// destructor does both. The control may be used from any number of threads between Start and Release.
class LibraryHost {
 public:
  LibraryHost() = default;
  LibraryHost(const LibraryHost&) = delete;
  LibraryHost& operator=(const LibraryHost&) = delete;
  ~LibraryHost() { Unload(); }

  // Load, create the enumerator, enumerate device 0 (the library connects), open it, ask for the
  // whole-device region once (frames are refused before). False with the failed step in `error`.
  [[nodiscard]] bool Start(std::string& error);

  // One more control of the device from the first enumerator, beside the first control.
  [[nodiscard]] HostPtr<IKvDeviceControl> OpenControl();
  // One more enumerator from the export, not enumerated yet; null when the export fails.
  [[nodiscard]] HostPtr<IKvDeviceEnum> NewEnumerator();

  // The first control, between Start and Release.
  [[nodiscard]] IKvDeviceControl& control() { return *control_; }
  // Lets go of the first control alone; the enumerator and other controls stay.
  void ReleaseControl() { control_.reset(); }
  // Lets go of the first enumerator alone, out of the host's usual order.
  void ReleaseEnumerator() { enumerator_.reset(); }

  KvResult SendFrame(KvU8 red, KvU8 green, KvU8 blue) { return hosting::SendFrame(*control_, red, green, blue); }
  // Lighting_Brightness of one LED (0: the first light), as a percentage.
  KvResult ReadBrightness(KvU32 ledId, KvU32& percent);
  KvResult Reconnect() { return hosting::Reconnect(*control_); }

  // The control first, then the enumerator, which switches the group off.
  void Release();
  // Release(), then the library.
  void Unload();

 private:
  platform::DynamicLibrary library_;
  HostPtr<IKvDeviceEnum> enumerator_;
  HostPtr<IKvDeviceControl> control_;
};

}  // namespace hosting
