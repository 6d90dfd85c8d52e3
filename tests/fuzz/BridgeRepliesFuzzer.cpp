// Feeds bytes to every reader of what a bridge answers over HTTP: the full and the small
// configuration, the pairing answer and the stream activation answer, through the real classes
// over a scripted HTTP client.
//
// Input: the parts are separated by NUL bytes (a JSON text holds none). The first part is the
// configuration and the pairing answer; the later parts answer the activation requests one by one
// (the first part again when there are none). Inputs go up to 1 MiB unless -max_len says otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/config/AppSettings.h"
#include "client/config/BridgeSettings.h"
#include "client/connect/Authenticator.h"
#include "client/connect/BridgeChanges.h"
#include "client/connect/ConfigRetriever.h"
#include "client/connect/FeedbackMessage.h"
#include "client/model/Bridge.h"
#include "client/stream/ManualEffect.h"
#include "client/stream/Mixer.h"
#include "client/stream/ProtocolSerializer.h"
#include "client/stream/StreamOptions.h"
#include "client/stream/StreamStarter.h"
#include "tests/connect/ScriptedHttp.h"
#include "tests/fuzz/LongInputs.h"
#include "tests/fuzz/QuietLogs.h"

namespace {

using huestream::testing::ScriptedHttp;

std::vector<std::string> SplitAtNul(std::string_view input) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = input.find('\0'); at != std::string_view::npos; at = input.find('\0', start)) {
    parts.emplace_back(input.substr(start, at - start));
    start = at + 1;
  }
  parts.emplace_back(input.substr(start));
  return parts;
}

std::shared_ptr<huestream::Bridge> PairedBridge(const std::shared_ptr<huestream::BridgeSettings>& settings) {
  auto bridge = std::make_shared<huestream::Bridge>("0017880000000001", "192.168.1.2", true, settings);
  bridge->SetUser("fuzzuser");
  bridge->SetClientKey("0123456789ABCDEF0123456789ABCDEF");
  bridge->SetIsAuthorized(true);
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.24.0");
  return bridge;
}

// What is read from a reply and kept must survive the bridge file: written and read back, a
// bridge writes the same text again.
void CheckRoundTrip(const huestream::Bridge& bridge) {
  const std::string written = bridge.Serialize();
  huestream::Bridge again(nullptr);
  again.Deserialize(written);
  if (again.Serialize() != written) {
    std::abort();
  }
}

// One frame for the selected group as the render thread makes it: every light coloured by a
// manual effect, mixed and serialised. A frame holds the header and nine bytes per light.
void RenderOneFrame(const huestream::Bridge& bridge) {
  using namespace huestream;
  if (!bridge.IsValidGroupSelected()) {
    return;
  }
  auto group = bridge.GetSelectedGroup();
  auto effect = std::make_shared<ManualEffect>("fuzz", 0);
  for (const auto& light : *group->GetLights()) {
    effect->SetColor(light->GetId(), Color(0.25, 0.5, 1.0));
  }
  effect->Enable();
  Mixer mixer(std::make_shared<AppSettings>());
  mixer.SetGroup(group);
  mixer.Lock();
  mixer.AddEffect(effect);
  mixer.Unlock();
  mixer.Render();
  auto options = std::make_shared<StreamOptions>(0);
  options->SetGroup(group);
  std::vector<uint8_t> frame;
  ProtocolSerializer(options).Serialize(7, &frame);
  if (frame.size() > 16 + 9 * group->GetLights()->size()) {
    std::abort();
  }
}

void ReadFullConfig(const std::string& body, const std::vector<std::string>& answers, bool forced, int32_t mode) {
  using namespace huestream;
  auto settings = std::make_shared<BridgeSettings>();
  auto bridge = PairedBridge(settings);
  auto http = std::make_shared<ScriptedHttp>();
  http->Reply(body);
  int calls = 0;
  ConfigRetriever(http, forced, ConfigType::Full).Execute(bridge, [&calls](OperationResult, std::shared_ptr<Bridge>) {
    ++calls;
  });
  if (calls != 1) {
    std::abort();  // every accepted request is answered exactly once
  }
  (void)bridge->GetStatus();
  (void)bridge->GetGroupsStreamingByOthers();
  if (!bridge->SelectGroupIfSingle() && !bridge->GetGroups()->empty()) {
    bridge->SelectGroup(bridge->GetGroups()->front()->GetId());
  }
  CheckRoundTrip(*bridge);
  RenderOneFrame(*bridge);

  // The same reply read again by the connection monitor: what changed since the first read.
  auto again = bridge->Clone();
  auto monitorHttp = std::make_shared<ScriptedHttp>();
  monitorHttp->Reply(answers.back());
  ConfigRetriever(monitorHttp, forced, ConfigType::Full).Execute(again, [](OperationResult, std::shared_ptr<Bridge>) {
  });
  // Each change becomes a message for the application, with the bridge's status as a text.
  const DummyTranslator translator("de");
  for (const FeedbackMessage::Id id : ListBridgeChanges(*bridge, *again)) {
    const FeedbackMessage message(FeedbackMessage::REQUEST_TYPE_INTERNAL, id, again);
    (void)FeedbackMessage::GetIdName(message.GetId());
    (void)FeedbackMessage::GetMessageType(message.GetId());
    (void)translator.Translate(message.GetBridge()->GetStatusTag());
  }

  // The activation answers, against the groups that this configuration gave.
  auto activation = std::make_shared<ScriptedHttp>();
  for (int round = 0; round < 2; ++round) {
    for (const std::string& answer : answers) {
      activation->Reply(answer);
    }
  }
  StreamStarter starter(bridge, activation);
  (void)starter.Start(mode);
  starter.Stop();
  (void)bridge->GetStatus();
  CheckRoundTrip(*bridge);
}

void ReadSmallConfig(const std::string& body) {
  using namespace huestream;
  auto bridge = std::make_shared<Bridge>("", "192.168.1.2", false, std::make_shared<BridgeSettings>());
  auto http = std::make_shared<ScriptedHttp>();
  http->Reply(body);
  ConfigRetriever(http, false, ConfigType::Small).Execute(bridge, [](OperationResult, std::shared_ptr<Bridge>) {});
  (void)bridge->GetStatus();
  CheckRoundTrip(*bridge);
}

void ReadPairingAnswer(const std::string& body, bool withVersion) {
  using namespace huestream;
  auto bridge = std::make_shared<Bridge>("0017880000000001", "192.168.1.2", true, std::make_shared<BridgeSettings>());
  if (withVersion) {
    bridge->SetApiversion("1.24.0");
  }
  auto http = std::make_shared<ScriptedHttp>();
  http->Reply(body);
  Authenticator(http).Authenticate(bridge, std::make_shared<AppSettings>(), [](std::shared_ptr<Bridge>) {});
  (void)bridge->GetStatus();
  CheckRoundTrip(*bridge);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::QuietLogs();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts = SplitAtNul(input);
  const std::string body = parts.front();
  std::vector<std::string> answers(parts.begin() + 1, parts.end());
  if (answers.empty()) {
    answers.push_back(body);
  }
  const int32_t mode = static_cast<int32_t>(size % 3);

  ReadFullConfig(body, answers, size % 2 == 0, mode);
  ReadSmallConfig(body);
  ReadPairingAnswer(body, size % 2 == 0);
  return 0;
}
