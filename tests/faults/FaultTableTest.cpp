// One table of faults, end to end: the host loads the real library and drives it through its one export
// while the simulated bridge, its network or the disk fails. For every row the host enumerates and opens
// the device, which pairs and streams; then the fault strikes and the host asks the device to connect again
// (DeviceConfig_Param5 = 1): the answer, and whether the host's colour reaches the bridge, are what the
// connection procedure gives for that fault. Once the fault is gone, DeviceConfig_Param5 = 1 streams the
// host's colour again, and the bridge file still holds the same bridge id, user name, client key and pinned
// certificate.
//
// A real bridge keeps announcing itself over mDNS while it misbehaves, so avahi-daemon on the far host
// (tests/discovery/with-avahi.sh) announces this host's address on the private link, and in every row where
// the bridge still answers at its address the bridge lives there; in the others a device that is no bridge
// lives there, which the search asks once. Each row bounds how long the host's thread is blocked by the
// reconnection: a procedure that never ends fails the row instead of hanging it; and counts the searches.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/common/TestEnvironment.h"
#include "tests/faults/FaultHost.h"

namespace faults {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Faults that are no fault of the simulated bridge.
constexpr std::string_view kPowerOff = "power_off";  // the bridge leaves the network, then returns at its address
constexpr std::string_view kDiskFull = "disk_full";  // the bridge file's folder is full while the bridge changes
// The bridge moves to the announced address; it stays there.
constexpr std::string_view kMove = "move";

// The entertainment group at the bridge after that reconnection.
enum class Group {
  Ours,     // streams for the paired user
  NotOurs,  // switched off again, or another application streams it
  Unknown,  // the bridge could not be told (it does not answer, or not sensibly)
};

enum class Waits {
  FewRequests,         // a few requests of a bridge that answers
  ResentHandshake,     // a few requests, and handshake datagrams that DTLS sends again after its 1 s timer
  OneSearch,           // one search: the 8 s mDNS window, its candidate checks, at most one more retrieval
  OneSearchAndStream,  // one search that finds the bridge, its retrievals and the stream's start
  NeverAnswers,        // the client's time-outs for a bridge that accepts connections and never answers
  DeadStreamPort,      // five streaming connections to a port that drops every datagram
};

// How long the host's thread may be blocked by each: about twice the slowest of its rows in the Linux, TSan
// and Wine runs (0.65 s, 1.6 s, 9.1 s, 10.0 s, 38.2 s and 64.3 s), so that a second search (8 s more) or a
// further time-out fails the row. The table also counts the search's checks of the bridge.
std::chrono::milliseconds BlockedAtMost(Waits waits) {
  using std::chrono::milliseconds;
  switch (waits) {
    case Waits::FewRequests:
      return milliseconds(1500);
    case Waits::ResentHandshake:
      return milliseconds(3500);
    case Waits::OneSearch:
      return milliseconds(18500);
    case Waits::OneSearchAndStream:
      return milliseconds(20500);
    case Waits::NeverAnswers:
      return milliseconds(80000);
    case Waits::DeadStreamPort:
      return milliseconds(130000);
  }
  return {};
}

struct FaultRow {
  std::string_view name;
  std::string_view fault;       // a fault of the simulated bridge, or one of those above
  std::string_view parameters;  // the fault's parameters, JSON
  // DeviceConfig_Param5 = 1 while the fault is in force. With S_OK the host's colour reaches the bridge
  // then; with E_FAIL it does not.
  KvResult reconnectDuringFault;
  Group group;
  // What that reconnection waits for, which bounds how long it may block the host's thread.
  Waits waits;
  // mDNS announces the bridge's address during the fault (the bridge still answers there). Otherwise the
  // announced address is a device's that is no bridge.
  bool announced = true;
  // The pinned bridge cannot be reached over HTTPS during the fault: no HTTPS request arrives, and no
  // request names the user.
  bool httpsOutOfReach = false;
  // The host asks only after the client's monitor has read the bridge during the fault (and so switched
  // streaming off when it found the group gone).
  bool afterTheMonitor = false;
  // The reconnection during the fault saves nothing (or its save fails): the bridge file keeps every byte.
  bool fileKept = false;
  // Devices that claim the bridge's id, each on one of the further addresses that mDNS announces: they answer
  // the search's check before the bridge does, and serve HTTPS with a certificate of their own.
  int claimants = 0;
};

// What the connection procedure makes of each fault:
// - a paired bridge that moved is found again by its id through mDNS and streams at its new address, also
//   when devices that claim its id answer the search first: each is tried in turn, none passes the pinned
//   certificate, and none is sent the user name;
// - a paired bridge that does not answer at its address (powered off, silent, garbage) is searched for once,
//   not found, and the procedure ends without streaming;
// - a paired bridge that answers the search's plain-HTTP check but not over HTTPS with the pinned
//   certificate (another certificate, its HTTPS port closed, garbage over HTTPS) is found once by its id,
//   fails once more, and the procedure ends without streaming: one search, no loop;
// - a bridge that no longer knows the user ends it at "bridge found", without pairing and without saving
//   (no row pairs again: the device only ever pairs with a stored bridge that has no user yet);
// - a group that another application streams cannot be activated, unless that application lets go when
//   asked (the stream's start switches the group off and on once more);
// - without the group the bridge has no entertainment group: action required, nothing streams (also when the
//   monitor saw the group go first and switched streaming off);
// - lost handshake datagrams are sent again by DTLS; a dead streaming port fails all five connections;
// - a save that fails is reported and the procedure goes on: the device streams, the old file stays;
// - a bridge that will not switch streaming off (error 901, or garbage) keeps showing the group as ours after
//   the reconnection has ended the stream: the connection finds that session left over, cannot switch it off
//   either, and fails, for no stream of this client runs.
constexpr FaultRow kRows[] = {
    {"PoweredOffThenBackAtItsAddress", kPowerOff, "", E_FAIL, Group::NotOurs, Waits::OneSearch, false, false, false,
     true},
    {"MovedToAnotherAddress", kMove, "", S_OK, Group::Ours, Waits::OneSearchAndStream},
    {"MovedBesideADeviceThatClaimsItsIdAndAnswersFirst", kMove, "", S_OK, Group::Ours, Waits::OneSearchAndStream, true,
     false, false, false, 1},
    {"MovedBesideSevenDevicesThatClaimItsId", kMove, "", S_OK, Group::Ours, Waits::OneSearchAndStream, true, false,
     false, false, 7},
    {"GarbageAnswers", "garbage", "{}", E_FAIL, Group::Unknown, Waits::OneSearch, true, false, false, true},
    {"GarbageWithoutHttp", "garbage", R"({"raw":true})", E_FAIL, Group::Unknown, Waits::OneSearch, true, false, false,
     true},
    {"GarbageOverHttpsOnly", "garbage", R"({"scope":"https"})", E_FAIL, Group::Unknown, Waits::OneSearch, true, false,
     false, true},
    {"CertificateChanged", "certificate_changed", "{}", E_FAIL, Group::Unknown, Waits::OneSearch, true, true, false,
     true},
    {"HttpsPortClosedHttpAnswers", "https_closed", "{}", E_FAIL, Group::Unknown, Waits::OneSearch, true, true, false,
     true},
    {"UserForgotten", "user_forgotten", "{}", E_FAIL, Group::Unknown, Waits::FewRequests, true, false, false, true},
    {"AnotherApplicationTakesTheStream", "busy", "{}", E_FAIL, Group::NotOurs, Waits::FewRequests},
    {"AnotherApplicationTakesTheStreamAndLetsGo", "busy", R"({"releasable":true})", S_OK, Group::Ours,
     Waits::FewRequests},
    {"GroupDeleted", "group_deleted", "{}", E_FAIL, Group::Unknown, Waits::FewRequests},
    {"GroupDeletedAndSeenByTheMonitor", "group_deleted", "{}", E_FAIL, Group::Unknown, Waits::FewRequests, true, false,
     true},
    {"AFifthOfTheHandshakeLost", "handshake_loss", R"({"fraction":0.2})", S_OK, Group::Ours, Waits::ResentHandshake},
    {"DiskFull", kDiskFull, "", S_OK, Group::Ours, Waits::FewRequests, true, false, false, true},
    {"Silent", "silent", "{}", E_FAIL, Group::Unknown, Waits::NeverAnswers, false, false, false, true},
    {"DeadStreamPort", "stream_port_dead", "{}", E_FAIL, Group::NotOurs, Waits::DeadStreamPort},
    // Each HelloVerifyRequest starts the handshake's retransmissions over; the five connections still end as
    // soon as to a dead port.
    {"HelloVerifyRequestEveryFiveSeconds", "hello_verify_stall", R"({"interval_ms":5000})", E_FAIL, Group::NotOurs,
     Waits::DeadStreamPort},
    {"SwitchOffRefusedWith901", "stream_off_refused", "{}", E_FAIL, Group::Unknown, Waits::FewRequests},
    {"SwitchOffAnsweredWithGarbage", "stream_off_refused", R"({"garbage":true})", E_FAIL, Group::Unknown,
     Waits::FewRequests},
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

// Colours at the bridge: byte n arrives as n x 257.
struct Rgb {
  KvU8 r, g, b;
};
constexpr Rgb kBefore{255, 0, 0};
constexpr Rgb kDuring{0, 255, 0};
constexpr Rgb kAfter{0, 0, 255};

// Waits for colours that must arrive; under Wine each step may run emulated and slowly.
constexpr auto kArrives = 30s;
// How long a colour that must not arrive is looked for.
constexpr auto kStaysAway = 3s;

KvResult SetColour(IKvDeviceControl& control, Rgb colour) {
  EffectValue effect{};
  effect.header.size = sizeof(effect);
  effect.effect = 6;  // static
  effect.colorCount = 1;
  effect.colors[0] = colour.r;
  effect.colors[1] = colour.g;
  effect.colors[2] = colour.b;
  return control.SetFeatureValue(KvFeature::Lighting_Effect, &effect.header);
}

KvResult ConnectAgain(IKvDeviceControl& control) {
  FeatureWordValue value{};
  value.header.size = sizeof(value);
  value.value = 1;
  return control.SetFeatureValue(KvFeature::DeviceConfig_Param5, &value.header);
}

bool Arrives(simbridge::Bridge& bridge, Rgb colour, std::chrono::milliseconds timeout) {
  return bridge.WaitForColour(0, colour.r * 257, colour.g * 257, colour.b * 257, timeout).has_value();
}

// Waits until the client's monitor has read the bridge's whole configuration (with the user) and had its
// answer, at most `timeout`.
bool WaitForTheMonitor(simbridge::Bridge& bridge, const std::string& user, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const simbridge::LoggedRequest& request : bridge.Requests()) {
      const bool whole = request.path == "/api/" + user || request.path == "/api/" + user + "/";
      if (request.method == "GET" && whole && !request.reply.empty()) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
}

// Whether the bridge's entertainment group streams for this user.
bool StreamsFor(simbridge::Bridge& bridge, const std::string& user) {
  const simbridge::Json description = bridge.Describe();
  for (const simbridge::Json& group : description["groups"]) {
    if (group.value("id", "") == "1") return group.value("active", false) && group.value("owner", "") == user;
  }
  return false;
}

// The address that mDNS announces in this program (tests/discovery/with-avahi.sh); empty when nothing is.
std::string AnnouncedAddress() {
  const char* address = std::getenv("KV_MDNS_ANNOUNCED_ADDRESS");
  return address != nullptr ? address : "";
}

// The further addresses that mDNS announces as bridges in this program.
std::vector<std::string> MoreAnnouncedAddresses() {
  const char* text = std::getenv("KV_MDNS_MORE_ADDRESSES");
  std::vector<std::string> addresses;
  std::istringstream words(text != nullptr ? text : "");
  for (std::string address; words >> address;) addresses.push_back(address);
  return addresses;
}

// How often the bridge was asked the search's candidate check.
int CandidateChecks(simbridge::Bridge& bridge) {
  int checks = 0;
  for (const simbridge::LoggedRequest& request : bridge.Requests()) {
    checks += request.scheme == "http" && request.path == "/api/nouser/config" ? 1 : 0;
  }
  return checks;
}

// Whether the request names the user, in its path or its body.
bool NamesTheUser(const simbridge::LoggedRequest& request, const std::string& user) {
  return request.path.find(user) != std::string::npos || request.body.find(user) != std::string::npos;
}

// Deletes the bridge once the row is done (also when it ends early), so that the next row can have its
// address; the farm answers only when it is gone.
class DeletedAtTheEnd {
 public:
  explicit DeletedAtTheEnd(simbridge::Bridge& bridge) : bridge_(bridge) {}
  DeletedAtTheEnd(const DeletedAtTheEnd&) = delete;
  DeletedAtTheEnd& operator=(const DeletedAtTheEnd&) = delete;
  ~DeletedAtTheEnd() {
    try {
      bridge_.Delete();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the bridge could not be deleted: " << e.what();
    }
  }

 private:
  simbridge::Bridge& bridge_;
};

// The file's bytes; empty when it cannot be read.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fills the folder until a write fails, so that nothing more can be written there.
void FillFolder(const fs::path& filler) {
  std::ofstream out(filler, std::ios::binary | std::ios::trunc);
  const std::vector<char> block(64 * 1024, 'x');
  for (int i = 0; i < 1024 && out; ++i) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out.flush();
  }
}

class FaultTable : public testing::TestWithParam<FaultRow> {
 protected:
  void SetUp() override {
    std::string error;
    create_ = TheExport(error);
    ASSERT_NE(create_, nullptr) << error;
    farm_ = simbridge::Farm::FromEnvironment();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(Filler(), ignored);
    fs::remove(BridgeFilePath(), ignored);
  }

  static fs::path Filler() { return BridgeFilePath().parent_path() / "filler"; }

  void Strike(simbridge::Bridge& bridge, const FaultRow& row) {
    if (row.fault == kPowerOff) {
      bridge.PowerOff();
    } else if (row.fault == kDiskFull) {
      FillFolder(Filler());
      bridge.Update({{"name", "Renamed while the disk is full"}});  // the next save has other bytes
    } else if (row.fault == kMove) {
      ASSERT_FALSE(kvtest::SelfAddress().empty());
      bridge.MoveTo(kvtest::SelfAddress());
      if (row.claimants > 0) {
        // The devices that claim its id answer the search's check before it does.
        bridge.SetFault("slow", {{"delay_ms", 300}, {"scope", "http"}});
      }
    } else {
      bridge.SetFault(std::string(row.fault), simbridge::Json::parse(row.parameters));
    }
  }
  void Clear(simbridge::Bridge& bridge, const FaultRow& row) {
    if (row.fault == kPowerOff) {
      bridge.PowerOn();
    } else if (row.fault == kDiskFull) {
      fs::remove(Filler());
    } else if (row.fault != kMove) {
      bridge.ClearFault(std::string(row.fault));
    } else if (row.claimants > 0) {
      bridge.ClearFault("slow");
    }
  }

  CreateKvDeviceEnumFunction create_ = nullptr;
  std::unique_ptr<simbridge::Farm> farm_;
};

TEST_P(FaultTable, TheHostLivesThePairingStaysAndTheDeviceStreamsAgainOnceTheFaultIsGone) {
  const FaultRow& row = GetParam();
  const std::string announced = AnnouncedAddress();
  ASSERT_FALSE(announced.empty()) << "this row needs a program in which mDNS announces an address";
  simbridge::Json settings = simbridge::Json::object();
  if (row.announced && row.fault != kMove) settings["address"] = announced;
  simbridge::Bridge bridge = farm_->CreateBridge(settings);
  const DeletedAtTheEnd deleted(bridge);
  WriteFirstFile(bridge);
  bridge.PressLinkButton(60s);

  // The host enumerates (the library pairs through the button and streams), opens the device and sets a
  // colour.
  IKvDeviceEnum* created = nullptr;
  ASSERT_EQ(create_(&created), S_OK);
  HostPtr<IKvDeviceEnum> enumerator(created);
  DeviceInfoRecord info{};
  ASSERT_EQ(enumerator->GetDeviceInfo(0, &info), S_OK);
  DeviceId id{KvFeature::VendorId, KvFeature::ProductId, {}};
  IKvDeviceControl* opened = nullptr;
  ASSERT_EQ(enumerator->OpenDevice(&id, &opened), S_OK);
  HostPtr<IKvDeviceControl> control(opened);
  ASSERT_EQ(SetColour(*control, kBefore), S_OK);
  ASSERT_TRUE(Arrives(bridge, kBefore, kArrives));
  bridge.ReleaseLinkButton();
  const std::optional<StoredBridge> paired = ReadStoredBridge();
  ASSERT_TRUE(paired.has_value());
  ASSERT_EQ(paired->id, bridge.id());
  ASSERT_FALSE(paired->user.empty());
  ASSERT_EQ(paired->clientKey.size(), 32u);
  ASSERT_FALSE(paired->certificate.empty()) << "nothing was pinned";
  const std::string pairedBytes = FileBytes(BridgeFilePath());

  // Devices that claim the bridge's id, or, where the bridge is not announced, the device that is no bridge at
  // the announced address: each search asks it the candidate check once.
  std::vector<simbridge::Bridge> others;
  const std::vector<std::string> more = MoreAnnouncedAddresses();
  ASSERT_GE(static_cast<int>(more.size()), row.claimants) << "this row needs more addresses announced";
  for (int i = 0; i < row.claimants; ++i) {
    others.push_back(farm_->CreateBridge({{"claims_id", bridge.id()}, {"address", more[i]}}));
  }
  if (!row.announced) {
    others.push_back(farm_->CreateBridge({{"address", announced}}));
    others.back().SetFault("garbage");
  }
  std::vector<std::unique_ptr<DeletedAtTheEnd>> othersDeleted;
  for (simbridge::Bridge& other : others) othersDeleted.push_back(std::make_unique<DeletedAtTheEnd>(other));

  bridge.ClearRequests();
  Strike(bridge, row);
  if (row.afterTheMonitor) {
    // The monitor looks every 5 s while streaming.
    ASSERT_TRUE(WaitForTheMonitor(bridge, paired->user, 20s)) << "the monitor did not look";
  }
  // The reconnection runs on a thread of its own, as a host's thread would call it, so that a procedure
  // that does not end fails the row instead of hanging it.
  const std::chrono::milliseconds bound = BlockedAtMost(row.waits);
  const auto reconnecting = std::chrono::steady_clock::now();
  std::future<KvResult> call = std::async(std::launch::async, [&control] { return ConnectAgain(*control); });
  const bool returned = call.wait_for(bound) == std::future_status::ready;
  const auto blocked =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - reconnecting);
  std::printf("%s: the reconnection during the fault blocked the host's thread for %lld ms%s\n",
              std::string(row.name).c_str(), static_cast<long long>(blocked.count()), returned ? "" : " and goes on");
  if (!returned) {
    ADD_FAILURE() << "the reconnection blocked the host's thread for more than " << bound.count() << " ms";
    // Once the fault is gone the procedure can end, and with it the row, in at most the longest bound.
    Clear(bridge, row);
    if (call.wait_for(BlockedAtMost(Waits::DeadStreamPort)) != std::future_status::ready) {
      std::printf("%s: the reconnection did not end once the fault was gone either\n", std::string(row.name).c_str());
      std::fflush(stdout);
      std::_Exit(1);
    }
    return;
  }
  EXPECT_EQ(call.get(), row.reconnectDuringFault);
  int checkedByTheSearch = 0;
  for (const simbridge::LoggedRequest& request : bridge.Requests()) {
    EXPECT_FALSE(request.method == "POST" && request.path == "/api") << "the device tried to pair again";
    if (request.scheme == "http") {
      EXPECT_FALSE(NamesTheUser(request, paired->user)) << "the user name went over plain HTTP: " << request.path;
      checkedByTheSearch += request.path == "/api/nouser/config" ? 1 : 0;
    }
    if (row.httpsOutOfReach) {
      EXPECT_NE(request.scheme, "https") << "an HTTPS request reached the bridge: " << request.path;
      EXPECT_FALSE(NamesTheUser(request, paired->user)) << "a request named the user: " << request.path;
    }
  }
  std::printf("%s: the search checked the bridge %d times\n", std::string(row.name).c_str(), checkedByTheSearch);
  if (row.announced && (row.waits == Waits::OneSearch || row.waits == Waits::OneSearchAndStream)) {
    EXPECT_EQ(checkedByTheSearch, 1) << "the announced bridge was checked by no search, or by more than one";
  }
  if (!row.announced) {
    const int checks = CandidateChecks(others.back());
    std::printf("%s: the search checked the device that is no bridge %d times\n", std::string(row.name).c_str(),
                checks);
    EXPECT_EQ(checks, 1) << "the announced device was checked by no search, or by more than one";
  }
  for (int i = 0; i < row.claimants; ++i) {
    simbridge::Bridge& claimant = others[static_cast<size_t>(i)];
    EXPECT_EQ(CandidateChecks(claimant), 1) << "a device that claims the bridge's id was not checked once: " << i;
    for (const simbridge::LoggedRequest& request : claimant.Requests()) {
      EXPECT_FALSE(NamesTheUser(request, paired->user))
          << "a device that claims the bridge's id was sent the user name: " << request.path;
    }
    // A streaming handshake names the user too.
    EXPECT_TRUE(claimant.StreamStatus().value("sessions", simbridge::Json::array()).empty())
        << "a device that claims the bridge's id was sent a streaming handshake";
  }
  EXPECT_EQ(SetColour(*control, kDuring), S_OK);  // the device keeps its client and takes the colour
  if (row.reconnectDuringFault == S_OK) {
    EXPECT_TRUE(Arrives(bridge, kDuring, kArrives)) << "the device does not stream during the fault";
  } else {
    EXPECT_FALSE(Arrives(bridge, kDuring, kStaysAway)) << "the device streams although it reported failure";
  }
  if (row.group != Group::Unknown) {
    EXPECT_EQ(StreamsFor(bridge, paired->user), row.group == Group::Ours);
  }
  // Whatever the procedure saved meanwhile, the pairing is in it; a failed save left the file as it was.
  const std::optional<StoredBridge> duringFault = ReadStoredBridge();
  ASSERT_TRUE(duringFault.has_value()) << "the bridge file is gone or damaged";
  EXPECT_EQ(duringFault->id, paired->id);
  EXPECT_EQ(duringFault->user, paired->user);
  EXPECT_EQ(duringFault->clientKey, paired->clientKey);
  EXPECT_EQ(duringFault->certificate, paired->certificate);
  if (row.fault == kDiskFull) {
    EXPECT_EQ(duringFault, paired) << "a failed save changed the bridge file";
  }
  const bool kept = FileBytes(BridgeFilePath()) == pairedBytes;
  std::printf("%s: the bridge file %s\n", std::string(row.name).c_str(), kept ? "kept its bytes" : "changed");
  if (row.fileKept) {
    EXPECT_TRUE(kept) << "the reconnection during the fault changed the bridge file";
  }
  if (row.fault == "handshake_loss") {
    EXPECT_GT(bridge.StreamStatus().value("datagrams_dropped", 0), 0) << "no handshake datagram was lost";
  }
  if (row.fault == "hello_verify_stall") {
    EXPECT_GT(bridge.StreamStatus().value("hello_verify_requests", 0), 0) << "no HelloVerifyRequest was sent";
  }
  if (row.fault == kMove) {
    EXPECT_EQ(duringFault->address, kvtest::SelfAddress()) << "the new address was not saved";
  }

  Clear(bridge, row);
  EXPECT_EQ(ConnectAgain(*control), S_OK);
  EXPECT_EQ(SetColour(*control, kAfter), S_OK);
  EXPECT_TRUE(Arrives(bridge, kAfter, kArrives)) << "the device does not stream once the fault is gone";

  const std::optional<StoredBridge> stored = ReadStoredBridge();
  ASSERT_TRUE(stored.has_value()) << "the bridge file is gone or damaged";
  EXPECT_EQ(stored->id, paired->id);
  EXPECT_EQ(stored->user, paired->user);
  EXPECT_EQ(stored->clientKey, paired->clientKey);
  EXPECT_EQ(stored->certificate, paired->certificate);
  if (row.fault == kDiskFull) {
    EXPECT_EQ(stored->name, "Renamed while the disk is full");
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faults
