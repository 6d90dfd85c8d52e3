#include "support/Logger.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Mutex.h"
#include "support/NoDestructor.h"
#include "support/Secrets.h"

namespace support {
namespace {

constexpr std::array<std::string_view, 9> kComponentNames = {"network",     "support",   "core", "client", "stream",
                                                             "stream dtls", "discovery", "http", "device"};
constexpr std::array<std::string_view, 4> kLevelNames = {"error", "warning", "info", "debug"};

struct LoggerState {
  platform::Mutex lock;
  bool consoleOn = false;
  LogLevel consoleLevel = LogLevel::Info;
  bool fileOn = false;
  LogLevel fileLevel = LogLevel::Info;
  platform::File file;
  LogSink sink;
};

LoggerState& TheLogger() {
  static NoDestructor<LoggerState> state;
  return *state;
}

std::string FormatLine(LogComponent component, LogLevel level, std::string_view message) {
  const platform::LocalTime now = platform::CurrentLocalTime();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", now.year, now.month, now.day, now.hour,
                now.minute, now.second, now.millisecond);
  std::string line = stamp;
  line += '[';
  line += log_level_name(level);
  line += "] [";
  line += log_component_name(component);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

}  // namespace

std::string_view log_component_name(LogComponent component) {
  const auto index = static_cast<std::size_t>(component);
  return index < kComponentNames.size() ? kComponentNames[index] : "unknown";
}

std::string_view log_level_name(LogLevel level) {
  const auto index = static_cast<std::size_t>(level);
  return index < kLevelNames.size() ? kLevelNames[index] : "unknown";
}

bool log_enabled(LogLevel level) {
  LoggerState& state = TheLogger();
  std::lock_guard guard(state.lock);
  return (state.consoleOn && level <= state.consoleLevel) || (state.fileOn && level <= state.fileLevel) ||
         static_cast<bool>(state.sink);
}

void log(LogComponent component, LogLevel level, std::string_view message) {
  if (!log_enabled(level)) return;
  try {
    const std::string redacted = redact_secrets(message);
    const std::string line = FormatLine(component, level, redacted);
    LoggerState& state = TheLogger();
    std::lock_guard guard(state.lock);
    if (state.consoleOn && level <= state.consoleLevel) {
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (state.fileOn && level <= state.fileLevel) state.file.Write(line.data(), line.size());
    if (state.sink) state.sink(component, level, redacted);
  } catch (...) {
    // Out of memory while logging: the entry is lost, the caller goes on.
  }
}

void set_console_log_level(LogLevel level) {
  LoggerState& state = TheLogger();
  std::lock_guard guard(state.lock);
  state.consoleOn = true;
  state.consoleLevel = level;
}

bool enable_file_log(const std::filesystem::path& path, LogLevel level) {
  platform::File file = platform::File::CreateForWriting(path);
  if (!file.IsOpen()) return false;
  LoggerState& state = TheLogger();
  std::lock_guard guard(state.lock);
  state.file = std::move(file);
  state.fileOn = true;
  state.fileLevel = level;
  return true;
}

void disable_file_log() {
  platform::File closed;
  LoggerState& state = TheLogger();
  std::lock_guard guard(state.lock);
  state.fileOn = false;
  closed = std::move(state.file);
}

void set_log_sink(LogSink sink) {
  LogSink old;
  LoggerState& state = TheLogger();
  std::lock_guard guard(state.lock);
  old = std::move(state.sink);
  state.sink = std::move(sink);
}

}  // namespace support
