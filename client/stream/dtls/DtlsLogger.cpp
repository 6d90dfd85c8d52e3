/*
 * Formats tagged log lines and hands each to a plain function. WriteToLibraryLog is one such
 * function, and it strips the line end that Log adds.
 */
#include "client/stream/dtls/DtlsLogger.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <utility>

#include "support/Logger.h"

namespace huestream {

void WriteToLibraryLog(const char* text) {
  std::string_view line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  support::log_debug(support::LogComponent::StreamDtls, line);
}

DtlsLogger::DtlsLogger(LogFunction function, std::string tag) : function_(function), tag_(std::move(tag)) {}

void DtlsLogger::Log(const char* format, ...) const {
  if (function_ == nullptr) {
    return;
  }
  std::va_list arguments;
  va_start(arguments, format);
  // Formatting uses up an argument list, so the length is measured on this copy and the original
  // is kept for the writing.
  std::va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) {
    va_end(arguments);
    return;
  }

  std::string line;
  if (!tag_.empty()) {
    line = "[" + tag_ + "] ";
  }
  // With the tag "MBEDTLS_CLNT_W" and the message "Seeding ok" the prefix is 17, and the line is
  // 17 + 10 + 1 = 28 characters.
  const size_t prefix = line.size();
  // One more byte for the terminating zero that vsnprintf writes; it is replaced by the line end.
  line.resize(prefix + static_cast<size_t>(length) + 1);
  std::vsnprintf(line.data() + prefix, static_cast<size_t>(length) + 1, format, arguments);
  va_end(arguments);
  line.back() = '\n';
  function_(line.c_str());
}

}  // namespace huestream
