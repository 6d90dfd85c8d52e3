// The host's standard output and standard error are the host's own: over a connection, an outage of the
// streaming port while frames go on, the reconnection after it and the release, nothing that the real
// library writes reaches them (under Wine: the DLL, which shares the host's streams).

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;

// Frames of one colour at the host's pace, for a while; the failures are counted.
int SendFramesFor(hosting::LibraryHost& host, KvU8 red, std::chrono::milliseconds howLong) {
  int failures = 0;
  const auto end = std::chrono::steady_clock::now() + howLong;
  while (std::chrono::steady_clock::now() < end) {
    if (host.SendFrame(red, 0, 255) < 0) ++failures;
    std::this_thread::sleep_for(20ms);
  }
  return failures;
}

// Takes the host through a connection, an outage of the streaming port and a reconnection. What went wrong
// is written down, not asserted: assertions would print into the streams under watch.
std::string ConnectLoseTheStreamingPortAndConnectAgain(simbridge::Bridge& bridge) {
  std::string problems;
  hosting::LibraryHost host;
  std::string error;
  if (!host.Start(error)) return "the host did not start: " + error;
  SendFramesFor(host, 40, 500ms);
  if (!bridge.WaitForColour(0, 40 * 257, 0, 65535, 10s)) problems += "the first frames did not arrive; ";

  // The streaming port answers nothing, then the bridge leaves the network and its port is closed.
  bridge.SetFault("stream_port_dead");
  SendFramesFor(host, 80, 3s);
  bridge.ClearFault();
  bridge.PowerOff();
  SendFramesFor(host, 120, 4s);
  bridge.PowerOn();

  if (host.Reconnect() < 0) problems += "the reconnection failed; ";
  SendFramesFor(host, 160, 500ms);
  if (!bridge.WaitForColour(0, 160 * 257, 0, 65535, 10s)) problems += "no frames after the reconnection; ";
  return problems;
}

TEST(HostStreams, NothingTheLibraryWritesReachesTheHostsStandardStreams) {
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string problems;
  try {
    problems = ConnectLoseTheStreamingPortAndConnectAgain(paired.bridge);
  } catch (const std::exception& failure) {
    problems = std::string("the simulated bridge failed: ") + failure.what();
  }
  // Released and unloaded: whatever the library would print, it has printed.
  const std::string output = testing::internal::GetCapturedStdout();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(problems, "");
  EXPECT_EQ(output, "") << output.size() << " bytes on the standard output";
  EXPECT_EQ(errors, "") << errors.size() << " bytes on the standard error";
}

}  // namespace
