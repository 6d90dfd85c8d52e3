#pragma once
// The switch for debugger output of the workers: on when "EnableDebug" is non-zero at the control's
// initialisation.

#include <atomic>

#include "include/KvDevice.h"

class CDebugLog {
 public:
  CDebugLog() = default;
  virtual ~CDebugLog() = default;

  // Reads "EnableDebug"; the switch stays as it was when the value cannot be read. S_OK.
  KvResult ReadSettings();
  // When on, formats at most 255 characters and hands them to the debugger.
  void Print(const char* format, ...) const
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

 private:
  std::atomic<bool> enabled_{false};
};
