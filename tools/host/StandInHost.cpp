// A stand-in for the lighting host: it knows the library only through loading it and its one export, and
// drives the device as a host would: enumerate (the library connects to the bridge, pairing through its
// link button when it has no user yet), open, read the serial number and the regions, set a static colour
// and hold it, then play 8 by 8 frames for a while, release everything and unload the library.
//
//   kvhue-host [--library PATH] [--color R,G,B] [--seconds N] [--sent FILE]
//
// --sent writes every frame it hands the library to FILE, one line each: "R,G,B R,G,B ..." for the 64 cells.
// Exit code 0 when every step succeeded, 1 otherwise, 2 for a bad command line.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "include/KvDevice.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "tools/host/HostPtr.h"

namespace {

constexpr int kCells = 64;  // 8 by 8
constexpr auto kFramePeriod = std::chrono::milliseconds(20);
constexpr auto kStaticHold = std::chrono::seconds(1);  // long enough for the bridge to show the static colour

struct Options {
  std::filesystem::path library;
  KvU8 color[3] = {255, 96, 0};
  int seconds = 3;
  std::filesystem::path sent;  // empty: not written
};

// The library beside this program, by the platform's naming.
std::filesystem::path DefaultLibrary() {
  const std::filesystem::path folder = std::filesystem::path(platform::OwnModulePath()).parent_path();
  if (std::filesystem::exists(folder / "KvHue0301.dll")) return folder / "KvHue0301.dll";
  return folder / "libKvHue0301.so";
}

bool ParseColor(const char* text, KvU8 (&color)[3]) {
  unsigned r = 0, g = 0, b = 0;
  if (std::sscanf(text, "%u,%u,%u", &r, &g, &b) != 3 || r > 255 || g > 255 || b > 255) return false;
  color[0] = static_cast<KvU8>(r);
  color[1] = static_cast<KvU8>(g);
  color[2] = static_cast<KvU8>(b);
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  options.library = DefaultLibrary();
  if ((argc - 1) % 2 != 0) return false;  // options come in pairs: name, value
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string argument = argv[i];
    const char* value = argv[i + 1];
    if (argument == "--library") {
      options.library = value;
    } else if (argument == "--color") {
      if (!ParseColor(value, options.color)) return false;
    } else if (argument == "--seconds") {
      options.seconds = std::atoi(value);
      if (options.seconds < 1 || options.seconds > 600) return false;
    } else if (argument == "--sent") {
      options.sent = value;
    } else {
      return false;
    }
  }
  return true;
}

using kvhost::HostPtr;

bool Check(const char* step, KvResult result) {
  std::printf("%-28s %s (0x%08X)\n", step, result >= 0 ? "ok" : "FAILED", static_cast<unsigned>(result));
  return result >= 0;
}

// Frame k: a rainbow along the 64 cells that moves on a little with every frame; every cell of a frame has a
// colour of its own, and no two of the first 1536 frames are alike.
void FillFrame(CustomFrameValue& frame, int k) {
  std::memset(frame.cells, 0, sizeof(frame.cells));
  for (int cell = 0; cell < kCells; ++cell) {
    const int hue = (cell * 24 + k * 11) % 1536;  // six ramps of 256 steps
    const auto up = static_cast<KvU8>(hue % 256);
    const auto down = static_cast<KvU8>(255 - hue % 256);
    const KvU8 ramps[6][3] = {{255, up, 0}, {down, 255, 0}, {0, 255, up}, {0, down, 255}, {up, 0, 255}, {255, 0, down}};
    std::memcpy(&frame.cells[cell * 3], ramps[hue / 256], 3);
  }
}

void WriteFrame(std::ofstream& out, const CustomFrameValue& frame) {
  for (int cell = 0; cell < kCells; ++cell) {
    const KvU8* rgb = &frame.cells[cell * 3];
    out << (cell == 0 ? "" : " ") << unsigned{rgb[0]} << ',' << unsigned{rgb[1]} << ',' << unsigned{rgb[2]};
  }
  out << '\n';
}

int Drive(const Options& options, IKvDeviceEnum& enumerator) {
  std::printf("enumerating: the library connects to the bridge (and pairs through its link button)\n");
  DeviceInfoRecord info{};
  if (!Check("enumerate device 0", enumerator.GetDeviceInfo(0, &info))) return 1;
  std::printf("device 0x%08X type %u serial 0x%016llX\n", info.deviceId, info.deviceType, info.serialNumber);

  DeviceId id{};
  id.vendorId = KvFeature::VendorId;
  id.productId = KvFeature::ProductId;
  IKvDeviceControl* opened = nullptr;
  if (!Check("open device", enumerator.OpenDevice(&id, &opened))) return 1;
  HostPtr<IKvDeviceControl> control(opened);

  SerialNoValue serial{};
  serial.header.size = sizeof(serial);
  if (!Check("serial number", control->GetFeatureValue(KvFeature::SerialNo, &serial.header))) return 1;
  std::printf("serial number %.64s\n", serial.text);

  FeatureWordValue regions{};
  regions.header.size = sizeof(regions);
  if (!Check("number of regions", control->GetFeatureValue(KvFeature::Lighting_NumRegion, &regions.header))) {
    return 1;
  }
  auto region = std::make_unique<RegionInfoValue>();
  region->header.size = sizeof(RegionInfoValue);
  if (!Check("whole-device region", control->GetFeatureValue(KvFeature::Lighting_RegionInfo, &region->header))) {
    return 1;
  }
  int lights = 0;
  for (KvU32 n = 0; n < regions.value; ++n) {
    region->regionId = KvFeature::FirstLedId + n;
    if (control->GetFeatureValue(KvFeature::Lighting_RegionInfo, &region->header) >= 0 && region->connected) ++lights;
  }
  std::printf("regions %u, lights connected %d\n", regions.value, lights);

  EffectValue effect{};
  effect.header.size = sizeof(effect);
  effect.effect = 6;  // static
  effect.colorCount = 1;
  std::memcpy(effect.colors, options.color, 3);
  std::printf("static colour %u,%u,%u\n", options.color[0], options.color[1], options.color[2]);
  if (!Check("static colour", control->SetFeatureValue(KvFeature::Lighting_Effect, &effect.header))) return 1;
  std::this_thread::sleep_for(kStaticHold);

  std::ofstream sent;
  if (!options.sent.empty()) {
    sent.open(options.sent, std::ios::binary | std::ios::trunc);  // lines end in "\n" alone
    if (!sent) {
      std::fprintf(stderr, "cannot write %s\n", options.sent.string().c_str());
      return 1;
    }
  }
  std::printf("playing frames for %d s\n", options.seconds);
  auto frame = std::make_unique<CustomFrameValue>();
  frame->header.size = sizeof(CustomFrameValue);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  auto next = std::chrono::steady_clock::now();
  int frames = 0;
  while (std::chrono::steady_clock::now() < end) {
    FillFrame(*frame, frames);
    const KvResult result = control->SetFeatureValue(KvFeature::Lighting_CustomFrame, &frame->header);
    if (result < 0) {
      Check("frame", result);
      return 1;
    }
    if (sent.is_open()) WriteFrame(sent, *frame);
    ++frames;
    next += kFramePeriod;
    std::this_thread::sleep_until(next);
  }
  sent.close();
  std::printf("frames sent %d\n", frames);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the stream carry the last frame
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so that each line shows at once, also through a pipe: Windows has no line buffering.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: kvhue-host [--library PATH] [--color R,G,B] [--seconds N] [--sent FILE]\n");
    return 2;
  }
  std::string error;
  platform::DynamicLibrary library = platform::DynamicLibrary::Load(options.library, &error);
  if (!library.IsLoaded()) {
    std::fprintf(stderr, "cannot load %s: %s\n", options.library.string().c_str(), error.c_str());
    return 1;
  }
  const auto create = library.SymbolAs<CreateKvDeviceEnumFunction>("CreateKvDeviceEnum_0301");
  if (create == nullptr) {
    std::fprintf(stderr, "the library has no CreateKvDeviceEnum_0301\n");
    return 1;
  }
  IKvDeviceEnum* created = nullptr;
  if (!Check("create enumerator", create(&created))) return 1;
  int code = 0;
  {
    HostPtr<IKvDeviceEnum> enumerator(created);
    code = Drive(options, *enumerator);
    std::printf("releasing the device and the enumerator\n");
  }  // the control went first; the enumerator last, which switches the group off
  library.Unload();
  std::printf("library unloaded\n");
  return code;
}
