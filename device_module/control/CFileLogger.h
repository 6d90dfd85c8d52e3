#pragma once
// The trace log: a UTF-16 file (no byte-order mark) shared by every tracing control of the process. The
// first Open creates it empty (or, when that fails, the same name with "_2" appended) and writes the start
// banner; it stays open until Close, which the library's unloading runs, and which writes the end banner.
// At the end of the process the banner is written only when no other thread was ended holding the lock.
// When the file reaches the roll-over size it is emptied before the next line.
//
// Any thread may call any operation: one lock serialises opening, writing, the roll-over and closing, so
// every line reaches the file whole.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/File.h"

class CFileLogger {
 public:
  static constexpr int64_t kRollOverBytes = 10'000'000;

  explicit CFileLogger(int64_t rollOverBytes = kRollOverBytes) : rollOverBytes_(rollOverBytes) {}
  CFileLogger(const CFileLogger&) = delete;
  CFileLogger& operator=(const CFileLogger&) = delete;
  virtual ~CFileLogger();

  // Enables the logger with a level threshold; creates the file only when none is open yet.
  void Open(uint32_t level, const std::filesystem::path& path);
  // One line: time, process and thread prefix, the text, "\r\n". Dropped when the logger is disabled or the
  // level is above the threshold; a failed write is ignored.
  void Write(uint32_t level, std::u16string_view text);
  // Writes the end banner, closes the file and disables the logger.
  void Close();

  [[nodiscard]] bool IsOpen() const;
  // The requested path, also when the "_2" file was opened.
  [[nodiscard]] std::filesystem::path path() const;

  // Line end as the log wants it: a lone "\n" becomes "\r\n", a line without an end gets one.
  static void EnsureLineEnd(std::u16string& line);
  // The banner format (one %s) applied to the local date, "%02d %s %04d @ %02d:%02d".
  static std::u16string FormatBanner(const char* format);

 private:
  std::u16string FormatPrefix() const;
  void CheckSize();
  void CloseLocked();
  void WriteText(std::u16string_view text);

  const int64_t rollOverBytes_;
  mutable std::mutex lock_;
  platform::File file_;
  std::filesystem::path path_;
  uint32_t threshold_ = 0;
  bool enabled_ = false;
  bool timePrefix_ = true;
};

// The one file logger of the library.
CFileLogger& GlobalFileLogger();

// Writes one line of narrow (UTF-8) text to the global file logger.
void LogPrintf(uint32_t level, std::string_view text);
