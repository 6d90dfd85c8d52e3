#include "tests/faults/FaultHost.h"

#include <fstream>
#include <string_view>

#include "platform/File.h"
#include "platform/Paths.h"
#include "tests/common/TestEnvironment.h"

namespace faults {
namespace {

constexpr std::string_view kScrambleKey = KV_BRIDGE_FILE_KEY;

void WriteFile(const std::string& text) {
  const std::filesystem::path path = BridgeFilePath();
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string FileStart(const simbridge::Bridge& bridge) {
  return R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")" + bridge.id() +
         R"(","IpAddress":")" + bridge.address() + "\"";
}

}  // namespace

std::filesystem::path LibraryPath() {
  const std::filesystem::path bin = kvtest::BinDir();
  if (std::filesystem::exists(bin / "KvHue0301.dll")) return bin / "KvHue0301.dll";
  return bin / "libKvHue0301.so";
}

CreateKvDeviceEnumFunction TheExport(std::string& error) {
  static std::string loadError;
  static platform::DynamicLibrary* const library = [] {
    auto* loaded = new platform::DynamicLibrary(platform::DynamicLibrary::Load(LibraryPath(), &loadError));
    return loaded;
  }();
  const auto create = library->SymbolAs<CreateKvDeviceEnumFunction>("CreateKvDeviceEnum_0301");
  if (create == nullptr)
    error = loadError.empty() ? "no CreateKvDeviceEnum_0301 in " + LibraryPath().string() : loadError;
  return create;
}

std::filesystem::path BridgeFilePath() {
  const std::optional<std::wstring> common = platform::CommonAppDataFolder();
  return std::filesystem::path(common.value_or(std::wstring())) / "Kovan" / "Hue" / "KvBridge.json";
}

void WriteFirstFile(const simbridge::Bridge& bridge) { WriteFile(FileStart(bridge) + R"(,"ClientKey":""}]})"); }

void WritePairedFile(const simbridge::Bridge& bridge, const simbridge::PairedUser& user) {
  WriteFile(FileStart(bridge) + R"(,"ModelId":"BSB002","Apiversion":"1.24.0","IsValidIp":true,"IsAuthorized":true,)" +
            R"("User":")" + user.userName + R"(","ClientKey":")" + user.clientKey + R"("}]})");
}

std::optional<StoredBridge> ReadStoredBridge() {
  std::optional<std::string> text = platform::ReadFileContent(BridgeFilePath());
  if (!text) return std::nullopt;
  if (text->find("ClientKey") == std::string::npos) {
    for (size_t i = 0; i < text->size(); ++i) (*text)[i] = static_cast<char>((*text)[i] ^ kScrambleKey[i % 17]);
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
