#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/config/BridgeSettings.h"
#include "client/model/BridgeStatus.h"
#include "client/model/Group.h"
#include "client/model/Serializable.h"
#include "client/model/SharedText.h"
#include "client/model/StoredBounds.h"

namespace huestream {

class IMessageTranslator;

// The client's record of one bridge: how to reach it, who the client is on it, what it is, its
// entertainment groups and which of them is selected. The status and the REST URLs are computed
// from it afresh on every call.
//
// Threads: a bridge has no lock. The connection procedure changes bridges on its own thread and
// hands out copies (Clone) or shared pointers; the render thread reads only the lights of the
// selected group (see Group). The one exception is the pinned certificate, which the HTTPS layer
// stores from its own thread: GetCertificate, SetCertificate and copying the bridge are safe
// against each other on any threads.
class Bridge : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  static constexpr const char* kNoSelectedGroup = "___NO_SELECTED_GROUP___";

  // The settings say which models and API versions are accepted; without them the defaults are
  // used.
  explicit Bridge(std::shared_ptr<BridgeSettings> settings);
  Bridge(std::string id, std::string ipAddress, bool isValidIp, std::shared_ptr<BridgeSettings> settings);
  // A copy shares the group list with the bridge it was made from.
  Bridge(const Bridge& other) = default;
  Bridge& operator=(const Bridge& other) = default;

  // A copy with cloned groups and lights; scene lists stay shared.
  std::shared_ptr<Bridge> Clone() const;
  // Forgets identity, pairing, validity and groups; the selection becomes the empty text. The
  // settings, ports, capacity, HTTPS flag and certificate stay.
  void Reset();
  void EnableSsl() { isUsingSsl_ = true; }

  virtual BridgeStatus GetStatus() const;
  virtual std::string GetStatusTag() const;
  // The translator's text for the status tag; the tag itself without a translator.
  virtual std::string GetStatusText(const std::shared_ptr<IMessageTranslator>& translator) const;

  std::string GetBaseUrl() const;
  virtual std::string GetUserUrl() const;
  virtual std::string GetSmallConfigUrl() const;
  virtual std::string GetSelectedGroupUrl() const;
  virtual std::string GetSelectedGroupActionUrl() const;

  virtual bool IsReadyToStream() const;
  virtual bool IsStreaming() const;
  virtual bool IsEmpty() const;
  virtual bool IsFound() const;
  virtual bool IsAuthorized() const;
  virtual bool IsConnectable() const;
  // The first "BSB" or "HSE" followed by digits, whose number is at least the supported model.
  virtual bool IsValidModel() const;
  virtual bool IsValidApiVersion() const;
  virtual bool IsValidClientKey() const;
  // Everything needed to stream is known, whether or not the bridge answers now.
  virtual bool IsValid() const;
  virtual bool IsValidAndAuthorized() const;
  bool IsSslSupported() const;

  virtual bool SelectGroupIfSingle();
  virtual bool SelectGroup(const std::string& id);
  virtual std::shared_ptr<Group> GetSelectedGroup() const;
  // The selected group's light list, shared with it; a new empty list when none is selected.
  virtual LightListPtr GetSelectedGroupLights() const;
  virtual std::shared_ptr<Group> GetGroup(const std::string& id) const;
  virtual void DeleteGroup(const std::string& id);
  virtual GroupListPtr GetGroupsStreamingByOthers() const;
  virtual int32_t GetActiveGroupCount() const;
  // The selection differs from the marker (the empty text counts as selected).
  virtual bool IsGroupSelected() const;
  virtual bool IsValidGroupSelected() const;
  virtual bool IsProxyNodeUnreachable() const;

  const std::shared_ptr<BridgeSettings>& GetSettings() const { return settings_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetModelId() const { return modelId_; }
  const std::string& GetApiversion() const { return apiversion_; }
  const std::string& GetId() const { return id_; }
  const std::string& GetIpAddress() const { return ipAddress_; }
  bool GetIsValidIp() const { return isValidIp_; }
  bool GetIsAuthorized() const { return isAuthorized_; }
  bool GetIsBusy() const { return isBusy_; }
  const std::string& GetClientKey() const { return clientKey_; }
  const std::string& GetUser() const { return user_; }
  const GroupListPtr& GetGroups() const { return groups_; }
  const std::string& GetSelectedGroupId() const { return selectedGroup_; }
  bool GetIsUsingSsl() const { return isUsingSsl_; }
  std::string GetCertificate() const { return certificate_.Get(); }

  // Each text is kept within kMaxStoredTextBytes; the certificate is the one that the connection pinned.
  void SetName(const std::string& name) { name_ = StoredText(name); }
  void SetId(const std::string& id) { id_ = StoredText(id); }
  void SetModelId(const std::string& modelId) { modelId_ = StoredText(modelId); }
  void SetApiversion(const std::string& apiversion) { apiversion_ = StoredText(apiversion); }
  void SetIpAddress(const std::string& ipAddress) { ipAddress_ = StoredText(ipAddress); }
  void SetIsValidIp(bool isValidIp) { isValidIp_ = isValidIp; }
  void SetIsAuthorized(bool isAuthorized) { isAuthorized_ = isAuthorized; }
  void SetIsBusy(bool isBusy) { isBusy_ = isBusy; }
  void SetClientKey(const std::string& clientKey) { clientKey_ = StoredText(clientKey); }
  void SetUser(const std::string& user) { user_ = StoredText(user); }
  void SetGroups(GroupListPtr groups) { groups_ = std::move(groups); }
  void SetMaxNoStreamingSessions(int32_t count) { maxNoStreamingSessions_ = count; }
  void SetCertificate(const std::string& certificate) { certificate_.Set(certificate); }

  // "type" and the fifteen field keys; Serialize adds "Groups". The settings and the busy flag
  // are not written.
  virtual void SerializeFields(JsonNode* node) const;
  void DeserializeFields(const JsonNode* node);
  // Reads the fifteen field keys of a JSON text; the groups stay as they are.
  void DeserializeFields(const std::string& text);

  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;
  std::string GetTypeName() const override { return "huestream.Bridge"; }

 private:
  const BridgeSettings& SettingsOrDefault() const;
  static bool IsAtLeast(const std::string& versionText, int32_t major, int32_t minor, int32_t build);

  std::shared_ptr<BridgeSettings> settings_;
  std::string name_;
  std::string modelId_;
  std::string apiversion_;
  std::string id_;
  std::string ipAddress_;
  std::string tcpPort_;
  std::string sslPort_;
  bool isValidIp_ = false;
  bool isAuthorized_ = false;
  bool isBusy_ = false;
  std::string clientKey_;
  std::string user_;
  GroupListPtr groups_;
  std::string selectedGroup_ = kNoSelectedGroup;
  int32_t maxNoStreamingSessions_ = 0;
  bool isUsingSsl_ = false;
  SharedText certificate_;  // PEM text
};

using BridgeList = std::vector<std::shared_ptr<Bridge>>;
using BridgeListPtr = std::shared_ptr<BridgeList>;

}  // namespace huestream
