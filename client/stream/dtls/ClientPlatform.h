#pragma once

#include <memory>
#include <utility>

#include "client/stream/dtls/DtlsLogger.h"
#include "client/stream/dtls/EntropyProviderBase.h"
#include "client/stream/dtls/TimerProvider.h"

namespace huestream {

// The services through which a DTLS engine reaches the random source and the clock, and its log function.
class ClientPlatform {
 public:
  ClientPlatform(LogFunction logFunction, std::shared_ptr<EntropyProviderBase> entropyProvider,
                 std::shared_ptr<TimerProvider> timerProvider)
      : entropyProvider_(std::move(entropyProvider)),
        timerProvider_(std::move(timerProvider)),
        logFunction_(logFunction) {}
  virtual ~ClientPlatform() = default;

  std::shared_ptr<EntropyProviderBase> GetEntropyProvider() const { return entropyProvider_; }
  std::shared_ptr<TimerProvider> GetTimerProvider() const { return timerProvider_; }
  // May be empty: then nothing is logged.
  LogFunction GetLogFunction() const { return logFunction_; }

 private:
  std::shared_ptr<EntropyProviderBase> entropyProvider_;
  std::shared_ptr<TimerProvider> timerProvider_;
  LogFunction logFunction_;
};

}  // namespace huestream
