/*
 * Derives a bridge's status, REST URLs and group selection from its plain fields, and maps those
 * fields to and from JSON. The checks build on each other: connectable requires authorized, which
 * requires a found bridge with an accepted model, and GetStatus walks them in that order. The
 * selection is held as an id and looked up in the group list on each use, so replacing or deleting
 * groups can leave it pointing at nothing. No method takes a lock, so a caller that changes a
 * bridge keeps other threads away from it.
 */
#include "client/model/Bridge.h"

#include <optional>
#include <string_view>
#include <utility>

#include "client/model/ApiVersion.h"
#include "client/model/DecimalText.h"
#include "client/model/IMessageTranslator.h"

namespace huestream {

namespace {

constexpr size_t kClientKeyLength = 32;

// The number after the first "BSB" or "HSE" that digits follow.
std::optional<int32_t> ModelNumber(std::string_view modelId) {
  // Adding 3 to i, rather than subtracting it from the size, avoids unsigned wrap-around on texts
  // shorter than three characters. "BSB002" matches at 0 and gives 2.
  for (size_t i = 0; i + 3 < modelId.size(); ++i) {
    const std::string_view prefix = modelId.substr(i, 3);
    if (prefix != "BSB" && prefix != "HSE") {
      continue;
    }
    const std::string_view rest = modelId.substr(i + 3);
    const size_t digits = DigitRunLength(rest);
    // A prefix without digits lets the search go on, so "BSBxHSE7" gives 7. Digits too large for
    // 32 bits end it with no number.
    if (digits > 0) {
      return ParseDigitRun(rest.substr(0, digits));
    }
  }
  return std::nullopt;
}

}  // namespace

Bridge::Bridge(std::shared_ptr<BridgeSettings> settings) : Bridge("", "", false, std::move(settings)) {}

Bridge::Bridge(std::string id, std::string ipAddress, bool isValidIp, std::shared_ptr<BridgeSettings> settings)
    : settings_(std::move(settings)),
      id_(StoredText(id)),
      ipAddress_(StoredText(ipAddress)),
      isValidIp_(isValidIp),
      groups_(std::make_shared<GroupList>()) {}

std::shared_ptr<Bridge> Bridge::Clone() const {
  auto clone = std::make_shared<Bridge>(*this);
  // The copy constructor has just shared the group list; replacing it keeps changes to the clone's
  // groups and lights away from this bridge. The settings pointer stays shared.
  clone->groups_ = CloneGroupList(groups_);
  return clone;
}

void Bridge::Reset() {
  name_.clear();
  modelId_.clear();
  apiversion_.clear();
  id_.clear();
  ipAddress_.clear();
  clientKey_.clear();
  user_.clear();
  selectedGroup_.clear();
  isValidIp_ = false;
  isAuthorized_ = false;
  isBusy_ = false;
  // A new list instead of clearing the old one, because plain copies of this bridge may still
  // share that one.
  groups_ = std::make_shared<GroupList>();
}

const BridgeSettings& Bridge::SettingsOrDefault() const {
  // Built once, on first use, and kept until the program ends, so the returned reference stays
  // valid for bridges without settings.
  static const BridgeSettings kDefaults;
  return settings_ ? *settings_ : kDefaults;
}

// The first failing check decides, so the order matters: IsAuthorized is also false for a bridge
// without an address, which would be reported as NotAuthorized if that check came first.
BridgeStatus Bridge::GetStatus() const {
  if (IsEmpty()) return BridgeStatus::Empty;
  if (!IsFound()) return BridgeStatus::NotFound;
  if (!IsValidModel()) return BridgeStatus::InvalidModel;
  if (!IsAuthorized()) return BridgeStatus::NotAuthorized;
  if (!IsConnectable()) return BridgeStatus::NotConnectable;
  if (!IsValidApiVersion()) return BridgeStatus::InvalidApiVersion;
  if (!IsValidClientKey()) return BridgeStatus::InvalidClientKey;
  if (!groups_ || groups_->empty()) return BridgeStatus::NoGroupAvailable;
  if (!IsValidGroupSelected()) return BridgeStatus::NoValidGroupSelected;
  // Tested before the streaming check, so a busy bridge reports Busy even while its selected group
  // streams for this user.
  if (isBusy_) return BridgeStatus::Busy;
  const auto selected = GetSelectedGroup();
  // The selected group exists here because IsValidGroupSelected has passed. A group that is active
  // for another owner still gives Ready; GetGroupsStreamingByOthers finds those.
  if (selected->GetActive() && selected->GetOwner() == user_) return BridgeStatus::Streaming;
  return BridgeStatus::Ready;
}

std::string Bridge::GetStatusTag() const { return std::string(BridgeStatusTag(GetStatus())); }

std::string Bridge::GetStatusText(const std::shared_ptr<IMessageTranslator>& translator) const {
  return translator ? translator->Translate(GetStatusTag()) : GetStatusTag();
}

std::string Bridge::GetBaseUrl() const {
  std::string url = isUsingSsl_ ? "https://" : "http://";
  url += ipAddress_;
  // The port of the scheme in use is added; an empty one leaves the scheme's default port in
  // force.
  if (isUsingSsl_ && !sslPort_.empty()) {
    url += ":" + sslPort_;
  } else if (!isUsingSsl_ && !tcpPort_.empty()) {
    url += ":" + tcpPort_;
  }
  url += "/api/";
  return url;
}

std::string Bridge::GetUserUrl() const {
  std::string url = GetBaseUrl();
  // Without a user the result is the base URL, still ending in a slash.
  if (!user_.empty()) {
    url += user_ + "/";
  }
  return url;
}

std::string Bridge::GetSmallConfigUrl() const { return GetBaseUrl() + "config/"; }

std::string Bridge::GetSelectedGroupUrl() const { return GetBaseUrl() + user_ + "/groups/" + selectedGroup_; }

std::string Bridge::GetSelectedGroupActionUrl() const { return GetSelectedGroupUrl() + "/action"; }

bool Bridge::IsReadyToStream() const { return GetStatus() == BridgeStatus::Ready; }

bool Bridge::IsStreaming() const { return GetStatus() == BridgeStatus::Streaming; }

bool Bridge::IsEmpty() const { return ipAddress_.empty(); }

bool Bridge::IsFound() const { return !IsEmpty() && !id_.empty(); }

// The flag alone is not enough: after SetIsAuthorized(true) this stays false until id, address,
// user and an accepted model are present.
bool Bridge::IsAuthorized() const { return IsFound() && !user_.empty() && isAuthorized_ && IsValidModel(); }

bool Bridge::IsConnectable() const { return IsAuthorized() && isValidIp_; }

bool Bridge::IsValidModel() const {
  const auto number = ModelNumber(modelId_);
  return number && *number >= SettingsOrDefault().GetSupportedModel();
}

bool Bridge::IsAtLeast(const std::string& versionText, int32_t major, int32_t minor, int32_t build) {
  const ApiVersion version(versionText);
  // An unreadable version has all numbers 0, so validity is tested first or it would pass a
  // minimum of 0.0.0. Numbers are compared, not characters: "1.22.0" meets 1.9.0 because 22 is
  // above 9.
  return version.IsValid() && !(version < ApiVersion(major, minor, build));
}

bool Bridge::IsValidApiVersion() const {
  const BridgeSettings& settings = SettingsOrDefault();
  return IsAtLeast(apiversion_, settings.GetSupportedApiVersionMajor(), settings.GetSupportedApiVersionMinor(),
                   settings.GetSupportedApiVersionBuild());
}

bool Bridge::IsSslSupported() const {
  const BridgeSettings& settings = SettingsOrDefault();
  return IsAtLeast(apiversion_, settings.GetSupportedHttpsApiVersionMajor(),
                   settings.GetSupportedHttpsApiVersionMinor(), settings.GetSupportedHttpsApiVersionBuild()) &&
         (modelId_.empty() || IsValidModel());
}

bool Bridge::IsValidClientKey() const { return clientKey_.size() == kClientKeyLength; }

bool Bridge::IsValid() const { return IsFound() && IsValidModel() && !user_.empty() && IsValidClientKey(); }

bool Bridge::IsValidAndAuthorized() const { return IsValid() && isAuthorized_; }

bool Bridge::SelectGroupIfSingle() {
  if (!groups_ || groups_->size() != 1 || !groups_->front()) {
    return false;
  }
  selectedGroup_ = groups_->front()->GetId();
  return true;
}

bool Bridge::SelectGroup(const std::string& id) {
  // An unknown id leaves the earlier selection in place.
  if (!GetGroup(id)) {
    return false;
  }
  selectedGroup_ = id;
  return true;
}

std::shared_ptr<Group> Bridge::GetSelectedGroup() const { return GetGroup(selectedGroup_); }

LightListPtr Bridge::GetSelectedGroupLights() const {
  const auto group = GetSelectedGroup();
  if (group && group->GetLights()) {
    return group->GetLights();
  }
  // Callers can walk the result without a null test, but lights added to this new list reach no
  // group.
  return std::make_shared<LightList>();
}

std::shared_ptr<Group> Bridge::GetGroup(const std::string& id) const {
  if (groups_) {
    for (const auto& group : *groups_) {
      // With duplicate ids the first group in the list wins.
      if (group && group->GetId() == id) {
        return group;
      }
    }
  }
  return nullptr;
}

void Bridge::DeleteGroup(const std::string& id) {
  if (!groups_) {
    return;
  }
  for (auto it = groups_->begin(); it != groups_->end(); ++it) {
    if (*it && (*it)->GetId() == id) {
      // Erasing invalidates the iterator, hence the immediate return. The list changes in place,
      // so plain copies sharing it lose the group too. The selected id is not touched; if it named
      // this group, GetSelectedGroup now finds none.
      groups_->erase(it);
      return;
    }
  }
}

GroupListPtr Bridge::GetGroupsStreamingByOthers() const {
  auto others = std::make_shared<GroupList>();
  if (groups_) {
    for (const auto& group : *groups_) {
      if (group && group->GetActive() && group->GetOwner() != user_) {
        // The list is new but the groups in it are shared with this bridge.
        others->push_back(group);
      }
    }
  }
  return others;
}

int32_t Bridge::GetActiveGroupCount() const {
  int32_t count = 0;
  if (groups_) {
    for (const auto& group : *groups_) {
      if (group && group->GetActive()) {
        ++count;
      }
    }
  }
  return count;
}

bool Bridge::IsGroupSelected() const { return selectedGroup_ != kNoSelectedGroup; }

bool Bridge::IsValidGroupSelected() const { return GetSelectedGroup() != nullptr; }

bool Bridge::IsProxyNodeUnreachable() const {
  const auto group = GetSelectedGroup();
  // False also when no group is selected, so false does not prove that the node can be reached.
  return group && !group->GetProxyNode().IsReachable;
}

void Bridge::SerializeFields(JsonNode* node) const {
  // The keys must stay equal to those in DeserializeFields, or stored bridges lose the renamed
  // value when read back.
  Serializable::Serialize(node);
  SerializeValue(node, "Name", name_);
  SerializeValue(node, "ModelId", modelId_);
  SerializeValue(node, "Apiversion", apiversion_);
  SerializeValue(node, "Id", id_);
  SerializeValue(node, "IpAddress", ipAddress_);
  SerializeValue(node, "TcpPort", tcpPort_);
  SerializeValue(node, "SslPort", sslPort_);
  SerializeValue(node, "IsValidIp", isValidIp_);
  SerializeValue(node, "IsAuthorized", isAuthorized_);
  SerializeValue(node, "ClientKey", clientKey_);
  SerializeValue(node, "User", user_);
  SerializeValue(node, "SelectedGroup", selectedGroup_);
  SerializeValue(node, "MaxNoStreamingSessions", maxNoStreamingSessions_);
  SerializeValue(node, "IsUsingSsl", isUsingSsl_);
  SerializeValue(node, "Certificate", certificate_.Get());
}

void Bridge::DeserializeFields(const JsonNode* node) {
  Serializable::Deserialize(node);
  const auto text = [node](const char* key, std::string* value) {
    // Reads straight into the field, then bounds it, so stored text obeys the same limit as text
    // given to the setters.
    DeserializeValue(node, key, value, "");
    *value = StoredText(*value);
  };
  text("Name", &name_);
  text("ModelId", &modelId_);
  text("Apiversion", &apiversion_);
  text("Id", &id_);
  text("IpAddress", &ipAddress_);
  text("TcpPort", &tcpPort_);
  text("SslPort", &sslPort_);
  DeserializeValue(node, "IsValidIp", &isValidIp_, false);
  DeserializeValue(node, "IsAuthorized", &isAuthorized_, false);
  text("ClientKey", &clientKey_);
  text("User", &user_);
  text("SelectedGroup", &selectedGroup_);
  DeserializeValue(node, "MaxNoStreamingSessions", &maxNoStreamingSessions_, 0);
  DeserializeValue(node, "IsUsingSsl", &isUsingSsl_, false);
  std::string certificate;
  DeserializeValue(node, "Certificate", &certificate, "");
  certificate_.Set(std::move(certificate));
}

void Bridge::DeserializeFields(const std::string& text) {
  const JsonNode node = json::Parse(text);
  // The parsed tree lives until this call returns, which is long enough because the fields are
  // copied out of it.
  DeserializeFields(&node);
}

void Bridge::Serialize(JsonNode* node) const {
  SerializeFields(node);
  SerializeList(node, "Groups", groups_);
}

void Bridge::Deserialize(const JsonNode* node) {
  DeserializeFields(node);
  DeserializeList(node, "Groups", &groups_, kMaxStoredGroups);
}

}  // namespace huestream
