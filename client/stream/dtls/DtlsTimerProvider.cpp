/*
 * Measures the DTLS retransmission delays by polling: SetDelay notes the start, and GetDelay
 * compares the time elapsed since then with both delays.
 */
#include "client/stream/dtls/DtlsTimerProvider.h"

#include <utility>

namespace huestream {

DtlsTimerProvider::DtlsTimerProvider() : DtlsTimerProvider([] { return std::chrono::steady_clock::now(); }) {}

// clock_ is declared before startPoint_, so it is ready when startPoint_ is initialised by calling
// it.
DtlsTimerProvider::DtlsTimerProvider(Clock clock) : clock_(std::move(clock)), startPoint_(clock_()) {}

void DtlsTimerProvider::UpdateCurrentTime() {
  currentTime_ = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - startPoint_).count();
}

void DtlsTimerProvider::SetDelay(uint32_t intermediateMs, uint32_t finalMs) {
  UpdateCurrentTime();
  intermediateDelay_ = intermediateMs;
  finalDelay_ = finalMs;
  snapshotTime_ = currentTime_;
}

int64_t DtlsTimerProvider::NowMs() {
  UpdateCurrentTime();
  return currentTime_;
}

int32_t DtlsTimerProvider::GetDelay() {
  UpdateCurrentTime();
  const int64_t elapsed = currentTime_ - snapshotTime_;
  if (finalDelay_ == 0) {
    return -1;
  }
  if (elapsed < 0) {
    return 0;
  }
  // The final delay is tested first: with 100 and 400 ms, 150 ms elapsed gives 1 and 400 ms gives
  // 2.
  if (elapsed >= finalDelay_) {
    return 2;
  }
  if (elapsed >= intermediateDelay_) {
    return 1;
  }
  return 0;
}

}  // namespace huestream
