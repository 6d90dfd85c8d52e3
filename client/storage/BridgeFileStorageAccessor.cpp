#include "client/storage/BridgeFileStorageAccessor.h"

#include <filesystem>
#include <string_view>

#include "client/model/Json.h"
#include "platform/File.h"
#include "support/Secrets.h"

#ifndef KV_BRIDGE_FILE_KEY
#error "KV_BRIDGE_FILE_KEY (the 17-character scrambling key) is set by the build"
#endif

namespace huestream {

namespace {

constexpr std::string_view kScrambleKey = KV_BRIDGE_FILE_KEY;
static_assert(kScrambleKey.size() == 17, "the bridge file's scrambling key has 17 characters");

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

BridgeFileStorageAccessor::BridgeFileStorageAccessor(const std::string& fileName,
                                                     std::shared_ptr<AppSettings> appSettings,
                                                     std::shared_ptr<BridgeSettings> bridgeSettings)
    : fileName_(fileName), appSettings_(std::move(appSettings)), settings_(std::move(bridgeSettings)) {}

std::string BridgeFileStorageAccessor::Scramble(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>(text[i] ^ kScrambleKey[i % kScrambleKey.size()]);
  }
  return text;
}

void BridgeFileStorageAccessor::Save(std::shared_ptr<HueStreamData> data, BridgesSaveCallback callback) {
  bool saved = false;
  try {
    // A text that could not be made is never written: the old file stays whole.
    const std::string text = data ? data->Serialize() : std::string();
    if (!text.empty()) {
      const std::string bytes = Scramble(text);
      const std::filesystem::path path = PathFromUtf8(fileName_);
      // A file that already holds these bytes is left alone: nothing to lose, and no wait for
      // the disk before streaming starts.
      const auto existing = platform::ReadFileContent(path);
      saved = (existing && *existing == bytes) || platform::ReplaceFileContent(path, bytes);
    }
  } catch (...) {
    saved = false;
  }
  callback(saved ? OPERATION_SUCCESS : OPERATION_FAILED);
}

void BridgeFileStorageAccessor::Load(BridgesLoadCallback callback) {
  auto data = std::make_shared<HueStreamData>(settings_);
  OperationResult result = OPERATION_FAILED;

  if (auto content = platform::ReadFileContent(PathFromUtf8(fileName_))) {
    std::string text = std::move(*content);
    if (text.find("ClientKey") == std::string::npos) {
      text = Scramble(std::move(text));
    }
    // Written by this library: no budget of values (the file's record of a bridge is larger than
    // the replies it was read from).
    const JsonNode document = json::Parse(text, json::kAnyNumberOfValues);
    if (text.find("huestream.HueStreamData") != std::string::npos) {
      data->Deserialize(&document);
    } else {
      // The older document: one bridge at the top level.
      auto bridge = std::make_shared<Bridge>(settings_);
      bridge->DeserializeFields(&document);
      data->SetActiveBridge(bridge);
    }
    result = OPERATION_SUCCESS;
    // What the file holds of pairings never reaches a log line.
    for (const auto& bridge : *data->GetBridges()) {
      support::register_secret(bridge->GetUser());
      support::register_secret(bridge->GetClientKey());
    }
  }
  callback(result, data);
}

}  // namespace huestream
