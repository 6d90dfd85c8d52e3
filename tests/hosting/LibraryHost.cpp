#include "tests/hosting/LibraryHost.h"

#include <fstream>
#include <utility>

#include "platform/Paths.h"
#include "tests/common/TestEnvironment.h"

namespace hosting {

std::filesystem::path LibraryPath() {
  const std::filesystem::path bin = kvtest::BinDir();
  if (std::filesystem::exists(bin / "KvHue0301.dll")) return bin / "KvHue0301.dll";
  return bin / "libKvHue0301.so";
}

std::filesystem::path BridgeFilePath() {
  const std::optional<std::wstring> common = platform::CommonAppDataFolder();
  return std::filesystem::path(common.value_or(std::wstring())) / "Kovan" / "Hue" / "KvBridge.json";
}

void WritePairedFile(const simbridge::Bridge& bridge, const simbridge::PairedUser& user) {
  const std::filesystem::path path = BridgeFilePath();
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")" << bridge.id()
      << R"(","IpAddress":")" << bridge.address()
      << R"(","ModelId":"BSB002","Apiversion":"1.24.0","IsValidIp":true,"IsAuthorized":true,"User":")" << user.userName
      << R"(","ClientKey":")" << user.clientKey << R"("}]})";
}

PairedBridge MakePairedBridge() {
  std::unique_ptr<simbridge::Farm> farm = simbridge::Farm::FromEnvironment();
  simbridge::PairedUser user = simbridge::MakePairedUser();
  simbridge::Bridge bridge =
      farm->CreateBridge({{"users", {{{"username", user.userName}, {"clientkey", user.clientKey}}}}});
  WritePairedFile(bridge, user);
  return PairedBridge{std::move(farm), std::move(user), std::move(bridge)};
}

bool LibraryHost::Start(std::string& error) {
  library_ = platform::DynamicLibrary::Load(LibraryPath(), &error);
  if (!library_.IsLoaded()) return false;
  const auto create = library_.SymbolAs<CreateKvDeviceEnumFunction>("CreateKvDeviceEnum_0301");
  if (create == nullptr) {
    error = "no CreateKvDeviceEnum_0301 in " + LibraryPath().string();
    return false;
  }
  IKvDeviceEnum* enumerator = nullptr;
  if (create(&enumerator) < 0 || enumerator == nullptr) {
    error = "CreateKvDeviceEnum_0301 failed";
    return false;
  }
  enumerator_.reset(enumerator);
  if (Enumerate(*enumerator_) < 0) {
    error = "no device enumerated";
    return false;
  }
  control_ = hosting::OpenControl(*enumerator_);
  if (!control_) {
    error = "the device did not open";
    return false;
  }
  if (AskWholeDeviceRegion(*control_) < 0) {
    error = "no whole-device region";
    return false;
  }
  return true;
}

HostPtr<IKvDeviceControl> LibraryHost::OpenControl() {
  if (!enumerator_) return nullptr;
  return hosting::OpenControl(*enumerator_);
}

HostPtr<IKvDeviceEnum> LibraryHost::NewEnumerator() {
  const auto create = library_.SymbolAs<CreateKvDeviceEnumFunction>("CreateKvDeviceEnum_0301");
  IKvDeviceEnum* enumerator = nullptr;
  if (create == nullptr || create(&enumerator) < 0) return nullptr;
  return HostPtr<IKvDeviceEnum>(enumerator);
}

HostPtr<IKvDeviceControl> OpenControl(IKvDeviceEnum& enumerator) {
  DeviceId id{};
  id.vendorId = KvFeature::VendorId;
  id.productId = KvFeature::ProductId;
  IKvDeviceControl* control = nullptr;
  if (enumerator.OpenDevice(&id, &control) < 0) return nullptr;
  return HostPtr<IKvDeviceControl>(control);
}

KvResult Enumerate(IKvDeviceEnum& enumerator) {
  DeviceInfoRecord info{};
  return enumerator.GetDeviceInfo(0, &info);
}

KvResult AskWholeDeviceRegion(IKvDeviceControl& control) {
  auto region = std::make_unique<RegionInfoValue>();
  region->header.size = sizeof(RegionInfoValue);
  return control.GetFeatureValue(KvFeature::Lighting_RegionInfo, &region->header);
}

KvResult SendFrame(IKvDeviceControl& control, KvU8 red, KvU8 green, KvU8 blue) {
  auto frame = std::make_unique<CustomFrameValue>();
  frame->header.size = sizeof(CustomFrameValue);
  for (int cell = 0; cell < 8 * 8; ++cell) {
    frame->cells[3 * cell] = red;
    frame->cells[3 * cell + 1] = green;
    frame->cells[3 * cell + 2] = blue;
  }
  return control.SetFeatureValue(KvFeature::Lighting_CustomFrame, &frame->header);
}

KvResult LibraryHost::ReadBrightness(KvU32 ledId, KvU32& percent) {
  BrightnessValue value{};
  value.header.size = sizeof(value);
  value.ledId = ledId;
  const KvResult result = control_->GetFeatureValue(KvFeature::Lighting_Brightness, &value.header);
  percent = value.percent;
  return result;
}

KvResult Reconnect(IKvDeviceControl& control) {
  FeatureWordValue value{};
  value.header.size = sizeof(value);
  value.value = 1;
  return control.SetFeatureValue(KvFeature::DeviceConfig_Param5, &value.header);
}

void LibraryHost::Release() {
  control_.reset();
  enumerator_.reset();
}

void LibraryHost::Unload() {
  Release();
  library_.Unload();
}

}  // namespace hosting
