/*
 * Works on plain descriptors, opened with O_CLOEXEC so that programs started by the process do not
 * inherit them. Log files and whole-file replacement share one write loop. A replacement goes
 * through a strict order of write, flush, close and rename, and the target's name is touched only
 * by the last of these.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace platform {
namespace {

// write may take fewer bytes than it was given: when 4 of 10 are taken, the next round offers the
// other 6. On failure some bytes may already be in the file.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      // A signal arrived before anything was written, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadFileContent(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

bool ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary;
  int fd = -1;
  // A name that is taken was left by a killed save of an earlier process with this id: the next
  // count is tried, and that file is left alone.
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temporary = path;
    // The counter is shared by all threads, so two saves running at once get different names.
    temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses a name that exists, which keeps this save from writing into another one's
    // file.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno != EEXIST && errno != EINTR) return false;
  }
  if (fd < 0) return false;
  // The mode above is filtered by the umask; owner-only it must be, whatever the umask.
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // close stands first so that it runs even when an earlier step failed; the other way round the
  // descriptor would leak.
  ok = (::close(fd) == 0) && ok;
  // Only flushed bytes get the target's name; renaming earlier could leave an incomplete file
  // there after a crash.
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // A failure from here on is not reported, because the new content is already in place.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool CreateFolder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat info {};
  // EEXIST also comes up for an ordinary file of that name, so stat must confirm a folder; a link
  // to a folder counts.
  return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

File File::CreateForWriting(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? File() : File(fd);
}

bool File::Write(const void* data, std::size_t size) {
  return IsOpen() && WriteAll(static_cast<int>(handle_), static_cast<const char*>(data), size);
}

int64_t File::SeekToEnd() {
  if (!IsOpen()) return -1;
  // The offset of the end, counted from the start, is the file's size.
  const off_t end = ::lseek(static_cast<int>(handle_), 0, SEEK_END);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

void File::Close() {
  if (IsOpen()) {
    ::close(static_cast<int>(handle_));
    handle_ = kInvalid;
  }
}

}  // namespace platform
