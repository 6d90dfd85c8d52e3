// The real library under the host built with Microsoft's ABI, against the simulated bridge: every step of
// the host shows at the bridge, the group is off once the host has let go, and with "EnableDebug" set the
// trace log beside the library has its banners and lines. Windows build only (runs under Wine).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device_module/device/BridgeFilePath.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "tests/common/TestEnvironment.h"
#include "tests/simbridge/SimBridgeClient.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::wstring_view kSettingsKey = L"SOFTWARE\\KOVAN\\Meridel3";

std::string ReadUtf16AsAscii(const fs::path& path) {
  const std::optional<std::string> bytes = platform::ReadFileContent(path);
  std::string text;
  if (!bytes) return text;
  for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
    const auto unit = static_cast<uint16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                            static_cast<unsigned char>((*bytes)[i + 1]) << 8);
    text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return text;
}

// The first frame from `from` on in which every light has this colour (within one step), or frames.size().
size_t FindAll(const std::vector<simbridge::ReceivedFrame>& frames, size_t from, int r, int g, int b) {
  auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
  for (size_t i = from; i < frames.size(); ++i) {
    bool all = !frames[i].lights.empty();
    for (const simbridge::LightColour& light : frames[i].lights) {
      all = all && near(light.red, r) && near(light.green, g) && near(light.blue, b);
    }
    if (all) return i;
  }
  return frames.size();
}

TEST(MsvcHost, DrivesTheRealLibraryAndEveryStepShowsAtTheBridge) {
  auto farm = simbridge::Farm::FromEnvironment();
  simbridge::Bridge bridge = farm->CreateBridge();
  const fs::path file(GetBridgeFilePath());
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")"
        << bridge.id() << R"(","IpAddress":")" << bridge.address() << R"(","ClientKey":""}]})";
  }
  bridge.PressLinkButton(60s);
  ASSERT_TRUE(platform::RegistryCreateKey(platform::RegistryRoot::LocalMachine, kSettingsKey));
  ASSERT_TRUE(platform::RegistryWriteDword(platform::RegistryRoot::LocalMachine, kSettingsKey, L"EnableDebug", 1));

  const fs::path bin = kvtest::BinDir();
  const fs::path log = bin / "Log" / "KvHue0301.log";
  std::error_code ignored;
  fs::remove(log, ignored);
  ASSERT_TRUE(fs::exists(bin / "kvhue-msvc-host.exe")) << "the Microsoft-ABI host (tools/host) is not built";
  const std::string command =
      "\"" + (bin / "kvhue-msvc-host.exe").string() + "\" \"" + (bin / "KvHue0301.dll").string() + "\"";
  const int code = std::system(("\"" + command + "\"").c_str());  // the shell strips the outer quotes
  platform::RegistryDeleteKey(platform::RegistryRoot::LocalMachine, kSettingsKey);
  fs::remove(file, ignored);
  ASSERT_EQ(code, 0) << command;

  // Static red, half brightness, full again, then the green frame, in that order.
  const std::vector<simbridge::ReceivedFrame> frames = bridge.Frames(0, 100000);
  const size_t red = FindAll(frames, 0, 65535, 0, 0);
  const size_t half = FindAll(frames, red, 32639, 0, 0);
  const size_t full = FindAll(frames, half, 65535, 0, 0);
  const size_t green = FindAll(frames, full, 0, 65535, 0);
  EXPECT_LT(red, frames.size());
  EXPECT_LT(half, frames.size());
  EXPECT_LT(full, frames.size());
  EXPECT_LT(green, frames.size());

  const simbridge::Json description = bridge.Describe();
  for (const simbridge::Json& group : description["groups"]) EXPECT_FALSE(group.value("active", false));

  const std::string text = ReadUtf16AsAscii(log);
  EXPECT_EQ(text.rfind("===== Starting Log: ", 0), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("(KvHue0301) 0301:\t OK  \t Set\t Lighting_Brightness\t ledid:0 brightness:50 ("),
            std::string::npos);
  EXPECT_NE(text.find("Get\t SerialNo\t Unknown Param Type"), std::string::npos);
  EXPECT_NE(text.find("=====  Ending Log: "), std::string::npos);
}

}  // namespace
