#pragma once

// What the fault tests add to the host of tests/hosting (the library's place, the bridge file's place, a
// paired bridge file, destruction through slot 0): the library kept loaded for the whole program, a first
// bridge file, and the pairing read back from the bridge file.

#include <optional>
#include <string>

#include "include/KvDevice.h"
#include "tests/hosting/LibraryHost.h"
#include "tests/simbridge/SimBridgeClient.h"

namespace faults {

using hosting::BridgeFilePath;
using kvhost::DestroyThroughSlot;
using kvhost::HostPtr;

// The library's one export, from the library loaded once and kept until the process ends, as a host keeps
// it (unloading is the concern of tests/hosting). Null when the library cannot be loaded; `error` says why.
CreateKvDeviceEnumFunction TheExport(std::string& error);

// A first bridge file as a user writes it: plain JSON naming the bridge's address and id, not yet paired.
void WriteFirstFile(const simbridge::Bridge& bridge);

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
