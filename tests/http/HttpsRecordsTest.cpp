// The HTTP transport over TLS against a peer that keeps a connection going with records that carry next
// to nothing: a trickle of body bytes with a flood of plaintext ChangeCipherSpec records between them,
// each byte in a record padded to 16 KiB, or a flood of records that are skipped before its hello. What
// such a peer sends counts against the reply's bound, or ends the connection, so the request ends within
// seconds, as a request to any first-contact bridge (no pinned certificate yet) may meet it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ProcessInfo.h"
#include "support/ProcessServices.h"
#include "support/http/HttpRequest.h"
#include "tests/common/ProcessMemory.h"
#include "tests/http/HttpTestSupport.h"
#include "tests/simbridge/SimBridgeClient.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using support::HttpErrorCode;
using support::HttpRequest;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
// The request's own time-out, far beyond the bounds below.
constexpr int kRequestTimeoutSeconds = 30;

struct Case {
  const char* what;
  const char* fault;  // the bridge's fault, for its pairing reply or its handshake
  simbridge::Json parameters;
  std::size_t cap;  // the request's reply cap
};

TEST(HttpsRecordsTest, RecordsThatCarryNoBodyCountAgainstTheReplysBound) {
  const support::ServiceHandle services = support::acquire_process_services();
  auto farm = simbridge::Farm::FromEnvironment();
  const Case kCases[] = {
      // One byte every 0.4 s of a 1000-byte reply, ChangeCipherSpec records as fast as they are taken.
      {"change cipher spec between the bytes",
       "drip",
       {{"requests", {"pairing"}}, {"interval_ms", 400}, {"length", 1000}, {"ccs", true}, {"scope", "https"}},
       support::kMaxHttpReplyBytes},
      // A byte every millisecond, each in a record of 16 KiB: 16 MB/s on the wire, 1 KB/s of body.
      {"padded records, the configuration's cap",
       "drip",
       {{"requests", {"pairing"}}, {"interval_ms", 1}, {"length", 1'000'000}, {"padding", 16384}, {"scope", "https"}},
       support::kMaxHttpReplyBytes},
      {"padded records, a small cap",
       "drip",
       {{"requests", {"pairing"}}, {"interval_ms", 1}, {"length", 60'000}, {"padding", 16384}, {"scope", "https"}},
       64 * kKiB},
      // Before the server's hello: records that are skipped, a million of them (7 MB, 6 MB).
      {"warning alerts before the handshake",
       "handshake_noise",
       {{"record", "alert"}, {"records", 1'000'000}},
       support::kMaxHttpReplyBytes},
      {"change cipher spec before the handshake",
       "handshake_noise",
       {{"record", "ccs"}, {"records", 1'000'000}},
       support::kMaxHttpReplyBytes},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    simbridge::Bridge bridge = farm->CreateBridge();
    bridge.SetFault(c.fault, c.parameters);
    HttpRequest request("https://" + bridge.address() + "/api", 5, 5, kRequestTimeoutSeconds, true);
    request.set_ssl_verification(false);
    request.set_max_reply_bytes(c.cap);

    const long peakBefore = kvtest::PeakResidentKib();
    const auto cpuBefore = platform::ProcessCpuTime();
    const auto start = Clock::now();
    kvtest::CompletionProbe probe;
    ASSERT_TRUE(request.send("POST", R"({"devicetype":"records#test"})", probe.completion()));
    ASSERT_TRUE(probe.wait(std::chrono::seconds(kRequestTimeoutSeconds + 15)));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = std::chrono::duration<double>(platform::ProcessCpuTime() - cpuBefore).count();
    const long peakGrowthKib = kvtest::PeakResidentKib() - peakBefore;
    std::printf("[ figures  ] %s: %s after %.1f s, %.1f s of CPU, peak +%ld KiB\n", c.what,
                probe.error().get_message().c_str(), took, cpu, peakGrowthKib);

    // Cut off, not timed out, and not read to its end.
    EXPECT_NE(probe.error().get_kind(), HttpErrorCode::None);
    EXPECT_NE(probe.error().get_kind(), HttpErrorCode::TimedOut) << probe.error().get_message();
    EXPECT_LT(took, 10.0);
    EXPECT_LT(cpu, 5.0);
    EXPECT_LT(peakGrowthKib, static_cast<long>(64 * kMiB / kKiB));
    bridge.ClearFault(c.fault);
  }
}

}  // namespace
