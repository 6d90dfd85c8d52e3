#pragma once
// The library's logger. Every entry has a component and a level. The console
// (standard error) and the file output are off until configured: the library
// lives in its host's process and writes nothing into the host's standard
// streams, so only a program of its own (a tool, a test) turns the console on.
// Every line passes through the secret redaction (support/Secrets.h) before it
// is written anywhere, so registered user names and keys never appear.
//
// Every function may be called from any thread, at any time, also before the
// first use of anything else and during unloading; logging never throws.

#include <filesystem>
#include <functional>
#include <string_view>

namespace support {

enum class LogComponent { Network, Support, Core, Client, Stream, StreamDtls, Discovery, Http, Device };
enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

// "network", "support", "core", "client", "stream", "stream dtls", "discovery", "http", "device"
[[nodiscard]] std::string_view log_component_name(LogComponent component);
// "error", "warning", "info", "debug"
[[nodiscard]] std::string_view log_level_name(LogLevel level);

// Writes one entry. Texts are taken as UTF-8 and copied; a line feed is added.
void log(LogComponent component, LogLevel level, std::string_view message);
inline void log_error(LogComponent c, std::string_view m) { log(c, LogLevel::Error, m); }
inline void log_warning(LogComponent c, std::string_view m) { log(c, LogLevel::Warning, m); }
inline void log_info(LogComponent c, std::string_view m) { log(c, LogLevel::Info, m); }
inline void log_debug(LogComponent c, std::string_view m) { log(c, LogLevel::Debug, m); }

// True when an entry of this level would reach any output; lets a caller skip
// building an expensive message.
[[nodiscard]] bool log_enabled(LogLevel level);

// Turns the console on, showing entries up to `level`.
void set_console_log_level(LogLevel level);

// Creates (emptying it) a log file that receives entries up to `level`. False when
// the file cannot be opened; the file output then stays as it was.
bool enable_file_log(const std::filesystem::path& path, LogLevel level);
// Closes the log file; the file output is off again.
void disable_file_log();

// A replaceable extra output for every entry up to Debug, after redaction (tests
// read what was logged through it). An empty function removes it. The function
// runs on the logging thread under the logger's lock: it must not log.
using LogSink = std::function<void(LogComponent, LogLevel, std::string_view redactedMessage)>;
void set_log_sink(LogSink sink);

}  // namespace support
