#include "client/storage/BridgeFileStorageAccessor.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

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

// The longest text read from a file beyond the budget: more than any pairing or pinned certificate holds.
constexpr size_t kMaxFieldBytes = 64 * 1024;

// What this build writes of a bridge is bounded (StoredBounds.h), so its file reads within the budget of a
// reply. An earlier build wrote whatever its bridges said, up to tens of megabytes: a file beyond the budget
// is read again with the bridges' own members only, of any number of values, each text cut, so that every
// pairing stays; the groups are read from the bridge again at the next connection.
JsonNode ReadDocument(std::string_view text, bool current) {
  if (std::optional<JsonNode> whole = json::ParseDocument(text)) {
    return std::move(*whole);
  }
  json::Limits fields;
  fields.maxValues = json::kAnyNumberOfValues;
  fields.maxDepth = current ? 3 : 1;  // the document, its list of bridges and each bridge; the older: the bridge
  fields.maxTextBytes = kMaxFieldBytes;
  return json::Parse(text, fields);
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
    const bool current = text.find("huestream.HueStreamData") != std::string::npos;
    const JsonNode document = ReadDocument(text, current);
    if (current) {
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
