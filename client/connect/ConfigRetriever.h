#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "client/connect/IBridgeHttpClient.h"
#include "client/connect/IConfigRetriever.h"

namespace huestream {

// Downloads one bridge's configuration with one GET and writes it into the bridge: identity, and
// for the full configuration the entertainment groups, the streaming capacity and whether another
// application keeps the bridge busy. Whether the address answers as a bridge (IsValidIp) and
// whether the user is still known (IsAuthorized) are read from the reply's content; HTTP status
// codes are not consulted. A cancelled request calls nobody back. Once its callback has run, the
// retriever holds nothing of the reply: it may live as long as its procedure or its monitor.
class ConfigRetriever : public IConfigRetriever {
 public:
  ConfigRetriever(std::shared_ptr<IBridgeHttpClient> http, bool useForcedActivation,
                  ConfigType type = ConfigType::Full);

  void Execute(std::shared_ptr<Bridge> bridge, ConfigRetrieverCallback callback) override;

 private:
  struct Request;
  static void OnReply(const std::shared_ptr<Request>& request, const support::HttpRequestError& error,
                      const support::IHttpResponse& response);
  static OperationResult ReadReply(Request& request, std::string_view reply);
  static void Finish(Request& request, OperationResult result);

  const ConfigType type_;
  const std::shared_ptr<IBridgeHttpClient> http_;
  const bool useForcedActivation_;
  // Busy from an accepted Execute until its callback has returned; shared with the reply handler.
  std::shared_ptr<Request> current_;
  std::mutex mutex_;
};

}  // namespace huestream
