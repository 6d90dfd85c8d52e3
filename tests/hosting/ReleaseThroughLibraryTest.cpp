// A host releases the real library's objects while the bridge answers every GET at once but sends the reply to
// a stream switch at two bytes a second behind a large length: the release of the control and the enumerator
// returns within 20 s, whether the dripping reply is the one the release asks for itself (streaming off), the
// one that a connection of another control, under way on another host thread, waits for (streaming on), or
// both. The two controls have clients of their own but share the process's HTTP thread. And a bridge that
// stops answering altogether holds the release of the control and the enumerator together for one switch-off's
// wait, not one for each of their streaming clients.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kReleaseBound = 20s;

struct DripRow {
  const char* name;
  std::vector<std::string> drips;  // the requests of the simulated bridge's "drip" fault
  // A second control of the device connects on a host thread of its own, and the release comes while it
  // waits for the dripping reply.
  bool connectingElsewhere;
};

const DripRow kRows[] = {
    {"DeactivationReplyDrips", {"stream_off"}, false},
    {"ActivationReplyDripsWhileAnotherThreadConnects", {"stream_on"}, true},
    {"BothDripWhileAnotherThreadConnects", {"stream_on", "stream_off"}, true},
};

void PrintTo(const DripRow& row, std::ostream* out) { *out << row.name; }

// The scheme of the first request whose reply drips and whose body holds `body`, once it has reached the
// bridge within `timeout`; empty when none has.
std::string WaitForDrip(simbridge::Bridge& bridge, std::chrono::seconds timeout, const std::string& body = {}) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    for (const simbridge::LoggedRequest& request : bridge.Requests()) {
      if (request.fault == "drip" && request.body.find(body) != std::string::npos) return request.scheme;
    }
    if (Clock::now() >= end) return {};
    std::this_thread::sleep_for(50ms);
  }
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The host streams through its control; the enumerator's client streams too.
class ReleaseThroughLibrary : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;
    ASSERT_GE(host.SendFrame(255, 0, 0), 0);
    ASSERT_TRUE(bridge.WaitForColour(0, 255 * 257, 0, 0, 30s).has_value()) << "the device does not stream";
  }

  // Runs the release on a thread of its own; one still running at the bound is freed by `free`, so that the
  // test fails instead of hanging. True when it ended in time.
  static bool ReleasedInTime(const std::function<void()>& release, const std::function<void()>& free) {
    std::future<void> released = std::async(std::launch::async, release);
    const bool inTime = released.wait_for(kReleaseBound) == std::future_status::ready;
    if (!inTime) free();
    released.wait();
    return inTime;
  }

  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  hosting::LibraryHost host;
};

class ReleaseWhileDripping : public ReleaseThroughLibrary, public testing::WithParamInterface<DripRow> {};

TEST_P(ReleaseWhileDripping, ReturnsWithinTwentySeconds) {
  const DripRow& row = GetParam();
  // Well into streaming, past the connection's last steps.
  ASSERT_TRUE(bridge.WaitForFrames(50, 10s, /*more=*/true));

  bridge.ClearRequests();
  hosting::HostPtr<IKvDeviceControl> second;
  std::future<KvResult> connecting;
  if (row.connectingElsewhere) {
    // That connection first switches off the group that the first control streams: only its activation
    // drips until it waits for that reply.
    bridge.SetFault("drip", {{"requests", std::vector<std::string>{"stream_on"}}});
    second = host.OpenControl();
    ASSERT_NE(second, nullptr);
    connecting = std::async(std::launch::async, [&second] { return hosting::Reconnect(*second); });
    ASSERT_NE(WaitForDrip(bridge, 30s, R"("active":true)"), "") << "the connection did not ask for streaming";
  }
  bridge.SetFault("drip", {{"requests", row.drips}});

  // The host's order: the control, then the enumerator.
  double controlTook = 0;
  const auto start = Clock::now();
  const bool inTime = ReleasedInTime(
      [&] {
        host.ReleaseControl();
        controlTook = SecondsSince(start);
        host.Release();
      },
      [&] { bridge.ClearFault("drip"); });
  const double took = SecondsSince(start);
  const std::string scheme = WaitForDrip(bridge, 0s);
  const bool offDripped = WaitForDrip(bridge, 0s, R"("active":false)") != "";
  std::printf("%s: the control's release took %.1f s, with the enumerator's %.1f s; the reply dripped over %s\n",
              row.name, controlTook, took, scheme.c_str());
  EXPECT_TRUE(inTime) << "the release was still running after " << kReleaseBound.count() << " s";
  EXPECT_NE(scheme, "") << "no reply dripped";
  // While another control connects, the group is that one's: the release leaves it alone and sends no
  // switch-off.
  EXPECT_EQ(offDripped,
            !row.connectingElsewhere && std::find(row.drips.begin(), row.drips.end(), "stream_off") != row.drips.end())
      << "the release's switch-off dripped or not against the row";

  if (!row.connectingElsewhere) {
    // The bridge carried the switch out before its reply began to drip.
    const simbridge::Json description = bridge.Describe();
    for (const simbridge::Json& group : description["groups"]) EXPECT_FALSE(group.value("active", false));
  }

  if (connecting.valid()) {
    // The drip ends with its connection, and with it the other thread's connection.
    bridge.ClearFault("drip");
    EXPECT_EQ(connecting.wait_for(30s), std::future_status::ready);
    connecting.wait();
    second.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Drips, ReleaseWhileDripping, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<DripRow>& info) { return std::string(info.param.name); });

// Both the enumerator's client and the control's stream; the bridge answers nothing any more, so neither the
// switch-off nor a check of the bridge returns. Only the control, which connected last, switches the group off.
TEST_F(ReleaseThroughLibrary, AgainstASilentBridgeTheControlAndTheEnumeratorWaitForOneSwitchOffTogether) {
  bridge.SetFault("silent");
  const auto start = Clock::now();
  const bool inTime = ReleasedInTime([&] { host.Release(); }, [&] { bridge.ClearFault("silent"); });
  std::printf("the release of the control and the enumerator took %.1f s against a silent bridge\n",
              SecondsSince(start));
  EXPECT_TRUE(inTime) << "the release was still running after " << kReleaseBound.count() << " s";
}

}  // namespace
