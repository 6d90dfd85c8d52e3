// The benchmark's host: a process that knows the library only through loading it and its one export, as
// a lighting host does. It measures what goes through a device control and reports one fact per line on
// its standard output, for the benchmark that started it:
//
//   colour T R G B      a static colour R,G,B was asked for at T (steady clock, microseconds)
//   custom_frame_us MEDIAN P99 COUNT
//   rss_kib BEFORE AFTER PEAK FRAMES   resident set around FRAMES custom frames, and its peak
//   release_ms MS       one streaming control destroyed
//   failed STEP         a step failed; the host stops there
//
//   kvhue-bench-host --library PATH [--colours N] [--timed-frames N] [--frames N] [--releases N]
//
// The bridge file comes from the library's usual place ($KVHUE_COMMON_APPDATA on this platform).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/Statistics.h"
#include "include/KvDevice.h"
#include "platform/DynamicLibrary.h"
#include "tests/common/ProcessMemory.h"
#include "tools/host/HostPtr.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string library;
  int colours = 200;
  int timedFrames = 20000;
  int frames = 1000000;
  int releases = 3;
};

using kvhost::HostPtr;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

bool Failed(const char* step) {
  std::printf("failed %s\n", step);
  return false;
}

KvResult SetStaticColour(IKvDeviceControl& control, KvU8 r, KvU8 g, KvU8 b) {
  EffectValue effect{};
  effect.header.size = sizeof(effect);
  effect.effect = 6;  // static
  effect.colorCount = 1;
  effect.colors[0] = r;
  effect.colors[1] = g;
  effect.colors[2] = b;
  return control.SetFeatureValue(KvFeature::Lighting_Effect, &effect.header);
}

// Opens a control and brings it to streaming: the region request connects it and allows frames.
HostPtr<IKvDeviceControl> OpenStreaming(IKvDeviceEnum& enumerator) {
  DeviceId id{};
  id.vendorId = KvFeature::VendorId;
  id.productId = KvFeature::ProductId;
  IKvDeviceControl* opened = nullptr;
  if (enumerator.OpenDevice(&id, &opened) < 0 || opened == nullptr) return nullptr;
  HostPtr<IKvDeviceControl> control(opened);
  auto region = std::make_unique<RegionInfoValue>();
  region->header.size = sizeof(RegionInfoValue);
  if (control->GetFeatureValue(KvFeature::Lighting_RegionInfo, &region->header) < 0) return nullptr;
  if (SetStaticColour(*control, 0, 0, 0) < 0) return nullptr;
  return control;
}

void FillFrame(CustomFrameValue& frame, int k) {
  for (int cell = 0; cell < 64; ++cell) {
    frame.cells[cell * 3] = static_cast<KvU8>(k + cell);
    frame.cells[cell * 3 + 1] = static_cast<KvU8>(k * 3);
    frame.cells[cell * 3 + 2] = static_cast<KvU8>(255 - cell);
  }
}

bool Measure(const Options& options, IKvDeviceEnum& enumerator) {
  DeviceInfoRecord info{};
  if (enumerator.GetDeviceInfo(0, &info) < 0) return Failed("enumerate");
  HostPtr<IKvDeviceControl> control = OpenStreaming(enumerator);
  if (!control) return Failed("open");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream settles

  // Host call to colour: each colour is unique by its red byte; the benchmark finds the first frame
  // that carries it. Random pauses spread the calls over the frame period.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(30000, 50000);
  for (int i = 0; i < options.colours; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    const auto red = static_cast<KvU8>(1 + i % 250);
    const int64_t asked = NowUs();
    if (SetStaticColour(*control, red, 17, 99) < 0) return Failed("colour");
    std::printf("colour %lld %u 17 99\n", static_cast<long long>(asked), red);
  }
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last colour goes out before the frames

  // One custom frame call while streaming.
  auto frame = std::make_unique<CustomFrameValue>();
  frame->header.size = sizeof(CustomFrameValue);
  std::vector<double> costs;
  costs.reserve(static_cast<size_t>(options.timedFrames));
  for (int k = 0; k < options.timedFrames; ++k) {
    FillFrame(*frame, k);
    const auto start = Clock::now();
    const KvResult result = control->SetFeatureValue(KvFeature::Lighting_CustomFrame, &frame->header);
    const auto end = Clock::now();
    if (result < 0) return Failed("custom frame");
    costs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  const bench::Summary cost = bench::Summarise(costs);
  std::printf("custom_frame_us %.4f %.4f %zu\n", cost.median, cost.p99, cost.count);
  std::fflush(stdout);

  // Memory: flat over a million frames driven as fast as the host can.
  const long before = kvtest::ResidentKib();
  for (int k = 0; k < options.frames; ++k) {
    FillFrame(*frame, k);
    if (control->SetFeatureValue(KvFeature::Lighting_CustomFrame, &frame->header) < 0) return Failed("frames");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long after = kvtest::ResidentKib();
  std::printf("rss_kib %ld %ld %ld %d\n", before, after, kvtest::PeakResidentKib(), options.frames);
  std::fflush(stdout);

  // Releasing a streaming control.
  for (int n = 0; n < options.releases; ++n) {
    if (n > 0) {
      control = OpenStreaming(enumerator);
      if (!control) return Failed("open again");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const auto start = Clock::now();
    control.reset();
    const auto end = Clock::now();
    std::printf("release_ms %.3f\n", std::chrono::duration<double, std::milli>(end - start).count());
    std::fflush(stdout);
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--library") {
      options.library = value;
    } else if (name == "--colours") {
      options.colours = std::atoi(value);
    } else if (name == "--timed-frames") {
      options.timedFrames = std::atoi(value);
    } else if (name == "--frames") {
      options.frames = std::atoi(value);
    } else if (name == "--releases") {
      options.releases = std::atoi(value);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options.library.empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the library's lines and the report's stay whole lines
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: kvhue-bench-host --library PATH [--colours N] [--timed-frames N] [--frames N] "
                 "[--releases N]\n");
    return 2;
  }
  std::printf("rss_start_kib %ld\n", kvtest::ResidentKib());
  std::string error;
  platform::DynamicLibrary library = platform::DynamicLibrary::Load(options.library, &error);
  if (!library.IsLoaded()) {
    std::printf("failed load %s\n", error.c_str());
    return 1;
  }
  const auto create = library.SymbolAs<CreateKvDeviceEnumFunction>("CreateKvDeviceEnum_0301");
  IKvDeviceEnum* created = nullptr;
  if (create == nullptr || create(&created) < 0 || created == nullptr) {
    std::printf("failed create\n");
    return 1;
  }
  bool ok = false;
  {
    HostPtr<IKvDeviceEnum> enumerator(created);
    ok = Measure(options, *enumerator);
  }
  library.Unload();
  std::printf("done\n");
  return ok ? 0 : 1;
}
