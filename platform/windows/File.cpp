#include "platform/File.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace platform {

std::optional<std::string> ReadFileContent(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[16384];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return content;
}

bool ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // A name that is taken was left by a killed save of an earlier process with this id (Windows
  // reuses process ids soon): the next count is tried, and that file is left alone. A folder or a
  // file being deleted under that name answers "access denied", so what tells a taken name is
  // whether something is there.
  for (int attempt = 0; attempt < kTemporaryNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = path;
    temporary += L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetFileAttributesW(temporary.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return false;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (ok && left > 0) {
    const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    ok = WriteFile(file, data, chunk, &written, nullptr) && written == chunk;
    data += written;
    left -= written;
  }
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  if (ok) {
    // Another writer replacing the same file at this moment, or a reader that opened it without
    // sharing deletion, makes the rename fail for a moment: try again briefly before giving up.
    constexpr int kAttempts = 40;
    ok = false;
    for (int attempt = 0; attempt < kAttempts && !ok; ++attempt) {
      ok = MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      if (!ok) {
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
        Sleep(5);
      }
    }
  }
  if (!ok) DeleteFileW(temporary.c_str());
  return ok;
}

bool CreateFolder(const std::filesystem::path& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

File File::CreateForWriting(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return File();
  return File(reinterpret_cast<intptr_t>(file));
}

bool File::Write(const void* data, std::size_t size) {
  if (!IsOpen()) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes, chunk, &written, nullptr) || written != chunk) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

int64_t File::SeekToEnd() {
  if (!IsOpen()) return -1;
  LARGE_INTEGER zero{};
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), zero, &end, FILE_END)) return -1;
  return end.QuadPart;
}

void File::Close() {
  if (IsOpen()) {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kInvalid;
  }
}

}  // namespace platform
