// A host that ends without releasing the library's objects: the process ends, promptly and with the
// host's own exit code, after its frames reached the bridge.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "tests/common/ChildProcess.h"
#include "tests/common/TestEnvironment.h"
#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kExitBound = 90s;  // loading, a connection and half a second of frames, under Wine too

std::filesystem::path ExitingHost() {
  const std::filesystem::path bin = kvtest::BinDir();
  if (std::filesystem::exists(bin / "kvhue-hosting-exiting-host.exe")) return bin / "kvhue-hosting-exiting-host.exe";
  return bin / "kvhue-hosting-exiting-host";
}

TEST(HostExit, AHostThatEndsWithoutReleasingAnythingEndsPromptly) {
  auto farm = simbridge::Farm::FromEnvironment();
  const simbridge::PairedUser user = simbridge::MakePairedUser();
  simbridge::Bridge bridge = hosting::MakePairedBridge(*farm, user);
  struct Case {
    const char* mode;
    int red;
  };
  constexpr Case kCases[] = {{"return", 40}, {"exit", 80}};
  // What the host holds at its end is not released by design, so the sanitizer's leak check has nothing to
  // say there (and its pass over threads that still run can fail by itself).
  kvtest::SetEnvironment("ASAN_OPTIONS", "detect_leaks=0");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    bridge.ClearFrames();
    const std::optional<int> code =
        kvtest::ChildProcess::Start(ExitingHost(), {c.mode, std::to_string(c.red), "0", "200"})
            .Wait(std::chrono::duration_cast<std::chrono::milliseconds>(kExitBound));
    ASSERT_TRUE(code.has_value()) << "the host did not end within the bound";
    EXPECT_EQ(*code, 0);
    const std::map<uint16_t, simbridge::LightColour> last = bridge.LastColours();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.begin()->second.red, c.red * 257);
    EXPECT_EQ(last.begin()->second.blue, 200 * 257);
  }
}

}  // namespace
