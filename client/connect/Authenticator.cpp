#include "client/connect/Authenticator.h"

#include <nlohmann/json.hpp>

#include "client/connect/BridgeReply.h"
#include "client/model/Json.h"
#include "support/Secrets.h"

namespace huestream {

namespace {

constexpr size_t kAppNameLength = 20;
constexpr size_t kDeviceNameLength = 19;
constexpr int kErrorParameterNotAvailable = 6;

// The text without "#", cut to at most `limit` characters. A character is a UTF-8 sequence, so
// a cut never splits one; bytes that are not UTF-8 count one each.
std::string CleanAndCut(const std::string& text, size_t limit) {
  std::string clean;
  for (char c : text) {
    if (c != '#') clean.push_back(c);
  }
  size_t characters = 0;
  size_t i = 0;
  while (i < clean.size() && characters < limit) {
    const auto lead = static_cast<unsigned char>(clean[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (i + length > clean.size()) {
      length = 1;
    }
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(clean[i + k]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    i += length;
    ++characters;
  }
  return clean.substr(0, i);
}

}  // namespace

Authenticator::Authenticator(std::shared_ptr<IBridgeHttpClient> http) : http_(std::move(http)) {}

std::string Authenticator::BuildDeviceType(const std::string& appName, const std::string& deviceName) {
  return CleanAndCut(appName, kAppNameLength) + "#" + CleanAndCut(deviceName, kDeviceNameLength);
}

std::string Authenticator::BuildBody(const std::string& deviceType, bool generateClientKey) {
  // The device type comes from the application's settings: written as a JSON string, so that a
  // quote or backslash in a name cannot change the request. Ordinary names come out unchanged.
  const std::string quoted = JsonNode(json::ToValidUtf8(deviceType)).dump();
  std::string body = "{\"devicetype\": " + quoted;
  if (generateClientKey) {
    body += ", \"generateclientkey\": true\n}";
  } else {
    body += "}";
  }
  return body;
}

void Authenticator::Authenticate(std::shared_ptr<Bridge> bridge, std::shared_ptr<AppSettings> settings,
                                 std::function<void(std::shared_ptr<Bridge>)> callback) {
  if (!bridge) {
    return;
  }
  const bool askForClientKey = bridge->IsValidApiVersion() || bridge->GetApiversion().empty();
  const std::string deviceType =
      settings ? BuildDeviceType(settings->GetAppName(), settings->GetDeviceName()) : BuildDeviceType("", "");
  auto request =
      http_->ExecuteHttpRequest(bridge, "POST", bridge->GetBaseUrl(), BuildBody(deviceType, askForClientKey));

  const JsonNode answer = request && request->GetSuccess() ? json::Parse(request->GetResponse()) : JsonNode();
  if (!request || !request->GetSuccess() || answer.is_null()) {
    bridge->SetIsValidIp(false);
  } else {
    bridge->SetIsAuthorized(false);
    if (const JsonNode* success = FindInReply(answer, "success")) {
      // A grant without a user name is no grant.
      const std::string user = json::GetText(*success, "username");
      if (!user.empty()) {
        support::register_secret(user);
        bridge->SetIsAuthorized(true);
        bridge->SetUser(user);
        if (json::Find(*success, "clientkey") != nullptr) {
          const std::string clientKey = json::GetText(*success, "clientkey");
          support::register_secret(clientKey);
          bridge->SetClientKey(clientKey);
        }
      }
    }
    if (askForClientKey) {
      if (const JsonNode* error = FindInReply(answer, "error")) {
        const JsonNode* type = json::Find(*error, "type");
        if (type != nullptr && json::AsInt32(*type) == kErrorParameterNotAvailable) {
          bridge->SetApiversion("0.0.0");
        }
      }
    }
  }
  if (callback) {
    callback(bridge);
  }
}

}  // namespace huestream
