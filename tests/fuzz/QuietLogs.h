#pragma once
// Log entries still go through the whole logger (formatting, redaction), but none reaches the
// console: millions of runs would otherwise spend their time printing.

#include "support/Logger.h"

namespace kvfuzz {

inline void QuietLogs() {
  static const bool done = [] {
    support::set_log_sink([](support::LogComponent, support::LogLevel, std::string_view) {});
    support::set_console_log_level(static_cast<support::LogLevel>(-1));  // below Error: nothing printed
    return true;
  }();
  (void)done;
}

}  // namespace kvfuzz
