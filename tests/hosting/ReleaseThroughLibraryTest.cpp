// A host releases the real library's objects while the bridge answers every GET at once but sends the reply to
// a stream switch at two bytes a second behind a large length: the release of the control and the enumerator
// returns within 20 s, whether the dripping reply is the one the release asks for itself (streaming off), the
// one that a connection of another control, under way on another host thread, waits for (streaming on), or
// both. The two controls have clients of their own but share the process's HTTP thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

KvResult Reconnect(IKvDeviceControl& control) {
  FeatureWordValue value{};
  value.header.size = sizeof(value);
  value.value = 1;
  return control.SetFeatureValue(KvFeature::DeviceConfig_Param5, &value.header);
}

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

class ReleaseWhileDripping : public testing::TestWithParam<DripRow> {};

TEST_P(ReleaseWhileDripping, ReturnsWithinTwentySeconds) {
  const DripRow& row = GetParam();
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  hosting::LibraryHost host;
  std::string error;
  ASSERT_TRUE(host.Start(error)) << error;
  ASSERT_GE(host.SendFrame(255, 0, 0), 0);
  ASSERT_TRUE(bridge.WaitForColour(0, 255 * 257, 0, 0, 30s).has_value()) << "the device does not stream";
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
    connecting = std::async(std::launch::async, [&second] { return Reconnect(*second); });
    ASSERT_NE(WaitForDrip(bridge, 30s, R"("active":true)"), "") << "the connection did not ask for streaming";
  }
  bridge.SetFault("drip", {{"requests", row.drips}});

  // The host's order: the control, then the enumerator. A release still running at the bound is freed by
  // ending the drip, so that the row fails instead of hanging.
  double controlTook = 0;
  const auto start = Clock::now();
  std::future<void> released = std::async(std::launch::async, [&] {
    host.ReleaseControl();
    controlTook = SecondsSince(start);
    host.Release();
  });
  const bool inTime = released.wait_for(kReleaseBound) == std::future_status::ready;
  if (!inTime) bridge.ClearFault("drip");
  released.wait();
  const double took = SecondsSince(start);
  const std::string scheme = WaitForDrip(bridge, 0s);
  const bool offDripped = WaitForDrip(bridge, 0s, R"("active":false)") != "";
  std::printf("%s: the control's release took %.1f s, with the enumerator's %.1f s; the reply dripped over %s\n",
              row.name, controlTook, took, scheme.c_str());
  EXPECT_TRUE(inTime) << "the release was still running after " << kReleaseBound.count() << " s";
  EXPECT_NE(scheme, "") << "no reply dripped";
  EXPECT_EQ(offDripped, std::find(row.drips.begin(), row.drips.end(), "stream_off") != row.drips.end())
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

}  // namespace
