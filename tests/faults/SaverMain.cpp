// The host that KilledSaveTest kills: it loads the library beside it and enumerates again and again, so
// that the library connects, saves the bridge file and streams in every round, until it is killed.
//
//   kvhue-faults-saver
//
// Exit code 1 when the library cannot be loaded; otherwise it runs until it is killed.

#include <cstdio>
#include <filesystem>
#include <string>

#include "include/KvDevice.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::filesystem::path folder = std::filesystem::path(platform::OwnModulePath()).parent_path();
  const std::filesystem::path path =
      std::filesystem::exists(folder / "KvHue0301.dll") ? folder / "KvHue0301.dll" : folder / "libKvHue0301.so";
  std::string error;
  platform::DynamicLibrary library = platform::DynamicLibrary::Load(path, &error);
  const auto create = library.SymbolAs<CreateKvDeviceEnumFunction>("CreateKvDeviceEnum_0301");
  if (create == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.string().c_str(), error.c_str());
    return 1;
  }
  for (unsigned round = 0;; ++round) {
    IKvDeviceEnum* enumerator = nullptr;
    if (create(&enumerator) != S_OK || enumerator == nullptr) return 1;
    DeviceInfoRecord info{};
    const KvResult result = enumerator->GetDeviceInfo(0, &info);
    std::printf("round %u: 0x%08X\n", round, static_cast<unsigned>(result));
    enumerator->Destroy(1);
  }
}
