#include "client/connect/ConnectionFlowFactory.h"

#include "client/connect/Authenticator.h"
#include "client/connect/BridgeSearcher.h"
#include "client/connect/ConfigRetriever.h"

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

}  // namespace huestream
