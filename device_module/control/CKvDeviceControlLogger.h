#pragma once
// The tracing control: the plain control, and one text line for every set, every get and every event
// (custom frames and input mappings excepted), to the debugger output and to the trace log in the folder
// "Log" beside the library. A line names the library, the descriptor, the outcome, the operation, the
// feature, the value as text and, for sets and gets, the milliseconds the call took.
//
// Tracing never changes a result. The trace lock keeps one control's lines whole; the plain operation runs
// outside it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device_module/control/CKvDeviceControl.h"
#include "platform/CriticalSection.h"

class CKvDeviceControlLogger : public CKvDeviceControl {
 public:
  CKvDeviceControlLogger() = default;

  KvResult SetFeatureValue(KvU32 featureId, FeatureValueHeader* value) override;
  KvResult GetFeatureValue(KvU32 featureId, FeatureValueHeader* value) override;
  // Opens the trace log beside the library, measures the counter, then the plain initialisation.
  KvResult Init() override;
  KvResult NotifyEvent(uint32_t featureId, uint32_t eventType, const void* data, uint32_t size,
                       uint32_t queued) override;

  // "<verb>\t <feature>\t <value> (<n>ms)"; nothing for a feature without record or value text.
  void LogCall(KvResult result, const char* verb, uint32_t featureId, const void* value, int64_t elapsedMs);
  // "(<library>) <descriptor>:\t <outcome>\t <message>\n", to the debugger and the log file.
  void WriteLogLine(KvResult result, std::string_view message);
  // The value as text of at most 511 bytes; none for custom frames and input mappings, whose calls leave
  // no line.
  [[nodiscard]] static std::optional<std::string> FormatValue(const FeatureRecord& record, const void* value);

  // The outcome as the line shows it: "OK  ", "ABORT " or "FAIL ".
  [[nodiscard]] static const char* OutcomeText(KvResult result);

 protected:
  ~CKvDeviceControlLogger() = default;

 private:
  KvResult TimeAndLog(const char* verb, KvU32 featureId, FeatureValueHeader* value, bool set);
  [[nodiscard]] const FeatureRecord* FindRecord(uint32_t featureId) const;

  platform::CriticalSection traceLock_;
  double ticksPerMillisecond_ = 1.0;
  std::string libraryName_;  // the library's file name without extension
};
