#pragma once

#include <functional>
#include <string>

#include "tools/bridge_sim/BridgeModel.h"

namespace bridgesim {

// What the REST side needs from the rest of its bridge.
struct RestHooks {
  std::function<bool()> linkButtonPressed;
  // True while another application holds `groupId` so firmly that no user of ours may switch it off.
  std::function<bool(const std::string& groupId)> heldByOther;
  std::function<void(const std::string& groupId)> streamDeactivated;
  std::function<std::string()> newUserName;
  std::function<std::string()> newClientKey;
};

// The bridge's REST interface over its model: every answer is JSON, errors are the bridge's own
// error objects inside an array, as a bridge gives them.
class RestApi {
 public:
  RestApi(BridgeModel& model, RestHooks hooks);

  // `path` is the request target without query; `user` receives the user name of the request, if any.
  [[nodiscard]] Json Handle(const std::string& method, const std::string& path, const std::string& body,
                            std::string& user);

  [[nodiscard]] static Json Error(int type, const std::string& address, const std::string& description);

 private:
  Json Pair(const std::string& body);
  Json PutGroup(Group& group, const std::string& user, const std::string& body);
  Json PutGroupAction(Group& group, const std::string& body);

  BridgeModel& model_;
  RestHooks hooks_;
};

}  // namespace bridgesim
