// A host's orders over two enumerators and two controls of the real library, against the simulated bridge,
// whose group streams to one connection at a time. Every client of the process that streams (an enumerator's
// and a control's) counts: the lights follow the client that connected last, whether the connections came one
// after the other or at once, and releasing a client that no longer holds the group leaves it alone. In each
// row, within 2 s of the last connection the bridge shows that client's frames, no call waits beyond what two
// connections in turn take, the group streams at the end of the row's order, and is off once the host has
// released everything.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using hosting::HostPtr;

// A connection to an answering bridge takes about a second; one that waits for another's turn about two. One
// that fights another for the bridge's one session takes more than a minute.
constexpr double kCallBound = 10.0;
constexpr auto kShownWithin = 2s;

struct Colour {
  KvU8 red, green, blue;
};
constexpr Colour kFirstColour{200, 0, 0};
constexpr Colour kSecondColour{0, 200, 0};

bool AnyGroupActive(simbridge::Bridge& bridge) {
  const simbridge::Json description = bridge.Describe();
  for (const simbridge::Json& group : description["groups"]) {
    if (group.value("active", false)) return true;
  }
  return false;
}

// The row's objects: the host's first enumerator and control, a second enumerator and a second control.
class Scene {
 public:
  explicit Scene(hosting::PairedBridge& paired) : bridge(paired.bridge) {}

  // The longest that a call took.
  double slowest() {
    std::lock_guard lock(slowestLock_);
    return slowest_;
  }

  // Runs one host call (from any thread), keeps how long it took, and gives its result.
  KvResult Timed(const char* what, const std::function<KvResult()>& call) {
    const auto start = Clock::now();
    const KvResult result = call();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  %s: %.1f s, result 0x%08X\n", what, took, static_cast<unsigned>(result));
    std::lock_guard lock(slowestLock_);
    if (took > slowest_) slowest_ = took;
    return result;
  }

  // The control's first frames: asks for the region once, then draws `colour`.
  KvResult FirstFrame(const char* what, IKvDeviceControl& control, Colour colour) {
    if (hosting::AskWholeDeviceRegion(control) < 0) return E_FAIL;
    return Timed(what, [&] { return hosting::SendFrame(control, colour.red, colour.green, colour.blue); });
  }

  // The control draws `colour`, and the bridge shows it within kShownWithin.
  [[nodiscard]] bool Shows(IKvDeviceControl& control, Colour colour) {
    if (hosting::SendFrame(control, colour.red, colour.green, colour.blue) < 0) return false;
    return bridge.WaitForColour(0, colour.red * 257, colour.green * 257, colour.blue * 257, kShownWithin).has_value();
  }

  // The second enumerator, enumerated.
  KvResult EnumerateAgain() {
    second = host.NewEnumerator();
    if (!second) return E_FAIL;
    return Timed("the second enumerator's GetDeviceInfo", [&] { return hosting::Enumerate(*second); });
  }

  simbridge::Bridge& bridge;
  hosting::LibraryHost host;
  HostPtr<IKvDeviceEnum> second;
  HostPtr<IKvDeviceControl> other;  // the second control

 private:
  std::mutex slowestLock_;
  double slowest_ = 0;
};

struct OrderRow {
  const char* name;
  // The host's order after Start (the first control opened but not yet connected); it asserts what it
  // expects along the way.
  std::function<void(Scene&)> order;
};

void PrintTo(const OrderRow& row, std::ostream* out) { *out << row.name; }

void EnumerateAgainThenReleaseTheOldOnes(Scene& scene) {
  ASSERT_EQ(scene.FirstFrame("the first control's first frame", scene.host.control(), kFirstColour), S_OK);
  ASSERT_TRUE(scene.Shows(scene.host.control(), kFirstColour));
  // The host finds the device again: a new enumerator takes the group, and its control takes it from there.
  ASSERT_EQ(scene.EnumerateAgain(), S_OK);
  scene.other = hosting::OpenControl(*scene.second);
  ASSERT_NE(scene.other, nullptr);
  ASSERT_EQ(scene.FirstFrame("the second control's first frame", *scene.other, kSecondColour), S_OK);
  ASSERT_TRUE(scene.Shows(*scene.other, kSecondColour));
  // The old control and the old enumerator go, then the new enumerator: none of them holds the group.
  scene.host.ReleaseControl();
  scene.host.ReleaseEnumerator();
  EXPECT_TRUE(scene.Shows(*scene.other, Colour{0, 0, 200})) << "the lights went dark with the old ones";
  scene.second.reset();
  EXPECT_TRUE(scene.Shows(*scene.other, Colour{0, 200, 200})) << "the lights went dark with the new enumerator";
}

void ReleaseTheOlderControlWhileTheNewerConnects(Scene& scene) {
  ASSERT_EQ(scene.FirstFrame("the first control's first frame", scene.host.control(), kFirstColour), S_OK);
  ASSERT_TRUE(scene.Shows(scene.host.control(), kFirstColour));
  scene.other = scene.host.OpenControl();
  ASSERT_NE(scene.other, nullptr);
  // The activation reply of the newer control's connection takes about two seconds to arrive.
  scene.bridge.ClearRequests();
  scene.bridge.SetFault("drip",
                        {{"requests", std::vector<std::string>{"stream_on"}}, {"interval_ms", 30}, {"length", 0}});
  std::future<KvResult> connecting = std::async(std::launch::async, [&scene] {
    return scene.FirstFrame("the newer control's first frame", *scene.other, kSecondColour);
  });
  bool dripping = false;
  for (const auto end = Clock::now() + 10s; !dripping && Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    for (const simbridge::LoggedRequest& request : scene.bridge.Requests()) dripping |= request.fault == "drip";
  }
  ASSERT_TRUE(dripping) << "the newer control did not ask for streaming";
  scene.Timed("the older control's release", [&] {
    scene.host.ReleaseControl();
    return S_OK;
  });
  EXPECT_EQ(connecting.get(), S_OK);
  scene.bridge.ClearFault("drip");
  EXPECT_TRUE(scene.Shows(*scene.other, kSecondColour));
}

void TwoFirstFramesAtOnce(Scene& scene) {
  scene.other = scene.host.OpenControl();
  ASSERT_NE(scene.other, nullptr);
  std::future<KvResult> first = std::async(std::launch::async, [&scene] {
    return scene.FirstFrame("the first control's first frame", scene.host.control(), kFirstColour);
  });
  std::future<KvResult> second = std::async(std::launch::async, [&scene] {
    return scene.FirstFrame("the second control's first frame", *scene.other, kSecondColour);
  });
  EXPECT_EQ(first.get(), S_OK);
  EXPECT_EQ(second.get(), S_OK);
  // One of them connected last and holds the lights; releasing the other leaves them lit.
  const bool firstHolds = scene.Shows(scene.host.control(), kFirstColour);
  const bool secondHolds = scene.Shows(*scene.other, kSecondColour);
  ASSERT_NE(firstHolds, secondHolds) << "the lights show " << (firstHolds ? "both" : "neither");
  if (firstHolds) {
    scene.other.reset();
    EXPECT_TRUE(scene.Shows(scene.host.control(), Colour{0, 0, 200}));
  } else {
    scene.host.ReleaseControl();
    EXPECT_TRUE(scene.Shows(*scene.other, Colour{0, 0, 200}));
  }
}

void EnumerationBesideAReconnect(Scene& scene) {
  ASSERT_EQ(scene.FirstFrame("the control's first frame", scene.host.control(), kFirstColour), S_OK);
  ASSERT_TRUE(scene.Shows(scene.host.control(), kFirstColour));
  std::future<KvResult> enumerating = std::async(std::launch::async, [&scene] { return scene.EnumerateAgain(); });
  std::future<KvResult> reconnecting = std::async(std::launch::async, [&scene] {
    return scene.Timed("the control's reconnection", [&] { return scene.host.Reconnect(); });
  });
  EXPECT_EQ(enumerating.get(), S_OK);
  EXPECT_EQ(reconnecting.get(), S_OK);
  // Whichever connected last holds the lights; the other one's release leaves them streaming.
  if (scene.Shows(scene.host.control(), kSecondColour)) {
    scene.second.reset();
    EXPECT_TRUE(scene.Shows(scene.host.control(), Colour{0, 0, 200}));
  } else {
    std::printf("  the second enumerator connected last\n");
    scene.host.ReleaseControl();
    EXPECT_TRUE(AnyGroupActive(scene.bridge));
    EXPECT_TRUE(scene.bridge.WaitForFrames(25, kShownWithin, /*more=*/true)) << "the enumerator's frames stopped";
  }
}

const OrderRow kRows[] = {
    {"EnumerateAgainThenReleaseTheOldOnes", EnumerateAgainThenReleaseTheOldOnes},
    {"ReleaseTheOlderControlWhileTheNewerConnects", ReleaseTheOlderControlWhileTheNewerConnects},
    {"TwoFirstFramesAtOnce", TwoFirstFramesAtOnce},
    {"EnumerationBesideAReconnect", EnumerationBesideAReconnect},
};

class HostOrders : public testing::TestWithParam<OrderRow> {};

TEST_P(HostOrders, TheLightsFollowTheLastConnection) {
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  Scene scene(paired);
  std::string error;
  ASSERT_TRUE(scene.host.Start(error)) << error;

  GetParam().order(scene);
  if (HasFatalFailure()) return;
  EXPECT_LE(scene.slowest(), kCallBound) << "a call waited beyond two connections in turn";
  EXPECT_TRUE(AnyGroupActive(scene.bridge)) << "the group is off at the end of the order";

  // The host's release: controls, then enumerators.
  scene.other.reset();
  scene.host.ReleaseControl();
  scene.second.reset();
  scene.host.Release();
  EXPECT_FALSE(AnyGroupActive(scene.bridge)) << "the group streams on after the host released everything";
}

INSTANTIATE_TEST_SUITE_P(Orders, HostOrders, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<OrderRow>& info) { return std::string(info.param.name); });

}  // namespace
