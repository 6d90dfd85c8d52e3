// A host killed while the library saves: a child process (kvhue-faults-saver) enumerates again and again,
// so that the library connects and rewrites the bridge file in every round (the bridge's name keeps
// changing), and is killed at varied moments after a save. Each time the bridge file is one whole document,
// the old one or the new, with the pairing in it; afterwards the host enumerates and streams again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "platform/File.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestEnvironment.h"
#include "tests/faults/FaultHost.h"

namespace faults {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kKills = 12;

fs::path SaverPath() {
  const fs::path bin = kvtest::BinDir();
  return fs::exists(bin / "kvhue-faults-saver.exe") ? bin / "kvhue-faults-saver.exe" : bin / "kvhue-faults-saver";
}

// Waits until the bridge file's bytes differ from `before` (the child saved), at most `timeout`.
bool WaitForASave(const std::optional<std::string>& before, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::ReadFileContent(BridgeFilePath()) != before) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The temporary files that saves leave beside the bridge file until they rename them over it.
std::set<fs::path> TemporaryFiles() {
  std::set<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(BridgeFilePath().parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().rfind("KvBridge.json.tmp", 0) == 0) found.insert(it->path());
  }
  return found;
}

// Looks, without pause, for a temporary file that is not among `known`: a save under way. At most `timeout`.
bool CatchASave(const std::set<fs::path>& known, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const fs::path& file : TemporaryFiles()) {
      if (known.count(file) == 0) return true;
    }
  }
  return false;
}

TEST(KilledSave, AHostKilledAtAnyMomentLeavesAWholeBridgeFileWithThePairing) {
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  ASSERT_TRUE(fs::exists(SaverPath())) << SaverPath();

  // The bridge's name changes all the time, so that every round of the child has new bytes to save.
  std::atomic<bool> done{false};
  std::thread renamer([&] {
    for (int n = 0; !done; ++n) {
      bridge.Update({{"name", "Bridge " + std::to_string(n)}});
      std::this_thread::sleep_for(30ms);
    }
  });

  const std::set<fs::path> leftBefore = TemporaryFiles();
  std::set<std::string> names;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    const std::optional<std::string> before = platform::ReadFileContent(BridgeFilePath());
    kvtest::ChildProcess saver = kvtest::ChildProcess::Start(SaverPath());
    ASSERT_TRUE(saver.Started());
    ASSERT_TRUE(WaitForASave(before, 90s)) << "the child never saved";
    if (kill % 2 == 0) {
      // The moment the next save has written its temporary file, when it can be seen.
      EXPECT_TRUE(CatchASave(TemporaryFiles(), 30s)) << "no save came";
    } else {
      // From right after a save to well into the next round's connection, save and stream start.
      std::this_thread::sleep_for(std::chrono::milliseconds(kill * 1237 % 1500));
    }
    ASSERT_TRUE(saver.Running()) << "the child ended by itself";
    saver.Kill();

    const std::optional<StoredBridge> stored = ReadStoredBridge();
    ASSERT_TRUE(stored.has_value()) << "the bridge file is not one whole document";
    EXPECT_EQ(stored->id, bridge.id());
    EXPECT_EQ(stored->user, paired.user.userName);
    EXPECT_EQ(stored->clientKey, paired.user.clientKey);
    names.insert(stored->name);
  }
  done = true;
  renamer.join();
  EXPECT_GT(names.size(), 1u) << "the kills found no new saves";
  // A kill between writing the temporary file and renaming it leaves that file behind.
  int insideASave = 0;
  for (const fs::path& file : TemporaryFiles()) {
    if (leftBefore.count(file) != 0) continue;
    ++insideASave;
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  RecordProperty("kills_inside_a_save", insideASave);
  std::printf("%d of %d kills came inside a save\n", insideASave, kKills);

  // The host that comes next enumerates and streams with the stored pairing.
  std::string error;
  const CreateKvDeviceEnumFunction create = TheExport(error);
  ASSERT_NE(create, nullptr) << error;
  IKvDeviceEnum* created = nullptr;
  ASSERT_EQ(create(&created), S_OK);
  HostPtr<IKvDeviceEnum> enumerator(created);
  bridge.ClearFrames();
  DeviceInfoRecord info{};
  EXPECT_EQ(enumerator->GetDeviceInfo(0, &info), S_OK);
  EXPECT_TRUE(bridge.WaitForFrames(10, 30s, /*more=*/true));
  enumerator.reset();
  std::error_code ignored;
  fs::remove(BridgeFilePath(), ignored);  // under Wine the folder is the prefix's, shared with other tests
}

}  // namespace
}  // namespace faults
