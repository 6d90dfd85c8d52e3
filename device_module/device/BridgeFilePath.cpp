#include "device_module/device/BridgeFilePath.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "device_module/Utf16.h"
#include "platform/Paths.h"

namespace {

constexpr wchar_t kSeparator = static_cast<wchar_t>(std::filesystem::path::preferred_separator);

}  // namespace

std::string GetBridgeFilePath() {
  const std::optional<std::wstring> common = platform::CommonAppDataFolder();
  if (common && !common->empty()) {
    return WideToUtf8(*common + kSeparator + L"Kovan" + kSeparator + L"Hue" + kSeparator + L"KvBridge.json");
  }
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return NativeToUtf8(error ? std::filesystem::path().native() : current.native()) + static_cast<char>(kSeparator) +
         "KvBridge.json";
}
