#pragma once

#include <string>

namespace huestream {

// Receives one complete, zero-terminated log line.
using LogFunction = void (*)(const char* text);

// Hands the line (without its line end) to the library's log as a debug entry of the DTLS stream. A
// library writes nothing into its host's standard streams: this is where the DTLS client's lines go when
// nobody gives it another function.
void WriteToLibraryLog(const char* text);

// A log function with a tag. Each message is formatted printf-style, without a length limit, and handed to
// the function as "[tag] message\n" ("message\n" when the tag is empty). Without a function nothing is
// formatted at all, so a silent logger costs nothing.
class DtlsLogger {
 public:
  DtlsLogger(LogFunction function, std::string tag);

  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  LogFunction GetFunction() const { return function_; }

 private:
  LogFunction function_;
  std::string tag_;
};

}  // namespace huestream
