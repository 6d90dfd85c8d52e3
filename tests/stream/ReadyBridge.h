#pragma once

#include <memory>
#include <string>

#include "client/config/BridgeSettings.h"
#include "client/model/Bridge.h"
#include "client/model/Group.h"

namespace huestream::testing {

// A bridge that is ready to stream to group "1" (lights "1" to "3"), unless the test changes it.
inline std::shared_ptr<Bridge> MakeReadyBridge(const std::string& address = "127.0.0.1") {
  auto bridge = std::make_shared<Bridge>("001788FFFE100491", address, true, std::make_shared<BridgeSettings>());
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.24.0");
  bridge->SetUser("streaminguser");
  bridge->SetClientKey("00112233445566778899AABBCCDDEEFF");
  bridge->SetIsAuthorized(true);
  bridge->SetMaxNoStreamingSessions(1);
  auto groups = std::make_shared<GroupList>();
  for (const char* id : {"1", "2"}) {
    auto group = std::make_shared<Group>();
    group->SetId(id);
    group->AddLight("1", 0.0, 0.0, 0.0);
    group->AddLight("2", 0.5, 0.5, 0.0);
    group->AddLight("3", -0.5, 0.5, 0.0);
    groups->push_back(group);
  }
  bridge->SetGroups(groups);
  bridge->SelectGroup("1");
  return bridge;
}

}  // namespace huestream::testing
