/*
 * Turns the reply to a GET into a bridge's fields and a success or failure result. Execute packs
 * what a read needs into a Request held by the HTTP handler; the static OnReply, ReadReply and
 * Finish then work on that Request without touching the retriever. The Request's busy flag links
 * the two sides: Execute sets it, and it is cleared last, after the callback and the bridge have
 * been let go.
 */
#include "client/connect/ConfigRetriever.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <string_view>

#include "client/connect/BridgeReply.h"
#include "client/connect/ConfigGroupReader.h"
#include "client/model/ApiVersion.h"
#include "client/model/Json.h"

namespace huestream {

// One accepted Execute: what the reply handler needs, held by the handler itself so that a
// reply arriving after the retriever is gone touches nothing freed. The retriever keeps the last
// one until its next read, so it holds neither the reply nor its tree: a reply of 16 MiB is read
// straight from the response, and its tree is gone before the callback runs.
struct ConfigRetriever::Request {
  ConfigType type;
  bool useForcedActivation;
  std::shared_ptr<Bridge> bridge;
  ConfigRetrieverCallback callback;
  // Shared and atomic because the reply handler clears it without taking the retriever's mutex,
  // while Execute reads it under that mutex.
  std::shared_ptr<std::atomic<bool>> busyFlag;
};

namespace {

constexpr int kErrorUnauthorizedUser = 1;

}  // namespace

ConfigRetriever::ConfigRetriever(std::shared_ptr<IBridgeHttpClient> http, bool useForcedActivation, ConfigType type)
    : type_(type), http_(std::move(http)), useForcedActivation_(useForcedActivation) {}

// A call with a null bridge, or one made while an earlier read is still busy, is dropped without
// running its callback. That includes a call made from inside the callback, since the flag is
// cleared after the callback returns.
void ConfigRetriever::Execute(std::shared_ptr<Bridge> bridge, ConfigRetrieverCallback callback) {
  if (!bridge) {
    return;
  }
  std::shared_ptr<Request> request;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ && current_->busyFlag->load()) {
      return;
    }
    request = std::make_shared<Request>();
    request->type = type_;
    request->useForcedActivation = useForcedActivation_;
    request->bridge = bridge;
    request->callback = std::move(callback);
    request->busyFlag = std::make_shared<std::atomic<bool>>(true);
    current_ = request;
  }
  // The mutex is released before the request goes out, so a client that answers within this call
  // does not run the callback under the lock.
  const std::string url = type_ == ConfigType::Small ? bridge->GetSmallConfigUrl() : bridge->GetUserUrl();
  http_->ExecuteHttpRequest(bridge, "GET", url, "",
                            [request](const support::HttpRequestError& error, const support::IHttpResponse& response) {
                              OnReply(request, error, response);
                            });
}

void ConfigRetriever::OnReply(const std::shared_ptr<Request>& request, const support::HttpRequestError& error,
                              const support::IHttpResponse& response) {
  if (error.get_code() != 0) {
    if (error.get_kind() == support::HttpErrorCode::Cancelled) {
      // Nobody is told of a cancelled request, but the retriever is free for the next one.
      request->callback = nullptr;
      // The retriever's current_ still refers to this request, so without this the bridge would
      // stay alive until the next Execute.
      request->bridge = nullptr;
      request->busyFlag->store(false);
      return;
    }
    request->bridge->SetIsValidIp(false);
    Finish(*request, OPERATION_FAILED);
    return;
  }
  Finish(*request, ReadReply(*request, response.get_body()));
}

// Writes into the bridge as it goes, so a failure found late leaves the fields set before it in
// place.
OperationResult ConfigRetriever::ReadReply(Request& request, std::string_view reply) {
  Bridge& bridge = *request.bridge;
  const JsonNode root = json::Parse(reply);
  if (root.is_null() || root.is_discarded()) {
    bridge.SetIsValidIp(false);
    return OPERATION_FAILED;
  }

  if (const JsonNode* error = FindInReply(root, "error")) {
    const JsonNode* type = json::Find(*error, "type");
    // Type 1 means that a bridge did answer but does not know the user, so the address stays valid
    // and only the authorization is withdrawn. Another type, or none, marks the address invalid.
    if (type != nullptr && json::AsInt32(*type) == kErrorUnauthorizedUser) {
      bridge.SetIsAuthorized(false);
      bridge.SetIsValidIp(true);
    } else {
      bridge.SetIsValidIp(false);
    }
    return OPERATION_FAILED;
  }

  // The small configuration has the identity members at its root; the full one has them under
  // "config".
  const bool full = request.type != ConfigType::Small;
  const JsonNode* block = &root;
  if (full) {
    block = json::Find(root, "config");
    if (block == nullptr) {
      bridge.SetIsValidIp(false);
      return OPERATION_FAILED;
    }
  }
  bridge.SetName(StoredMember(*block, "name"));
  bridge.SetModelId(StoredMember(*block, "modelid"));
  bridge.SetApiversion(StoredMember(*block, "apiversion"));
  const ApiVersion version(bridge.GetApiversion());
  // A reply without a model id but with a version below 1.8.0, such as 1.7.0, gets this model;
  // from 1.8.0 on the model stays empty.
  if (bridge.GetModelId().empty() && version.IsValid() && version < ApiVersion(1, 8, 0)) {
    bridge.SetModelId("BSB001");
  }
  bridge.SetId(StoredMember(*block, "bridgeid"));

  if (full && (json::Find(root, "groups") == nullptr || json::Find(root, "lights") == nullptr)) {
    bridge.SetIsValidIp(false);
    return OPERATION_FAILED;
  }
  bridge.SetIsValidIp(true);

  if (full) {
    // Must come before the busy check below, which looks at the selected group's active state as
    // this reply gives it.
    ConfigGroupReader::ReadGroups(root, &bridge);
    const JsonNode* capabilities = json::Find(root, "capabilities");
    const JsonNode* streaming = capabilities != nullptr ? json::Find(*capabilities, "streaming") : nullptr;
    if (streaming != nullptr) {
      bridge.SetMaxNoStreamingSessions(json::GetInt32(*streaming, "total", 0));
      if (!bridge.IsStreaming()) {
        const bool ownActive =
            bridge.IsValidGroupSelected() && bridge.GetSelectedGroup()->GetActive() && request.useForcedActivation;
        const int32_t available = json::GetInt32(*streaming, "available", -1);
        // With 0 sessions available the bridge is busy, unless the selected group is active and
        // forced activation is on. A missing "available" reads as -1 and so does not count as
        // busy.
        bridge.SetIsBusy(available == 0 && !ownActive);
      }
    }
  }
  return OPERATION_SUCCESS;
}

void ConfigRetriever::Finish(Request& request, OperationResult result) {
  Bridge& bridge = *request.bridge;
  // The failures in ReadReply return before the groups are read, so the selected group still shows
  // its old state; a stream owned by this user is then no longer taken to be running.
  if (result == OPERATION_FAILED && bridge.IsValidGroupSelected()) {
    auto group = bridge.GetSelectedGroup();
    if (group->GetActive() && group->GetOwner() == bridge.GetUser()) {
      group->SetActive(false);
      group->SetOwner("");
    }
  }
  if (request.callback) {
    request.callback(result, request.bridge);
  }
  request.callback = nullptr;
  request.bridge = nullptr;
  request.busyFlag->store(false);
}

}  // namespace huestream
