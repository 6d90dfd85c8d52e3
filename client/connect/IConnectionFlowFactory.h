/*
 * Lets the connection procedure obtain its collaborators through interfaces, so that it need not
 * name the concrete classes.
 */
#pragma once

#include <memory>

#include "client/connect/IBridgeAuthenticator.h"
#include "client/connect/IBridgeSearcher.h"
#include "client/connect/IConfigRetriever.h"
#include "client/storage/IBridgeStorageAccessor.h"

namespace huestream {

class IMessageDispatcher;

// Makes the connection procedure's workers, and hands out its dispatcher and bridge file.
class IConnectionFlowFactory {
 public:
  virtual ~IConnectionFlowFactory() = default;
  virtual std::shared_ptr<IBridgeSearcher> CreateBridgeSearcher() = 0;
  virtual std::shared_ptr<IBridgeAuthenticator> CreateAuthenticator() = 0;
  virtual std::shared_ptr<IMessageDispatcher> GetMessageDispatcher() = 0;
  virtual std::shared_ptr<IBridgeStorageAccessor> GetBridgeStorageAccessor() = 0;
  // IConfigRetriever::Execute takes neither choice, so both must be given here; ConfigType::Full
  // is for a bridge that already has a user.
  virtual std::shared_ptr<IConfigRetriever> CreateConfigRetriever(bool useForcedActivation, ConfigType type) = 0;
};

}  // namespace huestream
