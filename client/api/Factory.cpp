/*
 * Supplies the default implementations behind the library's factories. Each CreateDefault function
 * builds one concrete class and returns it through its interface as a unique_ptr, so the caller
 * owns the result while the collaborators passed in stay shared. The DefaultCreator
 * specialisations at the end hand these functions to the factory templates, and they return the
 * function itself without building anything. Two functions do more than forward their arguments:
 * the connection monitor is assembled from a chain of parts, and the connector depends on the
 * streaming mode.
 */
#include "client/api/Factory.h"

#include "client/connect/ConfigRetriever.h"
#include "client/connect/Connect.h"
#include "client/connect/ConnectionMonitor.h"
#include "client/connect/FeedbackMessage.h"
#include "client/connect/HttpClient.h"
#include "client/connect/MessageDispatcher.h"
#include "client/control/BasicGroupLightController.h"
#include "client/storage/BridgeFileStorageAccessor.h"
#include "client/stream/DtlsConnector.h"
#include "client/stream/Mixer.h"
#include "client/stream/Stream.h"
#include "client/stream/TimeManager.h"
#include "client/stream/UdpConnector.h"
#include "client/stream/dtls/DtlsEntropyProvider.h"

namespace huestream {

// The shared_ptr is taken by value and moved on, which passes the reference along without another
// count change. The other functions here treat their arguments the same way where they forward
// them.
std::unique_ptr<IBasicGroupLightController> CreateDefaultBasicGroupLightController(
    std::shared_ptr<IBridgeHttpClient> http) {
  return std::make_unique<BasicGroupLightController>(std::move(http));
}

std::unique_ptr<IBridgeStorageAccessor> CreateDefaultBridgeStorageAccessor(const std::string& fileName,
                                                                           std::shared_ptr<AppSettings> appSettings,
                                                                           std::shared_ptr<BridgeSettings> settings) {
  return std::make_unique<BridgeFileStorageAccessor>(fileName, std::move(appSettings), std::move(settings));
}

std::unique_ptr<IConnect> CreateDefaultConnect(std::shared_ptr<IBridgeHttpClient> http,
                                               std::shared_ptr<IMessageDispatcher> dispatcher,
                                               std::shared_ptr<BridgeSettings> bridgeSettings,
                                               std::shared_ptr<AppSettings> appSettings,
                                               std::shared_ptr<IStream> stream,
                                               std::shared_ptr<IBridgeStorageAccessor> storageAccessor) {
  return std::make_unique<Connect>(std::move(http), std::move(dispatcher), std::move(bridgeSettings),
                                   std::move(appSettings), std::move(stream), std::move(storageAccessor));
}

// Builds from the inside out: the retriever goes into the checker and the checker into the
// monitor. appSettings must not be null, because it is dereferenced here. The override is reduced
// to a bool at this moment, so a later change to the setting does not alter the value this
// retriever was given.
std::unique_ptr<IConnectionMonitor> CreateDefaultConnectionMonitor(std::shared_ptr<IBridgeHttpClient> http,
                                                                   std::shared_ptr<AppSettings> appSettings) {
  auto retriever =
      std::make_shared<ConfigRetriever>(std::move(http), appSettings->GetActivationOverride() != 0, ConfigType::Full);
  auto checker = std::make_shared<BridgeStreamingChecker>(std::move(retriever));
  return std::make_unique<ConnectionMonitor>(std::move(checker));
}

std::unique_ptr<IConnector> CreateDefaultConnector(std::shared_ptr<Config> config) {
  // A null config is allowed and falls through to DTLS, as does any mode other than UDP.
  if (config && config->GetStreamingMode() == STREAMING_MODE_UDP) {
    return std::make_unique<UdpConnector>();
  }
  // Asks the entropy factory instead of naming DtlsEntropyProvider, so the connector uses whatever
  // provider that factory yields. The UDP path returns earlier and never requests one.
  std::shared_ptr<EntropyProviderBase> entropy = EntropyProviderFactory::Create();
  return std::make_unique<DtlsConnector>(std::move(entropy), nullptr);
}

std::unique_ptr<IHttpClient> CreateDefaultHttpClient() { return std::make_unique<HttpClient>(); }

std::unique_ptr<IMessageDispatcher> CreateDefaultMessageDispatcher() { return std::make_unique<MessageDispatcher>(); }

std::unique_ptr<IMessageTranslator> CreateDefaultMessageTranslator(std::string language) {
  return std::make_unique<DummyTranslator>(std::move(language));
}

std::unique_ptr<IMixer> CreateDefaultMixer(std::shared_ptr<AppSettings> appSettings) {
  return std::make_unique<Mixer>(std::move(appSettings));
}

// The connector arrives ready-made, so the choice between UDP and DTLS has already been taken by
// whoever created it and is not repeated here.
std::unique_ptr<IStream> CreateDefaultStream(std::shared_ptr<StreamSettings> streamSettings,
                                             std::shared_ptr<AppSettings> appSettings,
                                             std::shared_ptr<ITimeManager> timeManager,
                                             std::shared_ptr<IConnector> connector) {
  return std::make_unique<Stream>(std::move(streamSettings), std::move(appSettings), std::move(timeManager),
                                  std::move(connector));
}

std::unique_ptr<ITimeManager> CreateDefaultTimeManager() { return std::make_unique<TimeManager>(); }

std::unique_ptr<EntropyProviderBase> CreateDefaultEntropyProvider() { return std::make_unique<DtlsEntropyProvider>(); }

// A full specialisation of a member function is an ordinary, non-inline function, so these
// definitions belong in a single source file; in a header included by several sources they would
// be defined more than once. The returned function must stay convertible to the factory's Creator
// type, so a change to a CreateDefault parameter list has to be matched there.
template <>
BasicGroupLightControllerFactory::Creator BasicGroupLightControllerFactory::DefaultCreator() {
  return CreateDefaultBasicGroupLightController;
}
template <>
BridgeStorageAccessorFactory::Creator BridgeStorageAccessorFactory::DefaultCreator() {
  return CreateDefaultBridgeStorageAccessor;
}
template <>
ConnectFactory::Creator ConnectFactory::DefaultCreator() {
  return CreateDefaultConnect;
}
template <>
ConnectionMonitorFactory::Creator ConnectionMonitorFactory::DefaultCreator() {
  return CreateDefaultConnectionMonitor;
}
// Only the function is returned here. The streaming mode is looked at when the creator is called,
// so one creator can yield a UDP connector for one config and a DTLS connector for the next.
template <>
ConnectorFactory::Creator ConnectorFactory::DefaultCreator() {
  return CreateDefaultConnector;
}
template <>
HttpClientFactory::Creator HttpClientFactory::DefaultCreator() {
  return CreateDefaultHttpClient;
}
template <>
MessageDispatcherFactory::Creator MessageDispatcherFactory::DefaultCreator() {
  return CreateDefaultMessageDispatcher;
}
template <>
MessageTranslatorFactory::Creator MessageTranslatorFactory::DefaultCreator() {
  return CreateDefaultMessageTranslator;
}
template <>
MixerFactory::Creator MixerFactory::DefaultCreator() {
  return CreateDefaultMixer;
}
template <>
StreamFactoryEntry::Creator StreamFactoryEntry::DefaultCreator() {
  return CreateDefaultStream;
}
template <>
TimeManagerFactory::Creator TimeManagerFactory::DefaultCreator() {
  return CreateDefaultTimeManager;
}
// Belongs to the factory that CreateDefaultConnector turns to for its DTLS entropy.
template <>
EntropyProviderFactory::Creator EntropyProviderFactory::DefaultCreator() {
  return CreateDefaultEntropyProvider;
}

}  // namespace huestream
