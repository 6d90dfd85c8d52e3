#pragma once

#include <memory>

#include "client/config/BridgeSettings.h"
#include "client/connect/IBridgeHttpClient.h"
#include "client/connect/IConnectionFlowFactory.h"
#include "client/connect/MessageDispatcher.h"

namespace huestream {

// The connection procedure's workers: a new searcher, authenticator or configuration retriever
// for every use, and the one dispatcher and bridge file of the procedure.
class ConnectionFlowFactory : public IConnectionFlowFactory {
 public:
  ConnectionFlowFactory(std::shared_ptr<BridgeSettings> settings, std::shared_ptr<IBridgeHttpClient> http,
                        std::shared_ptr<IMessageDispatcher> dispatcher,
                        std::shared_ptr<IBridgeStorageAccessor> storageAccessor);

  std::shared_ptr<IBridgeSearcher> CreateBridgeSearcher() override;
  std::shared_ptr<IBridgeAuthenticator> CreateAuthenticator() override;
  std::shared_ptr<IMessageDispatcher> GetMessageDispatcher() override;
  std::shared_ptr<IBridgeStorageAccessor> GetBridgeStorageAccessor() override;
  std::shared_ptr<IConfigRetriever> CreateConfigRetriever(bool useForcedActivation, ConfigType type) override;

 private:
  std::shared_ptr<BridgeSettings> settings_;
  std::shared_ptr<IBridgeHttpClient> http_;
  std::shared_ptr<IMessageDispatcher> dispatcher_;
  std::shared_ptr<IBridgeStorageAccessor> storageAccessor_;
};

}  // namespace huestream
