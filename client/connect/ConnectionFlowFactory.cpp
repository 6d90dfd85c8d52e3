#include "client/connect/ConnectionFlowFactory.h"

#include "client/connect/Authenticator.h"
#include "client/connect/BridgeSearcher.h"
#include "client/connect/ConfigRetriever.h"
#include "client/connect/Connect.h"
#include "client/connect/ConnectionFlow.h"

namespace huestream {

ConnectionFlowFactory::ConnectionFlowFactory(std::shared_ptr<BridgeSettings> settings,
                                             std::shared_ptr<IBridgeHttpClient> http,
                                             std::shared_ptr<IMessageDispatcher> dispatcher,
                                             std::shared_ptr<IBridgeStorageAccessor> storageAccessor)
    : settings_(std::move(settings)),
      http_(std::move(http)),
      dispatcher_(std::move(dispatcher)),
      storageAccessor_(std::move(storageAccessor)) {}

std::shared_ptr<IBridgeSearcher> ConnectionFlowFactory::CreateBridgeSearcher() {
  return std::make_shared<BridgeSearcher>(settings_);
}

std::shared_ptr<IBridgeAuthenticator> ConnectionFlowFactory::CreateAuthenticator() {
  return std::make_shared<Authenticator>(http_);
}

std::shared_ptr<IMessageDispatcher> ConnectionFlowFactory::GetMessageDispatcher() { return dispatcher_; }

std::shared_ptr<IBridgeStorageAccessor> ConnectionFlowFactory::GetBridgeStorageAccessor() { return storageAccessor_; }

std::shared_ptr<IConfigRetriever> ConnectionFlowFactory::CreateConfigRetriever(bool useForcedActivation,
                                                                               ConfigType type) {
  return std::make_shared<ConfigRetriever>(http_, useForcedActivation, type);
}

// The connect front over the default workers.
Connect::Connect(std::shared_ptr<IBridgeHttpClient> http, std::shared_ptr<IMessageDispatcher> dispatcher,
                 std::shared_ptr<BridgeSettings> bridgeSettings, std::shared_ptr<AppSettings> appSettings,
                 std::shared_ptr<IStream> stream, std::shared_ptr<IBridgeStorageAccessor> storageAccessor)
    : Connect(std::make_shared<ConnectionFlow>(
          std::make_shared<ConnectionFlowFactory>(bridgeSettings, std::move(http), std::move(dispatcher),
                                                  storageAccessor),
          std::move(stream), bridgeSettings, std::move(appSettings), storageAccessor)) {}

}  // namespace huestream
