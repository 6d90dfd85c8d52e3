/*
 * Loads the library once per process, writes the unpaired bridge file and reads the stored bridge
 * back. Writer and reader meet at the path from BridgeFilePath(). The reader takes plain text as
 * well as the scrambled form, and a file that does not parse gives no value rather than an
 * exception.
 */
#include "tests/faults/FaultHost.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/DynamicLibrary.h"
#include "platform/File.h"

namespace faults {
namespace {

constexpr std::string_view kScrambleKey = KV_BRIDGE_FILE_KEY;

}  // namespace

CreateKvDeviceEnumFunction TheExport(std::string& error) {
  // Both statics are set up on the first call only, so a failed load is not tried again and later
  // calls report the same text. The library object is never deleted, so no destructor unloads it
  // at exit.
  static std::string loadError;
  static platform::DynamicLibrary* const library =
      new platform::DynamicLibrary(platform::DynamicLibrary::Load(hosting::LibraryPath(), &loadError));
  const auto create = library->SymbolAs<CreateKvDeviceEnumFunction>("CreateKvDeviceEnum_0301");
  if (create == nullptr) {
    error = loadError.empty() ? "no CreateKvDeviceEnum_0301 in " + hosting::LibraryPath().string() : loadError;
  }
  return create;
}

void WriteFirstFile(const simbridge::Bridge& bridge) {
  const std::filesystem::path path = BridgeFilePath();
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")" << bridge.id()
      << R"(","IpAddress":")" << bridge.address() << R"(","ClientKey":""}]})";
}

std::optional<StoredBridge> ReadStoredBridge() {
  std::optional<std::string> text = platform::ReadFileContent(BridgeFilePath());
  if (!text) return std::nullopt;
  // Plain text contains ClientKey, as the file from WriteFirstFile does even before pairing; text
  // without it is XORed with the repeated key.
  if (text->find("ClientKey") == std::string::npos) {
    for (size_t i = 0; i < text->size(); ++i) {
      (*text)[i] = static_cast<char>((*text)[i] ^ kScrambleKey[i % kScrambleKey.size()]);
    }
  }
  const simbridge::Json document = simbridge::Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object() || !document.contains("Bridges") || !document["Bridges"].is_array() ||
      document["Bridges"].empty()) {
    return std::nullopt;
  }
  const simbridge::Json& bridge = document["Bridges"].back();
  auto text_of = [&](const char* key) {
    return bridge.contains(key) && bridge[key].is_string() ? bridge[key].get<std::string>() : std::string();
  };
  return StoredBridge{text_of("Id"),   text_of("IpAddress"), text_of("Name"),
                      text_of("User"), text_of("ClientKey"), text_of("Certificate")};
}

}  // namespace faults
