#pragma once

#include <string>

namespace huestream {

// Receives one complete, zero-terminated log line.
using LogFunction = void (*)(const char* text);

// Prints the text to the standard output as it stands.
void PrintToStandardOutput(const char* text);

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
