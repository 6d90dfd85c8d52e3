// The first bridge file as README.md gives it, read from README.md: with the simulated bridge's address and id
// put in place of the example's, the host's first enumeration pairs through the link button and streams, and
// the next one connects without the button; with several entertainment areas the file's "SelectedGroup"
// chooses one, and without it no device appears, as the README says.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "device_module/device/BridgeFilePath.h"
#include "device_module/enumerator/CKv0301Enum.h"
#include "device_module/features/FeatureTables.h"
#include "platform/File.h"
#include "tests/common/TestEnvironment.h"
#include "tests/simbridge/SimBridgeClient.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The example's own bridge, replaced by the simulated one.
constexpr std::string_view kExampleId = "001788FFFE123456";
constexpr std::string_view kExampleAddress = "192.168.1.20";

// The first ```json block of README.md.
std::string ReadmeExampleFile() {
  const std::optional<std::string> readme = platform::ReadFileContent(kvtest::RepoRoot() / "README.md");
  if (!readme) return {};
  const size_t open = readme->find("```json\n");
  if (open == std::string::npos) return {};
  const size_t begin = open + 8;
  const size_t close = readme->find("```", begin);
  if (close == std::string::npos) return {};
  std::string block;
  std::istringstream lines(readme->substr(begin, close - begin));
  for (std::string line; std::getline(lines, line);) {
    const size_t text = line.find_first_not_of(' ');  // the block is indented as part of a list item
    if (text != std::string::npos) block += line.substr(text) + "\n";
  }
  return block;
}

void Replace(std::string& text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " is not in " << text;
  text.replace(at, from.size(), to);
}

struct DestroyEnum {
  void operator()(CKv0301Enum* enumerator) const { enumerator->Destroy(1); }
};
using EnumPtr = std::unique_ptr<CKv0301Enum, DestroyEnum>;

class ReadmeBridgeFile : public testing::Test {
 protected:
  void SetUp() override {
    farm_ = simbridge::Farm::FromEnvironment();
    ASSERT_NE(farm_, nullptr);
    example_ = ReadmeExampleFile();
    ASSERT_NE(example_.find("\"ClientKey\""), std::string::npos) << "README.md has no first bridge file";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(fs::path(GetBridgeFilePath()), ignored);
  }

  // Writes the README's file for this bridge; `selectedGroup` adds that member to its bridge object.
  void WriteFile(simbridge::Bridge& bridge, const std::string& selectedGroup = {}) {
    std::string file = example_;
    Replace(file, kExampleId, bridge.id());
    Replace(file, kExampleAddress, bridge.address());
    if (!selectedGroup.empty()) {
      Replace(file, R"("ClientKey": "")", R"("ClientKey": "", "SelectedGroup": ")" + selectedGroup + "\"");
    }
    const fs::path path(GetBridgeFilePath());
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  }

  // One enumeration as the host makes it: true when the device appears.
  static bool DeviceAppears(EnumPtr& enumerator) {
    enumerator.reset(new CKv0301Enum());
    if (enumerator->Init(KvFeature::DeviceType) != S_OK) return false;
    DeviceInfoRecord record{};
    return enumerator->GetDeviceInfo(0, &record) == S_OK;
  }

  std::unique_ptr<simbridge::Farm> farm_;
  std::string example_;
};

TEST_F(ReadmeBridgeFile, PairsThroughTheButtonOnceAndConnectsWithoutItAfterwards) {
  simbridge::Bridge bridge = farm_->CreateBridge();
  WriteFile(bridge);
  bridge.PressLinkButton(60s);
  EnumPtr enumerator;
  ASSERT_TRUE(DeviceAppears(enumerator));
  ASSERT_TRUE(bridge.WaitForFrames(10, 10s));
  enumerator.reset();

  // The library saved the pairing: the file is scrambled now, and the button is no longer needed.
  const std::optional<std::string> saved = platform::ReadFileContent(fs::path(GetBridgeFilePath()));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->find("ClientKey"), std::string::npos);
  bridge.ReleaseLinkButton();
  bridge.ClearFrames();
  ASSERT_TRUE(DeviceAppears(enumerator));
  EXPECT_TRUE(bridge.WaitForFrames(10, 10s, /*more=*/true));
  EXPECT_EQ(bridge.Describe()["users"].size(), 1u);
}

TEST_F(ReadmeBridgeFile, WithSeveralAreasTheFileChoosesOneAndWithoutAChoiceNoDeviceAppears) {
  const simbridge::Json lights = simbridge::Json::array({{{"id", "1"}}, {{"id", "2"}}, {{"id", "3"}}});
  simbridge::Bridge bridge = farm_->CreateBridge(
      {{"lights", lights},
       {"groups", simbridge::Json::array({{{"id", "1"}, {"type", "Entertainment"}, {"lights", {"1", "2"}}},
                                          {{"id", "3"}, {"type", "Entertainment"}, {"lights", {"3"}}}})}});
  bridge.PressLinkButton(60s);

  WriteFile(bridge);
  EnumPtr enumerator;
  EXPECT_FALSE(DeviceAppears(enumerator));
  enumerator.reset();

  WriteFile(bridge, "3");
  ASSERT_TRUE(DeviceAppears(enumerator));
  ASSERT_TRUE(bridge.WaitForFrames(10, 10s));
  const std::vector<simbridge::ReceivedFrame> frames = bridge.Frames(0, 5);
  ASSERT_FALSE(frames.empty());
  ASSERT_EQ(frames.back().lights.size(), 1u);
  EXPECT_EQ(frames.back().lights[0].lightId, 3);
}

}  // namespace
