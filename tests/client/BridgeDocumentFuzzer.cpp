// Reads any bytes as a stored bridge and as the texts a bridge reports, and checks that reading
// never fails and that what is written reads back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/config/BridgeSettings.h"
#include "client/model/ApiVersion.h"
#include "client/model/Bridge.h"
#include "client/model/Json.h"
#include "client/model/Scene.h"
#include "client/model/effects/LightScript.h"
#include "client/stream/ProtocolSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace huestream;
  const std::string text(reinterpret_cast<const char*>(data), size);

  Bridge bridge(size % 2 == 0 ? std::make_shared<BridgeSettings>() : nullptr);
  bridge.Deserialize(text);
  const std::string written = bridge.Serialize();
  Bridge again(nullptr);
  again.Deserialize(written);
  if (again.Serialize() != written) {
    std::abort();
  }
  (void)bridge.GetStatus();
  (void)bridge.GetStatusTag();
  (void)bridge.GetSelectedGroupActionUrl();
  (void)bridge.IsSslSupported();

  for (const auto& group : *bridge.GetGroups()) {
    auto options = std::make_shared<StreamOptions>(static_cast<int32_t>(size));
    options->SetGroup(group);
    std::vector<uint8_t> frame;
    ProtocolSerializer(options).Serialize(static_cast<uint8_t>(size), &frame);
    if (frame.size() > 16 + 9 * group->GetLights()->size()) {
      std::abort();
    }
    for (const auto& scene : *group->GetScenes()) {
      (void)scene->GetAppDataGroupId();
    }
  }

  (void)Scene("", "", text).GetAppDataGroupId();
  (void)ApiVersion(text).IsValid();
  LightScript script;
  script.Deserialize(text);
  (void)script.Serialize();
  return 0;
}
