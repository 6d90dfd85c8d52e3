// A host that ends without releasing the library's objects: the process ends, promptly and with the
// host's own exit code, after its frames reached the bridge.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "platform/Registry.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestEnvironment.h"
#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kExitBound = 90s;  // loading, a connection and half a second of frames, under Wine too
constexpr std::wstring_view kSettingsKey = L"SOFTWARE\\KOVAN\\Meridel3";

// Tracing on for the hosts started meanwhile. Under Wine the prefix's registry reaches the host; the POSIX
// stand-in keeps values in this process only, so there the host does not trace.
class Tracing {
 public:
  explicit Tracing(bool on) : on_(on) {
    if (!on_) return;
    EXPECT_TRUE(platform::RegistryCreateKey(platform::RegistryRoot::LocalMachine, kSettingsKey));
    EXPECT_TRUE(platform::RegistryWriteDword(platform::RegistryRoot::LocalMachine, kSettingsKey, L"EnableDebug", 1));
  }
  ~Tracing() {
    if (on_) platform::RegistryDeleteKey(platform::RegistryRoot::LocalMachine, kSettingsKey);
  }
  Tracing(const Tracing&) = delete;
  Tracing& operator=(const Tracing&) = delete;

 private:
  const bool on_;
};

std::filesystem::path ExitingHost() {
  const std::filesystem::path bin = kvtest::BinDir();
  if (std::filesystem::exists(bin / "kvhue-hosting-exiting-host.exe")) return bin / "kvhue-hosting-exiting-host.exe";
  return bin / "kvhue-hosting-exiting-host";
}

TEST(HostExit, AHostThatEndsWithoutReleasingAnythingEndsPromptly) {
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  struct Case {
    const char* mode;
    int red;
    bool tracing;
  };
  // With tracing on, "exit-busy" ends the process while host threads are in the middle of trace lines; not
  // every end catches one holding the log's lock, hence three.
  constexpr Case kCases[] = {{"return", 40, false},
                             {"exit", 80, false},
                             {"exit-busy", 120, true},
                             {"exit-busy", 160, true},
                             {"exit-busy", 200, true}};
  // What the host holds at its end is not released by design, so the sanitizer's leak check has nothing to
  // say there (and its pass over threads that still run can fail by itself).
  kvtest::SetEnvironment("ASAN_OPTIONS", "detect_leaks=0");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    bridge.ClearFrames();
    const Tracing tracing(c.tracing);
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
