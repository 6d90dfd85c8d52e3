// Feeds bytes as the content of the bridge file through the real storage: loaded from a file in a
// temporary folder, saved, and loaded again. What was loaded once must survive a save unchanged.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/storage/BridgeFileStorageAccessor.h"
#include "client/storage/HueStreamData.h"
#include "tests/fuzz/QuietLogs.h"

namespace {

// One folder per process, removed at exit.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("kvhue-fuzz-file-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::shared_ptr<huestream::HueStreamData> Load(huestream::BridgeFileStorageAccessor& accessor,
                                               huestream::OperationResult* result) {
  std::shared_ptr<huestream::HueStreamData> loaded;
  int calls = 0;
  accessor.Load([&](huestream::OperationResult r, std::shared_ptr<huestream::HueStreamData> data) {
    *result = r;
    loaded = std::move(data);
    ++calls;
  });
  if (calls != 1 || !loaded || !loaded->GetBridges()) {
    std::abort();  // a load always answers once, with data
  }
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::QuietLogs();
  using namespace huestream;
  static TemporaryFolder folder;
  const std::filesystem::path file = folder.path() / "KvBridge.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  auto settings = std::make_shared<BridgeSettings>();
  BridgeFileStorageAccessor accessor(file.string(), std::make_shared<AppSettings>(), settings);
  OperationResult result = OPERATION_FAILED;
  auto first = Load(accessor, &result);
  if (result != OPERATION_SUCCESS) {
    std::abort();  // the file exists: it is read, whatever it holds
  }
  (void)first->GetActiveBridge();
  for (const auto& bridge : *first->GetBridges()) {
    (void)bridge->GetStatus();
  }

  const std::string written = first->Serialize();
  OperationResult saved = OPERATION_FAILED;
  accessor.Save(first, [&saved](OperationResult r) { saved = r; });
  if (saved != OPERATION_SUCCESS) {
    std::abort();
  }
  auto second = Load(accessor, &result);
  if (result != OPERATION_SUCCESS || second->Serialize() != written) {
    std::abort();  // a saved file reads back as what was saved
  }
  return 0;
}
