// A device on the network floods mDNS with re-announcements while the host's first call searches for its
// bridge, which has moved: the real library, loaded as a host loads it, against the simulated bridge, which
// avahi-daemon on the far host announces at its new address (with-avahi.sh). The host lives, its peak
// memory grows by less than 64 MiB, the call ends within one search's time, every query that the library
// multicasts meanwhile is well-formed (also after an empty text record and a host name one byte too long),
// and once the flood is over the device finds the bridge and streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "support/SocketUdpDelegator.h"
#include "tests/common/TestEnvironment.h"
#include "tests/discovery/MdnsFlood.h"
#include "tests/discovery/MdnsWire.h"
#include "tests/discovery/PeakGrowth.h"
#include "tests/hosting/LibraryHost.h"

namespace {

using namespace std::chrono_literals;
using kvtest::MdnsFlood;
using kvtest::PeakGrowth;

constexpr MdnsFlood kFloods[] = {
    {"OneAnnouncement", 0, 0, false},
    {"ServiceRecordsNamingLongHosts", 0, 600, true},
    {"PointersAndServiceRecords", 1500, 1500, false},
    {"EmptyTextAndLongHostName", 0, 0, false, 0, true},
};

// One search with its candidate checks takes about 9 s; twice the slowest run, under Wine included.
constexpr auto kOneSearch = 45s;
constexpr long kMostGrowthKib = 64 * 1024;
constexpr auto kFloodTime = 300ms;

// Multicasts the flood on the private link from this host, where the library's responder hears it, evenly
// over 300 ms, starting a second into the search's eight-second window (the search has started by then): as
// fast as a device floods, so that the records pile up between two processing steps and the questions that
// they cause are due together.
void SendFlood(const MdnsFlood& flood, const std::atomic<bool>& stop) {
  const auto datagrams = kvtest::FloodDatagrams(flood);
  support::SocketUdpDelegator socket(support::Endpoint{kvtest::SelfAddress(), 0});
  ASSERT_EQ(socket.bind(), 0);
  socket.set_multicast_ttl(255);
  socket.set_multicast_loopback(true);
  std::this_thread::sleep_for(1s);
  const auto begin = std::chrono::steady_clock::now();
  for (size_t i = 0; i < datagrams.size() && !stop; ++i) {
    socket.send_to(datagrams[i].data(), datagrams[i].size(), support::Endpoint{"224.0.0.251", 5353});
    std::this_thread::sleep_until(begin +
                                  kFloodTime * static_cast<double>(i + 1) / static_cast<double>(datagrams.size()));
  }
}

// Keeps every query that the library multicasts from this host while it lives (a responder's replies, the
// flood's and avahi's, are not queries, and avahi's own queries come from the far host).
class QueryListener {
 public:
  QueryListener() : socket_(support::Endpoint{"0.0.0.0", 5353}) {
    socket_.set_reuse_address(true);
    socket_.set_reuse_port(true);
    listening_ = socket_.bind() == 0 && socket_.join_multicast_group("224.0.0.251", kvtest::SelfAddress());
    if (listening_) thread_ = std::thread([this] { Listen(); });
  }
  ~QueryListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] bool listening() const { return listening_; }
  std::vector<std::vector<uint8_t>> queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }

 private:
  void Listen() {
    const std::string self = kvtest::SelfAddress();
    std::vector<uint8_t> buffer(9000);
    while (!stop_) {
      support::Endpoint from;
      const int size = socket_.receive_from(buffer.data(), buffer.size(), 50ms, from);
      if (size < 4 || from.address != self || (buffer[2] & 0x80) != 0) continue;
      std::lock_guard lock(mutex_);
      queries_.emplace_back(buffer.begin(), buffer.begin() + size);
    }
  }

  support::SocketUdpDelegator socket_;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> queries_;
  std::thread thread_;
};

class MDNSFloodHost : public testing::TestWithParam<MdnsFlood> {
 protected:
  // The library stays loaded for the whole program, as a host keeps it: each host below only takes and
  // releases its objects (unloading is the concern of tests/hosting).
  static void SetUpTestSuite() {
    static platform::DynamicLibrary* const kept =
        new platform::DynamicLibrary(platform::DynamicLibrary::Load(hosting::LibraryPath()));
    ASSERT_TRUE(kept->IsLoaded());
  }
};

TEST_P(MDNSFloodHost, TheHostLivesWithinItsMemoryAndTheDeviceFindsTheBridgeOnceTheFloodIsOver) {
  const char* announced = std::getenv("KV_MDNS_ANNOUNCED_ADDRESS");
  ASSERT_NE(announced, nullptr) << "needs avahi-daemon announcing the bridge (with-avahi.sh)";
  hosting::PairedBridge paired = hosting::MakePairedBridge();
  simbridge::Bridge& bridge = paired.bridge;
  {
    // A host that finds the bridge at its stored address and lets go again: the memory that loading and
    // connecting take is not the flood's.
    hosting::LibraryHost warm;
    std::string error;
    ASSERT_TRUE(warm.Start(error)) << error;
  }
  bridge.MoveTo(announced);  // the stored address is wrong now: the first call searches

  hosting::LibraryHost host;
  QueryListener listener;
  ASSERT_TRUE(listener.listening());
  PeakGrowth growthOf;
  growthOf.Start();
  ASSERT_GE(growthOf.Kib(), 0) << "the process's memory cannot be read";
  std::atomic<bool> stop{false};
  std::thread flood([&] { SendFlood(GetParam(), stop); });
  const auto begin = std::chrono::steady_clock::now();
  std::string error;
  std::future<bool> started = std::async(std::launch::async, [&] { return host.Start(error); });
  const bool returned = started.wait_for(kOneSearch) == std::future_status::ready;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  stop = true;
  flood.join();
  const long growth = growthOf.Kib();
  std::printf("%s: the first call took %lld ms%s; peak memory grew by %ld KiB\n", GetParam().name,
              static_cast<long long>(took.count()), returned ? "" : " and goes on", growth);
  ASSERT_TRUE(returned) << "the first call blocked the host for more than " << kOneSearch.count() << " s";
  // Every query that the library multicast during the search is whole and well-formed, as a peer reads it.
  const auto queries = listener.queries();
  std::printf("%s: the library multicast %zu queries\n", GetParam().name, queries.size());
  EXPECT_FALSE(queries.empty());
  for (const auto& query : queries) {
    EXPECT_EQ(kvtest::ReadMdnsDatagram(query).fault, "") << "in a query of " << query.size() << " bytes";
  }
  const bool startedDuringTheFlood = started.get();
  EXPECT_LT(growth, kMostGrowthKib);

  // The flood is over: the device finds the bridge (again, if the flood kept it from it) and streams.
  if (!startedDuringTheFlood) {
    std::printf("%s: during the flood: %s\n", GetParam().name, error.c_str());
    ASSERT_TRUE(host.Start(error)) << error;
  } else {
    EXPECT_EQ(host.Reconnect(), S_OK);
  }
  EXPECT_EQ(host.SendFrame(0, 0, 255), S_OK);
  EXPECT_TRUE(bridge.WaitForColour(0, 0, 0, 255 * 257, 30s).has_value()) << "the device does not stream";
}

INSTANTIATE_TEST_SUITE_P(Floods, MDNSFloodHost, testing::ValuesIn(kFloods),
                         [](const testing::TestParamInfo<MdnsFlood>& info) { return std::string(info.param.name); });

}  // namespace
