#pragma once
// Files: whole-file reading and replacing, folder creation, and an open file for
// appending log lines. Paths are std::filesystem::path (wide on Windows).
//
// The free functions may be called from any thread; one File object from one
// thread at a time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Reads the whole file. Empty optional when it cannot be opened or read.
[[nodiscard]] std::optional<std::string> ReadFileContent(const std::filesystem::path& path);

// Replaces the file's content in one step: the bytes go to a temporary file
// beside it, are flushed to the disk, and the temporary file is renamed over
// the target. A crash or a failure leaves the old content or the new, never a
// mix, and a failure removes the temporary file. On POSIX the file is readable
// and writable by its owner only. The folder must exist. Returns false on
// failure; the old file is then untouched.
//
// The temporary file is "<path>.tmp<process id>-<count>"; a name that is
// taken (a killed save's file) is skipped and left as it is, up to
// kTemporaryNameAttempts of them in a row.
[[nodiscard]] bool ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes);
inline constexpr int kTemporaryNameAttempts = 4096;

// Creates one folder. True when it exists afterwards (also when it did before).
bool CreateFolder(const std::filesystem::path& path);

// An open file for writing, owned: the destructor closes it.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, kInvalid);
    }
    return *this;
  }
  ~File() { Close(); }

  // Creates the file anew (an existing one is emptied) for writing, shared with
  // other readers and writers. Returns a closed File on failure.
  [[nodiscard]] static File CreateForWriting(const std::filesystem::path& path);

  [[nodiscard]] bool IsOpen() const { return handle_ != kInvalid; }

  // Appends the bytes at the current position. False on a failed or short write.
  bool Write(const void* data, std::size_t size);

  // Moves the position to the end and returns the file's size; -1 on failure.
  int64_t SeekToEnd();

  // Closes the file; harmless when it is not open.
  void Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  explicit File(intptr_t handle) : handle_(handle) {}
  intptr_t handle_ = kInvalid;
};

}  // namespace platform
