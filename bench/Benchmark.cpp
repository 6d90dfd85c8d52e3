// The benchmark: measures each figure of the library beside its floor in the same run, against the
// simulated bridge with 64 lights, prints the table and exits with 1 when a figure misses its target.
//
//   kvhue-bench --host PATH --library PATH [--report FILE] [--window SECONDS]
//
// Runs inside the private network under the simulated bridge's launcher (KVHUE_SIMBRIDGE); see
// scripts/bench. Progress goes to the standard error, the table to the standard output and, with
// --report, to that file too.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "bench/BareDtlsClient.h"
#include "bench/FigureTable.h"
#include "bench/HostRun.h"
#include "bench/Statistics.h"
#include "client/api/HueStream.h"
#include "client/connect/ConfigGroupReader.h"
#include "client/model/Json.h"
#include "client/stream/ManualEffect.h"
#include "client/stream/Stream.h"
#include "client/stream/TimeManager.h"
#include "discovery/methods/BridgeDiscovery.h"
#include "platform/File.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/CraftedConfiguration.h"
#include "tests/common/ProcessMemory.h"
#include "tests/simbridge/SimBridgeClient.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kvtest::ResidentKib;

// Sets both the lights of the simulated bridges and the size of the bare frame message, so that
// the library and its floor send the same amount.
constexpr int kLights = 64;
constexpr size_t kFrameBytes = 16 + 9 * kLights;  // 592
// The bare loop's period, and the frame period used in the table when no streaming window could be
// measured.
constexpr double kPeriodMs = 20.0;
// Limit for the peak resident set of the host process, library included.
constexpr long kMemoryCapKib = 24 * 1024;
// Growth allowed over a million frames. It applies to the host process and to the benchmark's own
// client alike.
constexpr long kFlatToleranceKib = 512;

// The host and library paths are required; an empty report path means that the table goes to the
// standard output only.
struct Arguments {
  std::string host;
  std::string library;
  std::string report;
  double windowSeconds = 16.0;
};

// These stamps are subtracted from the farm's monotonic stamps and compared with the host's colour
// stamps. That works only while all of them count on the same machine's steady clock.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The start is taken on the first call, so the first line shows 0.0 s and later ones count from
// there, not from the start of the process.
void Say(const std::string& text) {
  static const Clock::time_point start = Clock::now();
  std::fprintf(stderr, "[bench %6.1f s] %s\n", MsSince(start) / 1000.0, text.c_str());
}

// Ids run from "1" to "64" on a grid with steps of 0.25. The row uses integer division: light 9
// lies at x = 9 % 8 / 4 - 1 = -0.75 and y = 1 / 4 - 1 = -0.75, and light 64 at x = -1, y = 1.
simbridge::Json SixtyFourLights() {
  simbridge::Json lights = simbridge::Json::array();
  for (int i = 1; i <= kLights; ++i) {
    lights.push_back({{"id", std::to_string(i)}, {"position", {(i % 8) / 4.0 - 1.0, (i / 8) / 4.0 - 1.0, 0.0}}});
  }
  return lights;
}

// Asks for frames from an index far beyond the real ones and for none of them, so the reply
// carries just the total. Callers use that total as the index of the next frame to arrive, which
// makes it a mark between old and new frames.
uint64_t FrameTotal(simbridge::Farm& farm, const simbridge::Bridge& bridge) {
  const simbridge::Json reply =
      farm.Expect({{"cmd", "frames"}, {"id", bridge.id()}, {"since", uint64_t{1} << 62}, {"max", 0}});
  return reply.value("total", uint64_t{0});
}

// Every kept frame with an index in [since, until).
std::vector<simbridge::ReceivedFrame> FramesBetween(simbridge::Bridge& bridge, uint64_t since, uint64_t until,
                                                    bool withLights) {
  std::vector<simbridge::ReceivedFrame> all;
  // Reads in pages of 1000. For the range 0 to 1500 the second page may run past the end, so its
  // frames from index 1500 on are dropped below.
  while (since < until) {
    const auto page = bridge.Frames(since, 1000, withLights);
    if (page.empty()) break;
    for (const auto& frame : page) {
      if (frame.index < until) all.push_back(frame);
    }
    // Going on from the last index received, not from since + 1000, stays right when a page is
    // short or indexes are skipped.
    since = page.back().index + 1;
  }
  return all;
}

// Every kept frame from index `since` on that arrived no later than `untilUs` (steady clock).
std::vector<simbridge::ReceivedFrame> FramesUntil(simbridge::Bridge& bridge, uint64_t since, int64_t untilUs,
                                                  bool withLights) {
  std::vector<simbridge::ReceivedFrame> all;
  for (;;) {
    // The first frame after the limit ends the search, which relies on the frames coming in order
    // of arrival. An empty page means that there are no more.
    const auto page = bridge.Frames(since, 500, withLights);
    if (page.empty()) return all;
    for (const auto& frame : page) {
      if (frame.monotonicUs > untilUs) return all;
      all.push_back(frame);
    }
    since = page.back().index + 1;
  }
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Read in binary, so that a comparison with saved bytes is exact. A file that cannot be opened
// gives an empty string, which Pair treats as a failed pairing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A first bridge file as a user writes it: the bridge's address and id, no pairing yet.
std::string FirstFile(const simbridge::Bridge& bridge) {
  return R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")" + bridge.id() +
         R"(","IpAddress":")" + bridge.address() + R"(","ClientKey":""}]})";
}

// Each client gets a configuration of its own. What one client leaves to the next is the bridge
// file on disk, so a pairing carries over by passing the same path.
std::shared_ptr<huestream::HueStream> MakeClient(const fs::path& file) {
  auto config = std::make_shared<huestream::Config>("KvHueBench", "PC", "", "en", "US");
  config->GetAppSettings()->SetBridgeFileName(file.string());
  config->SetStreamingMode(huestream::STREAMING_MODE_DTLS);
  return std::make_shared<huestream::HueStream>(config);
}

// A manual effect that gives every light of the group its own colour.
void ColourEveryLight(huestream::HueStream& client) {
  // The mixer stays locked from here until the effect has its colours. Nothing in between may
  // return early, or the lock would be left held.
  client.LockMixer();
  auto effect = std::make_shared<huestream::ManualEffect>("bench", 0);
  effect->Enable();
  client.AddEffect(effect);
  const auto group = client.GetActiveBridge()->GetSelectedGroup();
  // Without a selected group or lights the effect is added but gets no colours, and the mixer is
  // still unlocked below.
  if (group && group->GetLights()) {
    int n = 0;
    for (const auto& light : *group->GetLights()) {
      // Red rises and green falls along the lights: the first gets (0, 1, 0.5), the 33rd (0.5,
      // 0.5, 0.5), so neighbours differ by 1/64.
      effect->SetColor(light->GetId(), huestream::Color(n / 64.0, 1.0 - n / 64.0, 0.5, 1.0));
      ++n;
    }
  }
  client.UnlockMixer();
}

// ------------------------------------------------------------------------------------------------------
// Floors

// mbedTLS alone, streaming to a bridge of its own: the floor of a frame's cost and the bare 20 ms loop.
struct BareStream {
  simbridge::Bridge bridge;
  // Held by pointer because the client can be neither copied nor moved, while this struct is moved
  // into an optional.
  std::unique_ptr<BareDtlsClient> client;
};

// The user and its key are given to the bridge when it is created, so this stream needs no pairing
// and no link button.
std::optional<BareStream> OpenBareStream(simbridge::Farm& farm) {
  const simbridge::PairedUser user = simbridge::MakePairedUser();
  BareStream bare{
      farm.CreateBridge(
          {{"lights", SixtyFourLights()},
           {"users", simbridge::Json::array({{{"username", user.userName}, {"clientkey", user.clientKey}}})}}),
      std::make_unique<BareDtlsClient>()};
  // The group is switched to streaming before the handshake is tried; if either step fails, the
  // caller gets no stream and the bare client is destroyed here.
  if (!ActivateGroup(bare.bridge.address(), user.userName, "1")) return std::nullopt;
  if (bare.client->Connect(bare.bridge.address(), bare.bridge.streamPort(), user.userName, user.clientKey) != 0) {
    return std::nullopt;
  }
  return bare;
}

// A bare loop on absolute deadlines that writes one ready-made frame message per period, for as long as
// asked; the stamps are taken after each write on this machine's steady clock.
std::vector<double> BareLoopStamps(BareDtlsClient& client, double seconds) {
  const std::vector<uint8_t> message = MakeFrameMessage(kLights, 0);
  std::vector<double> stamps;
  // A window of 16 s gives 16 * 1000 / 20 = 800 frames.
  const auto count = static_cast<int>(seconds * 1000.0 / kPeriodMs);
  stamps.reserve(static_cast<size_t>(count));
  auto next = Clock::now();
  for (int n = 0; n < count; ++n) {
    // The deadline moves on from the previous deadline and not from the current time, so a late
    // wake-up or a slow write does not add up. After a delay longer than a period, sleep_until
    // returns at once until the loop has caught up.
    next += std::chrono::microseconds(static_cast<int64_t>(kPeriodMs * 1000.0));
    std::this_thread::sleep_until(next);
    client.Write(message);
    stamps.push_back(static_cast<double>(NowUs()) / 1000.0);
  }
  return stamps;
}

// The stream's wait before each connection attempt, as the stream takes it.
double MeasureStreamWaitMs() {
  huestream::TimeManager time;
  std::vector<double> waits;
  for (int n = 0; n < 3; ++n) {
    // The wait is taken with the stream's own sleep call, so whatever the timer overshoots is part
    // of the floor too. The median of three drops a single outlier.
    const auto start = Clock::now();
    time.Sleep(huestream::Stream::kConnectWaitMs);
    waits.push_back(MsSince(start));
  }
  return Summarise(waits).median;
}

// A bare connection attempt to an address of the link where no host answers, given up after 2 s.
double MeasureConnectTimeoutMs(const std::string& silentAddress) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::steady_timer timer(io, 2s);
  const auto start = Clock::now();
  double elapsed = -1.0;
  // The connection and the timer race, and the one that finishes first ends the other, so that
  // run() can return. On a silent address the timer wins, and closing the socket brings this
  // handler operation_aborted, which must leave the measured time alone. In the other case the
  // cancelled timer's handler gets an error and does nothing.
  socket.async_connect({asio::ip::make_address(silentAddress), 80}, [&](const boost::system::error_code& error) {
    if (error != asio::error::operation_aborted) {
      elapsed = MsSince(start);  // the address answered or was refused: not silent
      timer.cancel();
    }
  });
  timer.async_wait([&](const boost::system::error_code& error) {
    if (!error) {
      elapsed = MsSince(start);
      socket.close();
    }
  });
  io.run();
  return elapsed;
}

// ------------------------------------------------------------------------------------------------------
// Figures through the client

struct PairedBridge {
  simbridge::Bridge bridge;
  fs::path file;
  std::string savedFile;  // the bridge file as the client saved it after pairing
};

// Creates a bridge and has a real client pair with it, then keeps the bytes which that client
// saved. Later measurements write these bytes back to start from a paired state without pressing
// the link button again.
std::optional<PairedBridge> Pair(simbridge::Farm& farm, const fs::path& folder) {
  PairedBridge paired{farm.CreateBridge({{"lights", SixtyFourLights()}}), folder / "paired" / "bridge.json", {}};
  WriteFile(paired.file, FirstFile(paired.bridge));
  paired.bridge.PressLinkButton(30s);
  {
    auto client = MakeClient(paired.file);
    // The result is read right after this call, so the call is relied on to return only when the
    // attempt is over; the start-up measurement uses the Async variant and watches the bridge
    // instead.
    client->ConnectBridgeBackground();
    const bool streaming = client->GetConnectResult() == huestream::ConnectResult::Streaming;
    // Shut down before the result is judged, so that a client that failed to stream is shut down
    // as well.
    client->ShutDown();
    if (!streaming) return std::nullopt;
  }
  paired.bridge.ReleaseLinkButton();
  paired.savedFile = ReadFile(paired.file);
  // An empty file, or one still equal to the first file, holds no pairing. Starting from it would
  // measure something other than a paired start.
  if (paired.savedFile.empty() || paired.savedFile == FirstFile(paired.bridge)) return std::nullopt;
  return paired;
}

// What the bridge saw of one start, in milliseconds after it began: each request and the handshake.
// The farm stamps requests on its own clock; a frame carries both clocks, which gives the offset.
void LogStartTimeline(simbridge::Farm& farm, const simbridge::Bridge& bridge, uint64_t firstRequest,
                      uint64_t firstFrame, int64_t startUs) {
  const simbridge::Json frames =
      farm.Expect({{"cmd", "frames"}, {"id", bridge.id()}, {"since", firstFrame}, {"max", 1}, {"lights", false}});
  // Without a frame there is no way to relate the two clocks, so nothing is logged.
  if (frames["frames"].empty()) return;
  const simbridge::Json& frame = frames["frames"][0];
  // Example: a frame stamped 5000000 us steady and 1200 ms farm time gives an offset of 3800 ms.
  // For a start at 4900000 us, a request at farm time 1150 ms is then shown as 1150 + 3800 - 4900
  // = +50.
  const double offsetMs = frame.value("monotonic_us", int64_t{0}) / 1000.0 - frame.value("time_ms", int64_t{0});
  auto since = [&](int64_t farmMs) { return Fixed(farmMs + offsetMs - startUs / 1000.0, 0); };
  std::string line = "start timeline (ms):";
  const simbridge::Json requests = farm.Expect({{"cmd", "requests"}, {"id", bridge.id()}, {"since", firstRequest}});
  for (const simbridge::Json& request : requests["requests"]) {
    std::string path = request.value("path", std::string());
    const std::string user = request.value("user", std::string());
    // The user name is part of the request path; it is replaced so that the progress output does
    // not show it.
    if (!user.empty() && path.find(user) != std::string::npos) path.replace(path.find(user), user.size(), "<user>");
    line += " +" + since(request.value("time_ms", int64_t{0})) + " " + request.value("scheme", std::string()) + " " +
            request.value("method", std::string()) + " " + path + ";";
  }
  const simbridge::Json status = farm.Expect({{"cmd", "stream_status"}, {"id", bridge.id()}});
  if (!status["sessions"].empty()) {
    // Earlier starts left sessions at the same bridge, so the last one in the list is taken as
    // this start's.
    line += " +" + since(status["sessions"].back().value("started_ms", int64_t{0})) + " handshake;";
  }
  line += " +" + since(frame.value("time_ms", int64_t{0})) + " first frame";
  Say(line);
}

// What replacing the bridge file costs on this disk, the way the client saves it.
Summary MeasureFileSaveMs(const fs::path& file, const std::string& bytes) {
  // Stops at the first save that fails, so the summary can cover fewer than five saves.
  std::vector<double> times;
  for (int n = 0; n < 5; ++n) {
    const auto start = Clock::now();
    if (!platform::ReplaceFileContent(file, bytes)) break;
    times.push_back(MsSince(start));
  }
  return Summarise(times);
}

// Results of several starts. A start without a frame within the time limit adds no time, so the
// list can be shorter than the number of runs.
struct FirstFrames {
  std::vector<double> timesMs;
  Summary saveMs;              // a bare save of the same bytes beside it
  int startsChangingFile = 0;  // starts after which the file's bytes differed from the paired file
};

// From a paired bridge file to the first frame at the bridge, a client made anew each time.
FirstFrames MeasurePairedFileToFirstFrame(simbridge::Farm& farm, PairedBridge& paired, int runs) {
  FirstFrames result;
  // The probe file lies in the bridge file's folder and holds the same bytes, so it meets the same
  // disk without touching the bridge file itself.
  result.saveMs = MeasureFileSaveMs(paired.file.parent_path() / "save-probe.json", paired.savedFile);
  std::vector<double>& times = result.timesMs;
  for (int n = 0; n < runs; ++n) {
    // A client may rewrite the file while it runs. Putting the paired bytes back makes the starts
    // equal and lets the comparison at the end of the loop see what this start alone changed.
    WriteFile(paired.file, paired.savedFile);
    // Frames of earlier starts are still counted at the bridge. This total is the index of the
    // first frame that belongs to the coming start.
    const uint64_t before = FrameTotal(farm, paired.bridge);
    const uint64_t firstRequest =
        farm.Expect({{"cmd", "requests"}, {"id", paired.bridge.id()}, {"since", uint64_t{1} << 62}})
            .value("next", uint64_t{0});
    // The clock starts after the file is restored and before the client is made, so constructing
    // the client is part of the figure and writing the file is not.
    const int64_t start = NowUs();
    auto client = MakeClient(paired.file);
    client->ConnectBridgeBackgroundAsync();
    // With 250 frames before, this waits for a total of 251. The time itself comes from the
    // bridge's stamp on frame 250, so how late this thread notices the frame does not matter.
    const bool arrived = paired.bridge.WaitForFrames(before + 1, 10s);
    if (arrived) {
      const auto frames = paired.bridge.Frames(before, 1, false);
      if (!frames.empty()) times.push_back(static_cast<double>(frames.front().monotonicUs - start) / 1000.0);
      LogStartTimeline(farm, paired.bridge, firstRequest, before, start);
    }
    client->ShutDown();
    if (ReadFile(paired.file) != paired.savedFile) ++result.startsChangingFile;
  }
  return result;
}

// What one window yields, in milliseconds of the steady clock throughout, so that gaps between
// frames can be set against the monitor passes.
struct StreamWindow {
  std::vector<double> arrivalsMs;       // the stream's frames at the bridge
  std::vector<double> loopArrivalsMs;   // the bare loop's frames at its bridge
  std::vector<double> loopStampsMs;     // the bare loop's own stamps
  std::vector<double> monitorPassesMs;  // when the bridge answered each monitor pass (steady clock)
};

// The range excludes `last`, so totals read before and after a window can be passed as they are.
std::vector<double> ArrivalsMs(simbridge::Bridge& bridge, uint64_t first, uint64_t last) {
  std::vector<double> arrivals;
  for (const auto& frame : FramesBetween(bridge, first, last, false)) {
    arrivals.push_back(static_cast<double>(frame.monotonicUs) / 1000.0);
  }
  return arrivals;
}

// Streams for a window that holds several monitor passes, with the bare loop writing to a bridge of its
// own beside it, so that both reach the same simulated bridge's receiver.
std::optional<StreamWindow> MeasureStreamWindow(simbridge::Farm& farm, huestream::HueStream& client,
                                                simbridge::Bridge& bridge, BareStream& loop, double seconds) {
  simbridge::Bridge& loopBridge = loop.bridge;
  const std::string user = client.GetActiveBridge()->GetUser();
  // Drops the requests of the connection phase, so that the monitor passes found later belong to
  // this window.
  bridge.ClearRequests();
  // The totals on either side of the loop mark the window for both bridges; the frames themselves
  // are fetched afterwards, so reading them does not lengthen it.
  const uint64_t first = FrameTotal(farm, bridge);
  const uint64_t loopFirst = FrameTotal(farm, loopBridge);
  StreamWindow window;
  // The loop runs in this thread and thereby sets the length of the window, while the client
  // streams beside it on its own.
  window.loopStampsMs = BareLoopStamps(*loop.client, seconds);
  const uint64_t last = FrameTotal(farm, bridge);
  const uint64_t loopLast = FrameTotal(farm, loopBridge);
  window.arrivalsMs = ArrivalsMs(bridge, first, last);
  window.loopArrivalsMs = ArrivalsMs(loopBridge, loopFirst, loopLast);
  // The monitor reads the whole bridge: GET /api/<user> (with or without the closing slash). The farm
  // stamps requests on its own clock; a frame carries both clocks, which gives the offset.
  const simbridge::Json frame =
      farm.Expect({{"cmd", "frames"}, {"id", bridge.id()}, {"since", first}, {"max", 1}, {"lights", false}})["frames"];
  // Without a frame the offset is 0. That cannot reach the table, because a window with fewer than
  // two arrivals is refused below.
  const double offsetMs =
      frame.empty() ? 0.0 : frame[0].value("monotonic_us", int64_t{0}) / 1000.0 - frame[0].value("time_ms", int64_t{0});
  const simbridge::Json requests = farm.Expect({{"cmd", "requests"}, {"id", bridge.id()}})["requests"];
  for (const simbridge::Json& request : requests) {
    const std::string path = request.value("path", std::string());
    if (request.value("method", std::string()) == "GET" && (path == "/api/" + user || path == "/api/" + user + "/")) {
      window.monitorPassesMs.push_back(request.value("time_ms", int64_t{0}) + offsetMs);
    }
  }
  // One gap, and so a rate, needs at least two arrivals on both sides.
  if (window.arrivalsMs.size() < 2 || window.loopArrivalsMs.size() < 2) return std::nullopt;
  return window;
}

// The cost of frames next to its floor, plus memory readings around a long untimed run. A resident
// value of -1 means that it was not read.
struct FrameCost {
  Summary costUs;
  Summary bareUs;                    // the bare write of a 592-byte frame message, timed in the same blocks
  double allocationsPerFrame = 0.0;  // the whole process's, while the timed frames ran
  long residentBeforeKib = -1;
  long residentAfterKib = -1;
  long untimedFrames = 0;
};

// Mix, build and send of one frame, as the application asks for one while streaming, and beside it the
// bare write: blocks of 1000 of each in turn, so that both meet the same machine; the first block of
// each is a warm-up. Then `untimed` more frames with the resident set read before and after them.
std::optional<FrameCost> MeasureFrameCost(huestream::HueStream& client, BareDtlsClient& bare, int blocks,
                                          long untimed) {
  constexpr int kBlock = 1000;
  const std::vector<uint8_t> message = MakeFrameMessage(kLights, 0);
  // The table calls the floor a write of 592 bytes, so a message of another size ends the
  // measurement.
  if (message.size() != kFrameBytes) return std::nullopt;
  FrameCost result;
  std::vector<double> costs;
  std::vector<double> bareCosts;
  // Room is reserved up front because push_back runs while allocations are counted; a growing
  // vector would show up as allocations of the client.
  costs.reserve(static_cast<size_t>(blocks * kBlock));
  bareCosts.reserve(static_cast<size_t>(blocks * kBlock));
  uint64_t allocations = 0;
  // Block 0 is the warm-up, hence `<=`: 20 blocks mean 21 rounds, of which 20 * 1000 frames are
  // kept. At least one block is needed, or there is no timed frame to average over.
  for (int block = 0; block <= blocks; ++block) {
    for (int n = 0; n < kBlock; ++n) {
      const auto start = Clock::now();
      const int written = bare.Write(message);
      const auto end = Clock::now();
      // Catches a negative error code as well as a partial write; neither is a valid floor.
      if (written != static_cast<int>(message.size())) return std::nullopt;
      if (block > 0) bareCosts.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // The counter is not reset. The difference across the block is used, and added up only for
    // blocks after the warm-up.
    const uint64_t allocationsBefore = allocation_counter::allocations;
    // Counting is on just around the client's frames, so the bare writes do not add to it. Other
    // threads of the process do, while it is on.
    allocation_counter::counting = true;
    for (int n = 0; n < kBlock; ++n) {
      const auto start = Clock::now();
      client.RenderSingleFrame();
      const auto end = Clock::now();
      if (block > 0) costs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    allocation_counter::counting = false;
    if (block > 0) allocations += allocation_counter::allocations - allocationsBefore;
  }
  result.allocationsPerFrame = static_cast<double>(allocations) / static_cast<double>(costs.size());
  result.costUs = Summarise(costs);
  result.bareUs = Summarise(bareCosts);
  // Read after the timed blocks, so that memory taken during warm-up is already in the first value
  // and the difference shows growth over the untimed frames alone.
  result.residentBeforeKib = ResidentKib();
  for (long n = 0; n < untimed; ++n) client.RenderSingleFrame();
  result.residentAfterKib = ResidentKib();
  result.untimedFrames = untimed;
  return result;
}

// The bare write alone, when no client streams beside it.
std::optional<Summary> MeasureBareWrite(BareDtlsClient& bare, int writes) {
  // Used for the floor when the side-by-side measurement gave none. The first 1000 writes are made
  // but not kept, like the warm-up block there.
  const std::vector<uint8_t> message = MakeFrameMessage(kLights, 0);
  std::vector<double> costs;
  for (int n = 0; n < writes + 1000; ++n) {
    const auto start = Clock::now();
    const int written = bare.Write(message);
    const auto end = Clock::now();
    if (written != static_cast<int>(message.size())) return std::nullopt;
    if (n >= 1000) costs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  return Summarise(costs);
}

// How many gaps exceed `limitMs`, and how many of those end within `nearMs` of a monitor pass.
std::string LongGapsNearPasses(const std::vector<double>& arrivalsMs, const std::vector<double>& passesMs,
                               double limitMs, double nearMs) {
  int longGaps = 0;
  int nearPass = 0;
  for (size_t i = 1; i < arrivalsMs.size(); ++i) {
    // A gap of exactly the limit is not counted as long.
    if (arrivalsMs[i] - arrivalsMs[i - 1] <= limitMs) continue;
    ++longGaps;
    // Near means that the gap's span overlaps the time from nearMs before the pass to nearMs after
    // it. With a pass at 1000 and nearMs at 100, the gap from 850 to 950 counts, and so does 1050
    // to 1090, but 1120 to 1160 does not.
    const bool near = std::any_of(passesMs.begin(), passesMs.end(), [&](double pass) {
      return arrivalsMs[i] >= pass - nearMs && arrivalsMs[i - 1] <= pass + nearMs;
    });
    if (near) ++nearPass;
  }
  return std::to_string(longGaps) + " gaps above " + Fixed(limitMs, 0) + " ms, " + std::to_string(nearPass) +
         " of them within " + Fixed(nearMs, 0) + " ms of a monitor pass";
}

double FramesPerSecond(const std::vector<double>& stampsMs) {
  if (stampsMs.size() < 2) return 0.0;
  // N stamps enclose N - 1 periods: stamps at 0, 20 and 40 ms give 2 * 1000 / 40 = 50 frames per
  // second, where counting the stamps would give 75.
  return static_cast<double>(stampsMs.size() - 1) * 1000.0 / (stampsMs.back() - stampsMs.front());
}

// ------------------------------------------------------------------------------------------------------
// Discovery

std::optional<double> MeasureIpScanMs() {
  discovery::BridgeDiscovery search;
  // The scan reports through a callback; the promise hands its end to this thread, which waits at
  // most 60 s. The number of bridges found is not used, only the time.
  std::promise<size_t> found;
  auto result = found.get_future();
  const auto start = Clock::now();
  search.search(discovery::IBridgeDiscovery::IPSCAN,
                [&found](discovery::BridgeDiscoveryResultList results, discovery::IBridgeDiscovery::ReturnCode) {
                  found.set_value(results.size());
                });
  if (result.wait_for(60s) != std::future_status::ready) return std::nullopt;
  return MsSince(start);
}

// ------------------------------------------------------------------------------------------------------
// Reading a bridge's configuration

using crafted::CraftedConfiguration;
using crafted::kConfigGroups;
using crafted::kConfigLights;
using crafted::kConfigScenes;

// The sizes and counts go into the table's note, so a reader can see that the groups and scenes
// really were read. The counts are those of the last run.
struct ConfigurationRead {
  size_t bytes = 0;
  size_t lightsRead = 0;
  size_t scenesRead = 0;
  Summary parseMs;
  Summary readMs;
};

// Parsing the crafted configuration, and reading it (parsing it and reading its groups), a few times.
std::optional<ConfigurationRead> MeasureConfigurationRead(int runs) {
  // Built once, outside the timed part.
  const std::string text = CraftedConfiguration();
  ConfigurationRead measured;
  measured.bytes = text.size();
  std::vector<double> parses;
  std::vector<double> reads;
  for (int run = 0; run < runs; ++run) {
    // Reading is what a retrieval does with the reply: parse it, then read the groups.
    const auto start = Clock::now();
    const huestream::JsonNode root = huestream::json::Parse(text);
    // The clock is not restarted between the two stamps, so a read time contains its parse time. A
    // read limit of three times the parse therefore leaves the groups about twice the parse.
    parses.push_back(MsSince(start));
    if (!root.is_object()) return std::nullopt;
    // A new bridge object per run, so that one run's groups cannot mix with the next one's.
    huestream::Bridge bridge(std::make_shared<huestream::BridgeSettings>());
    huestream::ConfigGroupReader::ReadGroups(root, &bridge);
    reads.push_back(MsSince(start));
    // Set back in each run, otherwise three runs would report three times the lights and scenes.
    measured.lightsRead = 0;
    measured.scenesRead = 0;
    for (const auto& group : *bridge.GetGroups()) {
      measured.lightsRead += group->GetLights()->size();
      measured.scenesRead += group->GetScenes()->size();
    }
  }
  measured.parseMs = Summarise(parses);
  measured.readMs = Summarise(reads);
  return measured;
}

// ------------------------------------------------------------------------------------------------------

bool ParseArguments(int argc, char** argv, Arguments& arguments) {
  // Arguments come in pairs of name and value. The loop leaves out a last name without a value,
  // and the parity check below refuses it: argc counts the program itself, so complete pairs make
  // it odd. An unknown name is refused at once.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--host") {
      arguments.host = value;
    } else if (name == "--library") {
      arguments.library = value;
    } else if (name == "--report") {
      arguments.report = value;
    } else if (name == "--window") {
      arguments.windowSeconds = std::atof(value.c_str());
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !arguments.host.empty() && !arguments.library.empty();
}

// The latency of each host colour: from the call to the first frame at the bridge that carries it.
std::vector<double> ColourLatenciesMs(const HostReport& report, const std::vector<simbridge::ReceivedFrame>& frames,
                                      int* missing) {
  std::vector<double> latencies;
  // Colours are in the order asked and frames in the order of arrival, so the search for a colour
  // begins at the frame where the previous one was found. A colour that is not found leaves this
  // position as it is.
  size_t next = 0;
  for (const HostReport::Colour& colour : report.colours) {
    // The host gives 8 bits and the frame carries 16: red 200 is expected as 200 * 257 = 51400.
    // One less is accepted too; neighbouring reds lie 257 apart, so this cannot confuse two
    // colours.
    const int expected = colour.red * 257;
    bool seen = false;
    for (size_t f = next; f < frames.size(); ++f) {
      const auto& frame = frames[f];
      // A frame that arrived before the call cannot be its result, even if its red matches.
      if (frame.monotonicUs < colour.askedUs || frame.lights.empty()) continue;
      // A static colour is the same on the whole group, so the first light is enough.
      const int red = frame.lights.front().red;
      if (red == expected || red == expected - 1) {
        latencies.push_back(static_cast<double>(frame.monotonicUs - colour.askedUs) / 1000.0);
        next = f;
        seen = true;
        break;
      }
    }
    if (!seen) {
      ++*missing;
      Say("colour " + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
          std::to_string(colour.blue) + " asked at " + std::to_string(colour.askedUs) + " us never reached the bridge");
    }
  }
  return latencies;
}

// Takes the measurements first and fills the table afterwards, because several rows share a floor.
// A measurement that fails leaves its optional or list empty and its row says why, so one failure
// does not stop the others. The result is the exit code.
int Run(const Arguments& arguments) {
  auto farm = simbridge::Farm::FromEnvironment();
  // The time stamp in the name keeps runs apart.
  const fs::path folder = fs::temp_directory_path() / ("kvhue-bench-" + std::to_string(NowUs()));
  fs::create_directories(folder);
  FigureTable table;

  Say("floor: the stream's 500 ms wait");
  const double streamWaitMs = MeasureStreamWaitMs();

  Say("pairing a client with a bridge of 64 lights");
  std::optional<PairedBridge> paired = Pair(*farm, folder);
  FirstFrames firstFrames;
  // Refers to the member of firstFrames, so it shows the new times after firstFrames is assigned
  // below.
  const std::vector<double>& firstFrameMs = firstFrames.timesMs;
  std::optional<StreamWindow> window;
  std::optional<FrameCost> frameCost;
  std::optional<Summary> bareWrite;
  std::optional<BareStream> bare;  // opened just before it is used: the bridge ends a silent session
  if (paired) {
    Say("paired file to first frame");
    firstFrames = MeasurePairedFileToFirstFrame(*farm, *paired, 5);

    // The last measured start may have changed the file, so the paired bytes are put back before
    // this client reads it.
    WriteFile(paired->file, paired->savedFile);
    auto client = MakeClient(paired->file);
    client->ConnectBridgeBackground();
    // The bare stream is opened only when the client streams, since the measurements in this
    // branch need both.
    if (client->GetConnectResult() == huestream::ConnectResult::Streaming) bare = OpenBareStream(*farm);
    if (bare) {
      ColourEveryLight(*client);
      // Leaves the change to the new colours outside the window that follows.
      std::this_thread::sleep_for(500ms);
      Say("streaming window of " + Fixed(arguments.windowSeconds, 0) + " s beside the bare 20 ms loop");
      window = MeasureStreamWindow(*farm, *client, paired->bridge, *bare, arguments.windowSeconds);
      Say("cost of single frames beside bare DTLS writes of 592 bytes, then a million more frames");
      frameCost = MeasureFrameCost(*client, *bare->client, 20, 1000000);
      // This floor is preferred because its writes were interleaved with the client's frames and
      // met the same load.
      if (frameCost) bareWrite = frameCost->bareUs;
    }
    client->ShutDown();
  }
  if (!bareWrite) {
    Say("floor: bare DTLS writes of 592 bytes");
    // A session that is still open from above is used again; a new one is made only if there is
    // none.
    if (!bare) bare = OpenBareStream(*farm);
  }
  if (bare && !bareWrite) {
    bareWrite = MeasureBareWrite(*bare->client, 20000);
  }
  // The bare stream has served its purpose, and its bridge is gone before the host is measured.
  if (bare) bare->bridge.Delete();

  Say("the host: static colours, custom frames, a million frames, releasing controls");
  // The host gets a new, unpaired bridge, so frame indexes there start afresh and the library has
  // to pair by itself while the link button counts as pressed.
  simbridge::Bridge hostBridge = farm->CreateBridge({{"lights", SixtyFourLights()}});
  const fs::path commonData = folder / "common";
  WriteFile(commonData / "Kovan" / "Hue" / "KvBridge.json", FirstFile(hostBridge));
  hostBridge.PressLinkButton(120s);
  // The host repeats its red values after 250 colours. With 200 asked for, each red occurs once,
  // which the matching of frames to colours depends on.
  const HostReport host = RunHost(arguments.host,
                                  {"--library", arguments.library, "--colours", "200", "--timed-frames", "20000",
                                   "--frames", "1000000", "--releases", "3"},
                                  commonData.string());
  std::vector<double> colourMs;
  int coloursMissing = 0;
  if (!host.colours.empty()) {
    // Reading starts at the bridge's first frame and ends one second after the last colour was
    // asked for, so the long run of custom frames that follows is not fetched with all its lights.
    const std::vector<simbridge::ReceivedFrame> frames =
        FramesUntil(hostBridge, 0, host.colours.back().askedUs + 1000000, true);
    colourMs = ColourLatenciesMs(host, frames, &coloursMissing);
  }

  std::optional<double> connectTimeoutMs;
  std::optional<double> scanMs;
  const char* self = std::getenv("KV_NET_SELF");
  // The silent address and the scan are tried only when the network's launcher has named this
  // machine's address; otherwise the row is marked as not measured.
  if (self != nullptr && *self != '\0') {
    const std::string address = self;
    // Swaps the part after the last dot for 200. The floor is a full time-out only as long as no
    // host has that address; an answer would end the attempt early and shorten it.
    const std::string silent = address.substr(0, address.rfind('.')) + ".200";
    Say("floor: a 2 s connection time-out to " + silent);
    connectTimeoutMs = MeasureConnectTimeoutMs(silent);
    Say("IP scan of the private link's subnet");
    scanMs = MeasureIpScanMs();
  }

  Say("reading a crafted configuration of 16 MiB beside parsing it");
  const std::optional<ConfigurationRead> configuration = MeasureConfigurationRead(3);

  // ---------------------------------------------------------------------------------------- the table
  const std::string hostNote = host.failure.empty() ? std::string() : "the host failed at: " + host.failure;
  // In the ratio rows the floor comes first, then the measured value, the allowed factor and a
  // flag. The flag is false where the value may be at most factor times the floor: a bare write of
  // 10 us allows a frame 20 us.
  if (bareWrite && frameCost) {
    table.AddRatio("cost of one frame: mix, build, send", bareWrite->median, frameCost->costUs.median, 2.0, false, "us",
                   "bare DTLS write, median",
                   "median of " + std::to_string(frameCost->costUs.count) + " frames; p99 " +
                       Fixed(frameCost->costUs.p99, 2) + " us (floor p99 " + Fixed(bareWrite->p99, 2) + " us); " +
                       Fixed(frameCost->allocationsPerFrame, 2) + " allocations per frame in the whole process");
  } else {
    table.AddNotMeasured("cost of one frame: mix, build, send", "bare DTLS write", "<= 2 x floor",
                         bareWrite ? "the client did not reach streaming" : "the bare DTLS client failed");
  }
  // Only a median of zero or more counts as measured; otherwise the row carries the step at which
  // the host failed, if it named one.
  if (bareWrite && host.customFrameMedianUs >= 0.0) {
    table.AddRatio("one Lighting_CustomFrame call while streaming", bareWrite->median, host.customFrameMedianUs, 2.0,
                   false, "us", "bare DTLS write, median",
                   "median of 20000 calls; p99 " + Fixed(host.customFrameP99Us, 2) + " us");
  } else {
    table.AddNotMeasured("one Lighting_CustomFrame call while streaming", "bare DTLS write", "<= 2 x floor",
                         hostNote.empty() ? "no measurement" : hostNote);
  }
  // The mean gap of the bare loop as it arrived at its bridge, which includes this machine's timer
  // behaviour. It is the floor for both the colour latency and the release time.
  const double framePeriodMs = window ? Summarise(Gaps(window->loopArrivalsMs)).mean : kPeriodMs;
  if (window) {
    const std::string passes = std::to_string(window->monitorPassesMs.size()) + " monitor passes in the " +
                               Fixed(arguments.windowSeconds, 0) + " s window";
    const std::string loopOwn = "the loop on its own clock: " + Fixed(FramesPerSecond(window->loopStampsMs), 2) +
                                " frames/s, p99 " + Fixed(Percentile(Gaps(window->loopStampsMs), 0.99), 2) + " ms";
    // The one row where more is better, hence the flag true: if the loop reaches 50 frames per
    // second, the stream has to reach 49.5.
    table.AddRatio("frames per second at the bridge", FramesPerSecond(window->loopArrivalsMs),
                   FramesPerSecond(window->arrivalsMs), 0.99, true, "frames/s", "bare 20 ms loop",
                   std::to_string(window->arrivalsMs.size()) + " frames; " + passes + "; " + loopOwn);
    // Both percentiles are taken from arrivals at the simulated bridge, so delays in the receiver
    // weigh on the stream and on its floor. A loop value of 21 ms allows 23.1 ms.
    table.AddRatio("99th-percentile gap between frames, monitor passes included",
                   Percentile(Gaps(window->loopArrivalsMs), 0.99), Percentile(Gaps(window->arrivalsMs), 0.99), 1.1,
                   false, "ms", "bare loop's",
                   passes + "; largest gap " + Fixed(Summarise(Gaps(window->arrivalsMs)).max, 2) + " ms (loop " +
                       Fixed(Summarise(Gaps(window->loopArrivalsMs)).max, 2) +
                       " ms); stream: " + LongGapsNearPasses(window->arrivalsMs, window->monitorPassesMs, 22.0, 100.0) +
                       "; loop: " + LongGapsNearPasses(window->loopArrivalsMs, window->monitorPassesMs, 22.0, 100.0));
  } else {
    for (const char* figure :
         {"frames per second at the bridge", "99th-percentile gap between frames, monitor passes included"}) {
      table.AddNotMeasured(figure, "bare 20 ms loop", "-", "the client did not reach streaming");
    }
  }
  // Colours that were never seen have no latency and are not part of the percentile; the note
  // gives their number.
  if (!colourMs.empty()) {
    table.AddRatio("host call to colour at the bridge, 99th percentile", framePeriodMs, Percentile(colourMs, 0.99), 1.1,
                   false, "ms", "one frame period",
                   std::to_string(colourMs.size()) + " static colours; median " + Fixed(Percentile(colourMs, 0.5), 2) +
                       " ms; " + std::to_string(coloursMissing) + " never seen");
  } else {
    table.AddNotMeasured("host call to colour at the bridge, 99th percentile", "one frame period", "<= 1.1 x floor",
                         hostNote.empty() ? "no colour reached the bridge" : hostNote);
  }
  // The stream waits before it connects, so a start cannot be faster than that wait. At 500 ms the
  // factor leaves 100 ms for the rest of the start, including any saving of the file, whose bare
  // cost stands in the note for comparison.
  if (!firstFrameMs.empty()) {
    table.AddRatio("paired file to first frame", streamWaitMs, Summarise(firstFrameMs).median, 1.2, false, "ms",
                   "the stream's wait",
                   "median of " + std::to_string(firstFrameMs.size()) + " starts; slowest " +
                       Fixed(Summarise(firstFrameMs).max, 1) + " ms; a bare save of the bridge file on this disk " +
                       "(write, flush, rename, flush folder): median " + Fixed(firstFrames.saveMs.median, 1) +
                       " ms, slowest " + Fixed(firstFrames.saveMs.max, 1) + " ms; " +
                       std::to_string(firstFrames.startsChangingFile) + " of the starts changed the file's bytes");
  } else {
    table.AddNotMeasured("paired file to first frame", "the stream's 500 ms wait", "<= 1.2 x floor",
                         "pairing or streaming failed");
  }
  // Five periods of 20 ms allow a release of 100 ms.
  if (!host.releaseMs.empty()) {
    table.AddRatio("releasing a streaming control", framePeriodMs, Summarise(host.releaseMs).median, 5.0, false, "ms",
                   "one frame period",
                   "median of " + std::to_string(host.releaseMs.size()) + "; slowest " +
                       Fixed(Summarise(host.releaseMs).max, 1) + " ms");
  } else {
    table.AddNotMeasured("releasing a streaming control", "one frame period", "<= 5 x floor",
                         hostNote.empty() ? "no measurement" : hostNote);
  }
  // A time of -1 means that the bare attempt ended without a result, and it must not become a
  // floor.
  if (connectTimeoutMs && scanMs && *connectTimeoutMs > 0.0) {
    table.AddRatio("IP scan of a silent subnet", *connectTimeoutMs, *scanMs, 1.25, false, "ms",
                   "2 s connection time-out");
  } else {
    table.AddNotMeasured("IP scan of a silent subnet", "2 s connection time-out", "<= 1.25 x floor",
                         self == nullptr ? "not inside the private network (no KV_NET_SELF)"
                                         : "the scan or the bare connection did not finish");
  }
  // This row is put together by hand, because its limits are fixed sizes and not multiples of a
  // floor.
  if (host.rssPeakKib > 0 && host.rssBeforeKib > 0) {
    FigureRow row;
    row.figure = "memory of host plus library";
    row.floor = "-";
    const long growth = host.rssAfterKib - host.rssBeforeKib;
    // If the client's frame cost was not measured, its growth counts as 0 and the verdict rests on
    // the host alone.
    const long singleGrowth = frameCost ? frameCost->residentAfterKib - frameCost->residentBeforeKib : 0;
    row.measured = "peak " + Fixed(host.rssPeakKib / 1024.0, 1) + " MiB; " + (growth >= 0 ? "+" : "") +
                   std::to_string(growth) + " KiB over " + std::to_string(host.framesDriven) + " custom frames";
    row.target = "<= 24 MiB, growth <= " + std::to_string(kFlatToleranceKib) + " KiB";
    // Passing takes all three: a peak of at most 24576 KiB and at most 512 KiB of growth in the
    // host and in the benchmark's own client. A resident set that shrank gives a negative growth
    // and passes.
    row.verdict = host.rssPeakKib <= kMemoryCapKib && growth <= kFlatToleranceKib && singleGrowth <= kFlatToleranceKib
                      ? FigureRow::Verdict::Pass
                      : FigureRow::Verdict::Miss;
    row.note = "host process: resident " + Fixed(host.rssStartKib / 1024.0, 1) + " MiB before loading, " +
               Fixed(host.rssBeforeKib / 1024.0, 1) + " MiB streaming, " + Fixed(host.rssAfterKib / 1024.0, 1) +
               " MiB after the frames";
    if (frameCost) {
      row.note += "; the benchmark's own client: " + std::string(singleGrowth >= 0 ? "+" : "") +
                  std::to_string(singleGrowth) + " KiB over " + std::to_string(frameCost->untimedFrames) +
                  " single frames (mix, build, send)";
    }
    table.Add(row);
  } else {
    table.AddNotMeasured("memory of host plus library", "-", "<= 24 MiB, flat",
                         hostNote.empty() ? "no measurement" : hostNote);
  }

  // Both medians come from the same runs, so the parse that serves as the floor is also contained
  // in the read it is compared with.
  if (configuration) {
    table.AddRatio("reading a 16 MiB configuration: parse and groups", configuration->parseMs.median,
                   configuration->readMs.median, 3.0, false, "ms", "parsing the same text, median",
                   "median of 3; " + std::to_string(configuration->bytes) + " bytes, " + std::to_string(kConfigGroups) +
                       " groups (one of " + std::to_string(kConfigLights) + " members), " +
                       std::to_string(kConfigScenes) + " scenes; read " + std::to_string(configuration->lightsRead) +
                       " group lights and " + std::to_string(configuration->scenesRead) + " scenes; slowest read " +
                       Fixed(configuration->readMs.max, 1) + " ms");
  } else {
    table.AddNotMeasured("reading a 16 MiB configuration: parse and groups", "parsing the same text", "<= 3 x floor",
                         "the crafted configuration did not parse");
  }

  const std::string text = table.Render();
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  if (!arguments.report.empty()) WriteFile(arguments.report, text);
  std::error_code ignored;
  // The error code version does not throw for file system errors, so a folder that cannot be
  // removed leaves the verdict as it is.
  fs::remove_all(folder, ignored);
  return table.AnyMiss() ? 1 : 0;
}

}  // namespace
}  // namespace bench

// Exit codes: 0 when no figure misses its target, 1 when one does, 2 for wrong arguments and 3
// when the run could not take place or ended with an exception.
int main(int argc, char** argv) {
  // The library's own lines share the standard output: whole lines keep them apart from the progress.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A client without a reachable bridge searches the network: only inside the private network.
  const char* privateNet = std::getenv("KV_PRIVATE_NET");
  // Anything but exactly "1" is refused, and this comes before the arguments are read, so nothing
  // reaches the network outside the private one.
  if (privateNet == nullptr || std::string(privateNet) != "1") {
    std::fprintf(stderr, "kvhue-bench: run it through scripts/bench (inside the private network)\n");
    return 3;
  }
  bench::Arguments arguments;
  if (!bench::ParseArguments(argc, argv, arguments)) {
    std::fprintf(stderr, "usage: kvhue-bench --host PATH --library PATH [--report FILE] [--window SECONDS]\n");
    return 2;
  }
  // Exceptions from the measurements end here with code 3, which keeps a broken run apart from a
  // missed target.
  try {
    return bench::Run(arguments);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kvhue-bench: %s\n", error.what());
    return 3;
  }
}
