#include "client/stream/StreamStarter.h"

#include <algorithm>
#include <utility>

#include "client/connect/BridgeHttpClient.h"
#include "client/connect/BridgeReply.h"
#include "client/connect/HttpClient.h"
#include "client/model/Bridge.h"
#include "client/model/Json.h"

namespace huestream {

namespace {

constexpr int kErrorUnauthorizedUser = 1;
constexpr int kErrorResourceNotAvailable = 3;
constexpr int kErrorParameterNotAvailable = 6;
constexpr int kErrorBusy = 307;

}  // namespace

StreamStarter::StreamStarter(std::shared_ptr<Bridge> bridge, std::shared_ptr<IBridgeHttpClient> http)
    : bridge_(std::move(bridge)), http_(std::move(http)) {}

std::string StreamStarter::ActivationBody(bool active) {
  return active ? R"({"stream":{"active":true}})" : R"({"stream":{"active":false}})";
}

bool StreamStarter::ParseResponse(const HttpRequestInfo& request, const std::string& groupId) {
  if (!request.GetSuccess()) {
    bridge_->SetIsValidIp(false);
    return false;
  }
  const JsonNode answer = json::Parse(request.GetResponse());
  if (!answer.is_array()) {
    return false;
  }
  const JsonNode* error = FindInReply(answer, "error");
  if (error == nullptr) {
    bridge_->SetIsBusy(false);
    return true;
  }
  const JsonNode* type = json::Find(*error, "type");
  if (type == nullptr) {
    return false;
  }
  switch (json::AsInt32(*type)) {
    case kErrorUnauthorizedUser:
      bridge_->SetIsAuthorized(false);
      break;
    case kErrorResourceNotAvailable:
    case kErrorParameterNotAvailable:
      // The group that the request named is gone, whichever group is selected.
      bridge_->DeleteGroup(groupId);
      break;
    case kErrorBusy:
      bridge_->SetIsBusy(true);
      break;
    default:
      break;
  }
  return false;
}

bool StreamStarter::SetStreamActive(const std::string& url, const std::string& groupId, bool active) {
  static_assert(kDeactivationWait == std::chrono::seconds(HttpClient::kConnectTimeoutSeconds));
  auto request = active
                     ? http_->ExecuteHttpRequest(bridge_, "PUT", url, ActivationBody(active))
                     : http_->ExecuteHttpRequestWithin(kDeactivationWait, bridge_, "PUT", url, ActivationBody(active));
  return request && ParseResponse(*request, groupId);
}

bool StreamStarter::SetSelectedGroupStreamActive(bool active) {
  return SetStreamActive(bridge_->GetSelectedGroupUrl(), bridge_->GetSelectedGroupId(), active);
}

bool StreamStarter::Start(int32_t mode) {
  bool activated = SetSelectedGroupStreamActive(true);

  if (!activated && bridge_->GetIsBusy() && mode != 0) {
    auto others = bridge_->GetGroupsStreamingByOthers();
    if (mode == 2 && others && !others->empty()) {
      auto first = others->front();
      if (DeactivateGroup(first->GetId())) {
        first->SetActive(false);
        first->SetOwner("");
      }
    }
    SetSelectedGroupStreamActive(false);
    activated = SetSelectedGroupStreamActive(true);
  }

  // The answers may have removed the selected group: only a group that still exists is marked.
  auto group = bridge_->IsValidGroupSelected() ? bridge_->GetSelectedGroup() : nullptr;
  if (activated) {
    if (group) {
      group->SetActive(true);
      group->SetOwner(bridge_->GetUser());
    }
    return true;
  }
  if (bridge_->GetIsBusy() && group && mode != 0) {
    group->SetActive(false);
  }
  return false;
}

bool StreamStarter::Start(bool force) { return Start(static_cast<int32_t>(force ? 1 : 0)); }

void StreamStarter::Stop() {
  if (SetSelectedGroupStreamActive(false) && bridge_->IsValidGroupSelected()) {
    auto group = bridge_->GetSelectedGroup();
    group->SetActive(false);
    group->SetOwner("");
  }
}

bool StreamStarter::DeactivateGroup(const std::string& groupId) {
  const bool deactivated = SetStreamActive(bridge_->GetUserUrl() + "groups/" + groupId, groupId, false);
  if (deactivated) {
    if (auto group = bridge_->GetGroup(groupId)) {
      group->SetActive(false);
      group->SetOwner("");
    }
  }
  return deactivated;
}

std::shared_ptr<IStreamStarter> StreamFactory::CreateStreamStarter(std::shared_ptr<Bridge> bridge) {
  std::shared_ptr<IHttpClient> client = std::make_shared<HttpClient>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                  [](const std::weak_ptr<IHttpClient>& weak) { return weak.expired(); }),
                   clients_.end());
    clients_.push_back(client);
  }
  return std::make_shared<StreamStarter>(std::move(bridge), std::make_shared<BridgeHttpClient>(std::move(client)));
}

void StreamFactory::EndRequests() {
  std::vector<std::shared_ptr<IHttpClient>> live;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& weak : clients_) {
      if (auto client = weak.lock()) {
        live.push_back(std::move(client));
      }
    }
  }
  for (const auto& client : live) {
    client->Close();
  }
}

}  // namespace huestream
