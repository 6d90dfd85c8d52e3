#pragma once

// What the fault tests share: the real library loaded as a host loads it, the bridge file where the library
// keeps it, and the pairing read back from that file.

#include <filesystem>
#include <optional>
#include <string>

#include "include/KvDevice.h"
#include "platform/DynamicLibrary.h"
#include "tests/simbridge/SimBridgeClient.h"

namespace faults {

// The library of this build (KvHue0301.dll, or libKvHue0301.so on Linux) in the build's program folder.
std::filesystem::path LibraryPath();

// The library's one export, from the library loaded once and kept until the process ends, as a host keeps
// it (unloading is the concern of tests/hosting). Null when the library cannot be loaded; `error` says why.
CreateKvDeviceEnumFunction TheExport(std::string& error);

// The library's objects are destroyed through their slot 0.
struct DestroyThroughSlot {
  template <class T>
  void operator()(T* object) const {
    if (object != nullptr) object->Destroy(1);
  }
};

// Where the library keeps the bridge file: "Kovan/Hue/KvBridge.json" under the common application data folder.
std::filesystem::path BridgeFilePath();

// A first bridge file as a user writes it: plain JSON naming the bridge's address and id, not yet paired.
void WriteFirstFile(const simbridge::Bridge& bridge);
// A plain bridge file that names a user the bridge knows already.
void WritePairedFile(const simbridge::Bridge& bridge, const simbridge::PairedUser& user);

// The active (last) bridge of the bridge file, read the way the library reads it.
struct StoredBridge {
  std::string id;
  std::string address;
  std::string name;
  std::string user;
  std::string clientKey;
  std::string certificate;
  bool operator==(const StoredBridge&) const = default;
};
// Nothing when the file is missing or is not one whole document that names a bridge.
std::optional<StoredBridge> ReadStoredBridge();

}  // namespace faults
