// A host that streams and then ends without releasing anything, as a host may do when it is closed:
//
//   kvhue-hosting-exiting-host return|exit|exit-busy R G B
//
// It loads the library, enumerates and opens the device, sends frames of colour R,G,B for half a second and
// then, holding the library, the enumerator and the control, returns from main ("return") or calls
// std::exit on a thread of its own while the main thread waits ("exit"), or does that while four more
// threads, each on a control of its own, keep reading the firmware version, each read a trace line when
// tracing is on ("exit-busy"). Exit
// code 0 when it got that far; the library must then neither hang nor crash the process on its way out.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/hosting/LibraryHost.h"

namespace {

// Held until the process ends: never released.
hosting::LibraryHost* g_host = nullptr;

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string mode = argc == 5 ? argv[1] : "";
  if (mode != "return" && mode != "exit" && mode != "exit-busy") {
    std::fprintf(stderr, "usage: kvhue-hosting-exiting-host return|exit|exit-busy R G B\n");
    return 2;
  }
  const auto red = static_cast<KvU8>(std::atoi(argv[2]));
  const auto green = static_cast<KvU8>(std::atoi(argv[3]));
  const auto blue = static_cast<KvU8>(std::atoi(argv[4]));

  g_host = new hosting::LibraryHost();
  std::string error;
  if (!g_host->Start(error)) {
    std::fprintf(stderr, "exiting host: %s\n", error.c_str());
    return 10;
  }
  for (int frame = 0; frame < 25; ++frame) {
    if (g_host->SendFrame(red, green, blue) < 0) return 11;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("exiting host: streamed, now ending by %s\n", mode.c_str());
  if (mode == "exit-busy") {
    // Each thread on a control of its own: they meet only in the process-wide trace log.
    static std::atomic<int> reading{0};
    for (int t = 0; t < 4; ++t) {
      IKvDeviceControl* control = g_host->OpenControl().release();  // held until the process ends
      if (control == nullptr) return 13;
      std::thread([control] {
        ++reading;
        for (;;) {
          FeatureWordValue version{};
          version.header.size = sizeof(version);
          (void)control->GetFeatureValue(KvFeature::FirmwareVersion, &version.header);
        }
      }).detach();
    }
    while (reading < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (mode != "return") {
    std::thread([] { std::exit(0); }).detach();
    std::this_thread::sleep_for(std::chrono::seconds(30));  // ended before by the other thread
    return 12;
  }
  return 0;
}
