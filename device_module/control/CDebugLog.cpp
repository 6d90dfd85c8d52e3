/*
 * Keeps a switch, loaded from the registry, that Print tests before it formats anything; text too
 * long for the stack buffer is cut, still zero-terminated, and then goes to the debugger.
 */
#include "device_module/control/CDebugLog.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "device_module/control/CRegistry.h"
#include "platform/DebugOutput.h"

KvResult CDebugLog::ReadSettings() {
  const CRegistry registry(kSettingsKey);
  uint32_t value = 0;
  if (registry.ReadDword(kEnableDebugValue, value) >= 0) enabled_ = value != 0;
  return S_OK;
}

void CDebugLog::Print(const char* format, ...) const {
  if (!enabled_ || format == nullptr) return;
  char text[256] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  platform::DebugOutputNarrow(text);
}
