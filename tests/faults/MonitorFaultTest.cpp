// While the device streams, the client's monitor reads the bridge's whole configuration every 5 s. A read that
// fails (here one garbage answer) is no evidence that streaming stopped: through the real library, without the
// host asking for anything, the host's colours keep reaching the lights and the stream is the same session.
// The enumerator and the control have clients of their own, each with a monitor that reads the bridge in turn
// with the other: the bridge answers the next two reads with garbage, so that each client has one, or, if only
// one client reads, that one has two, 5 s apart.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The index of the monitor's first read of the whole configuration after `after` whose answer the fault named
// `fault` shaped ("" for none), once it has arrived within `timeout`; -1 when none has.
int64_t WaitForRead(simbridge::Bridge& bridge, const std::string& user, const std::string& fault, int64_t after,
                    std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    for (const simbridge::LoggedRequest& request : bridge.Requests()) {
      const bool whole = request.path == "/api/" + user || request.path == "/api/" + user + "/";
      if (static_cast<int64_t>(request.index) > after && request.method == "GET" && whole && request.fault == fault) {
        return static_cast<int64_t>(request.index);
      }
    }
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(100ms);
  }
}

TEST(MonitorFault, OneGarbageAnswerToACheckLeavesTheLightsLit) {
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  hosting::LibraryHost host;
  std::string error;
  ASSERT_TRUE(host.Start(error)) << error;
  ASSERT_GE(host.SendFrame(255, 0, 0), 0);
  ASSERT_TRUE(bridge.WaitForColour(0, 255 * 257, 0, 0, 30s).has_value()) << "the device does not stream";
  const int handshakes = bridge.StreamStatus().value("handshakes_ok", 0);

  bridge.ClearRequests();
  bridge.SetFault("garbage", {{"count", 2}});
  const auto struck = Clock::now();
  int64_t last = -1;
  for (int read = 0; read < 2; ++read) {
    last = WaitForRead(bridge, paired.user.userName, "garbage", last, 20s);
    ASSERT_GE(last, 0) << "the monitor did not read the bridge";
  }
  // Two reads more are answered; by then whatever the garbage led to has happened.
  for (int read = 0; read < 2; ++read) {
    last = WaitForRead(bridge, paired.user.userName, "", last, 20s);
    ASSERT_GE(last, 0) << "the monitors read no more";
  }
  std::printf("the monitors' garbage reads and two answered ones after them came within %.1f s\n",
              std::chrono::duration<double>(Clock::now() - struck).count());

  ASSERT_GE(host.SendFrame(0, 255, 0), 0);
  EXPECT_TRUE(bridge.WaitForColour(0, 0, 255 * 257, 0, 10s).has_value())
      << "the lights went dark after one garbage answer";
  const simbridge::Json status = bridge.StreamStatus();
  EXPECT_EQ(status.value("handshakes_ok", 0), handshakes) << "the stream was ended and started again";
  EXPECT_FALSE(status["session"].is_null()) << "no session streams";
  bool ours = false;
  const simbridge::Json description = bridge.Describe();
  for (const simbridge::Json& group : description["groups"]) {
    ours = ours || (group.value("active", false) && group.value("owner", "") == paired.user.userName);
  }
  EXPECT_TRUE(ours) << "the group no longer streams for our user";
}

}  // namespace
