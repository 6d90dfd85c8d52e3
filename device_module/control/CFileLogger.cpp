#include "device_module/control/CFileLogger.h"

#include <array>
#include <cstdio>

#include "device_module/Utf16.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"

namespace {

constexpr std::array<const char*, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Loaded with the library; its destructor closes the log when the library is unloaded.
CFileLogger g_fileLogger;

}  // namespace

CFileLogger& GlobalFileLogger() { return g_fileLogger; }

void LogPrintf(uint32_t level, std::string_view text) { g_fileLogger.Write(level, Utf8ToUtf16(text)); }

CFileLogger::~CFileLogger() {
  if (!platform::ProcessIsEnding()) {
    Close();
    return;
  }
  // The process ends: another thread may have been ended in the middle of a line, holding the lock for
  // ever. The end banner is written only when nobody holds it; otherwise the log stays as that thread left
  // it, and the system closes the file.
  std::unique_lock lock(lock_, std::try_to_lock);
  if (lock.owns_lock()) CloseLocked();
}

bool CFileLogger::IsOpen() const {
  std::lock_guard lock(lock_);
  return file_.IsOpen();
}

std::filesystem::path CFileLogger::path() const {
  std::lock_guard lock(lock_);
  return path_;
}

void CFileLogger::Open(uint32_t level, const std::filesystem::path& path) {
  std::lock_guard lock(lock_);
  threshold_ = level;
  enabled_ = true;
  if (file_.IsOpen()) return;  // a later control writes into the first one's file
  file_ = platform::File::CreateForWriting(path);
  if (!file_.IsOpen()) {
    std::filesystem::path fallback = path;
    fallback += "_2";
    file_ = platform::File::CreateForWriting(fallback);
  }
  if (!file_.IsOpen()) return;
  path_ = path;
  WriteText(FormatBanner("===== Starting Log: %s ======\r\n\r\n"));
}

void CFileLogger::Write(uint32_t level, std::u16string_view text) {
  std::lock_guard lock(lock_);
  if (level > threshold_ || !enabled_) return;
  CheckSize();
  std::u16string line = FormatPrefix();
  line += text;
  EnsureLineEnd(line);
  WriteText(line);
}

void CFileLogger::Close() {
  std::lock_guard lock(lock_);
  CloseLocked();
}

void CFileLogger::CloseLocked() {
  if (file_.IsOpen()) {
    WriteText(FormatBanner("\r\n=====  Ending Log: %s ======\r\n"));
    file_.Close();
  }
  enabled_ = false;
}

void CFileLogger::CheckSize() {
  if (path_.empty() || !file_.IsOpen()) return;
  if (file_.SeekToEnd() < rollOverBytes_) return;
  file_.Close();
  file_ = platform::File::CreateForWriting(path_);  // no banner after a roll-over
}

void CFileLogger::WriteText(std::u16string_view text) {
  if (!file_.IsOpen() || text.empty()) return;
  (void)file_.Write(text.data(), text.size() * sizeof(char16_t));
}

std::u16string CFileLogger::FormatPrefix() const {
  char prefix[96] = {};
  int length = 0;
  if (timePrefix_) {
    const platform::LocalTime now = platform::CurrentLocalTime();
    length = std::snprintf(prefix, sizeof(prefix), "[%04d%02d%02d %02d:%02d:%02d.%03d]", now.year, now.month, now.day,
                           now.hour, now.minute, now.second, now.millisecond);
    if (length < 0) length = 0;
  }
  std::snprintf(prefix + length, sizeof(prefix) - length, "[%s%u:%s%u]", "ProcID", platform::CurrentProcessId(), "TID",
                platform::CurrentThreadId());
  return Utf8ToUtf16(prefix);
}

void CFileLogger::EnsureLineEnd(std::u16string& line) {
  const size_t n = line.size();
  if (n >= 2 && line[n - 2] == u'\r' && line[n - 1] == u'\n') return;
  if (n >= 2 && (line[n - 2] == u'\r' || line[n - 2] == u'\n')) return;
  if (n >= 1 && line[n - 1] == u'\n') {
    line.insert(n - 1, 1, u'\r');
    return;
  }
  line += u"\r\n";
}

std::u16string CFileLogger::FormatBanner(const char* format) {
  const platform::LocalTime now = platform::CurrentLocalTime();
  const char* month = now.month >= 1 && now.month <= 12 ? kMonthNames[now.month - 1] : "";
  char date[64] = {};
  std::snprintf(date, sizeof(date), "%02d %s %04d @ %02d:%02d", now.day, month, now.year, now.hour, now.minute);
  char banner[160] = {};
  std::snprintf(banner, sizeof(banner), format, date);
  return Utf8ToUtf16(banner);
}
