#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "client/config/AppSettings.h"
#include "client/config/BridgeSettings.h"
#include "client/config/Config.h"
#include "client/config/StreamSettings.h"

namespace huestream {

class EntropyProviderBase;
class IBasicGroupLightController;
class IBridgeHttpClient;
class IBridgeStorageAccessor;
class IConnect;
class IConnectionMonitor;
class IConnector;
class IHttpClient;
class IMessageDispatcher;
class IMessageTranslator;
class IMixer;
class IStream;
class ITimeManager;

// One entry of the factory registry: the creator in force for an interface, with a built-in
// default installed on first use. The facade makes every collaborator through these, so a test
// or an application can put its own product in place.
//
// Threads: any thread may create. The entry's lock is held only to install and copy the
// creator, never while it runs, so creators may run at once and may create through other
// entries.
template <typename Interface, typename... Args>
class Factory {
 public:
  using Creator = std::function<std::unique_ptr<Interface>(Args...)>;

  static Creator GetCreator() {
    Entry& entry = GetEntry();
    std::lock_guard<std::mutex> lock(entry.mutex);
    if (!entry.defaultInstalled) {
      entry.creator = DefaultCreator();
      entry.defaultInstalled = true;
    }
    return entry.creator;
  }

  static void SetCreator(Creator creator) {
    Entry& entry = GetEntry();
    std::lock_guard<std::mutex> lock(entry.mutex);
    entry.creator = std::move(creator);
    entry.defaultInstalled = true;
  }

  static std::unique_ptr<Interface> Create(Args... args) {
    Creator creator = GetCreator();
    return creator(std::move(args)...);
  }

 private:
  struct Entry {
    std::mutex mutex;
    bool defaultInstalled = false;
    Creator creator;
  };
  static Entry& GetEntry() {
    static Entry entry;
    return entry;
  }
  static Creator DefaultCreator();
};

using BasicGroupLightControllerFactory = Factory<IBasicGroupLightController, std::shared_ptr<IBridgeHttpClient>>;
using BridgeStorageAccessorFactory =
    Factory<IBridgeStorageAccessor, const std::string&, std::shared_ptr<AppSettings>, std::shared_ptr<BridgeSettings>>;
using ConnectFactory = Factory<IConnect, std::shared_ptr<IBridgeHttpClient>, std::shared_ptr<IMessageDispatcher>,
                               std::shared_ptr<BridgeSettings>, std::shared_ptr<AppSettings>, std::shared_ptr<IStream>,
                               std::shared_ptr<IBridgeStorageAccessor>>;
using ConnectionMonitorFactory =
    Factory<IConnectionMonitor, std::shared_ptr<IBridgeHttpClient>, std::shared_ptr<AppSettings>>;
using ConnectorFactory = Factory<IConnector, std::shared_ptr<Config>>;
using HttpClientFactory = Factory<IHttpClient>;
using MessageDispatcherFactory = Factory<IMessageDispatcher>;
using MessageTranslatorFactory = Factory<IMessageTranslator, std::string>;
using MixerFactory = Factory<IMixer, std::shared_ptr<AppSettings>>;
using StreamFactoryEntry = Factory<IStream, std::shared_ptr<StreamSettings>, std::shared_ptr<AppSettings>,
                                   std::shared_ptr<ITimeManager>, std::shared_ptr<IConnector>>;
using TimeManagerFactory = Factory<ITimeManager>;
using EntropyProviderFactory = Factory<EntropyProviderBase>;

// Each entry's built-in creator is its CreateDefault function below (defined in Factory.cpp).
template <>
BasicGroupLightControllerFactory::Creator BasicGroupLightControllerFactory::DefaultCreator();
template <>
BridgeStorageAccessorFactory::Creator BridgeStorageAccessorFactory::DefaultCreator();
template <>
ConnectFactory::Creator ConnectFactory::DefaultCreator();
template <>
ConnectionMonitorFactory::Creator ConnectionMonitorFactory::DefaultCreator();
template <>
ConnectorFactory::Creator ConnectorFactory::DefaultCreator();
template <>
HttpClientFactory::Creator HttpClientFactory::DefaultCreator();
template <>
MessageDispatcherFactory::Creator MessageDispatcherFactory::DefaultCreator();
template <>
MessageTranslatorFactory::Creator MessageTranslatorFactory::DefaultCreator();
template <>
MixerFactory::Creator MixerFactory::DefaultCreator();
template <>
StreamFactoryEntry::Creator StreamFactoryEntry::DefaultCreator();
template <>
TimeManagerFactory::Creator TimeManagerFactory::DefaultCreator();
template <>
EntropyProviderFactory::Creator EntropyProviderFactory::DefaultCreator();

// The built-in creators.
std::unique_ptr<IBasicGroupLightController> CreateDefaultBasicGroupLightController(
    std::shared_ptr<IBridgeHttpClient> http);
std::unique_ptr<IBridgeStorageAccessor> CreateDefaultBridgeStorageAccessor(const std::string& fileName,
                                                                           std::shared_ptr<AppSettings> appSettings,
                                                                           std::shared_ptr<BridgeSettings> settings);
std::unique_ptr<IConnect> CreateDefaultConnect(std::shared_ptr<IBridgeHttpClient> http,
                                               std::shared_ptr<IMessageDispatcher> dispatcher,
                                               std::shared_ptr<BridgeSettings> bridgeSettings,
                                               std::shared_ptr<AppSettings> appSettings,
                                               std::shared_ptr<IStream> stream,
                                               std::shared_ptr<IBridgeStorageAccessor> storageAccessor);
std::unique_ptr<IConnectionMonitor> CreateDefaultConnectionMonitor(std::shared_ptr<IBridgeHttpClient> http,
                                                                   std::shared_ptr<AppSettings> appSettings);
// Plain UDP for streaming mode 1, DTLS for any other mode.
std::unique_ptr<IConnector> CreateDefaultConnector(std::shared_ptr<Config> config);
std::unique_ptr<IHttpClient> CreateDefaultHttpClient();
std::unique_ptr<IMessageDispatcher> CreateDefaultMessageDispatcher();
std::unique_ptr<IMessageTranslator> CreateDefaultMessageTranslator(std::string language);
std::unique_ptr<IMixer> CreateDefaultMixer(std::shared_ptr<AppSettings> appSettings);
std::unique_ptr<IStream> CreateDefaultStream(std::shared_ptr<StreamSettings> streamSettings,
                                             std::shared_ptr<AppSettings> appSettings,
                                             std::shared_ptr<ITimeManager> timeManager,
                                             std::shared_ptr<IConnector> connector);
std::unique_ptr<ITimeManager> CreateDefaultTimeManager();
std::unique_ptr<EntropyProviderBase> CreateDefaultEntropyProvider();

}  // namespace huestream
