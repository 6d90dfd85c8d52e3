/*
 * Takes its answers from the environment, the working directory and the dynamic linker, afresh on
 * each call.
 */
#include "platform/Paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/posix/Utf8.h"

namespace platform {

std::optional<std::wstring> CommonAppDataFolder() {
  const char* configured = std::getenv("KVHUE_COMMON_APPDATA");
  // A variable that is set but empty counts as not set.
  return posix::Utf8ToWide((configured && *configured) ? configured : "/var/lib");
}

std::string CurrentDirectoryNarrow() {
  // Room for 260 characters and the closing zero; getcwd fails on a longer path.
  char buffer[261];
  if (getcwd(buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

std::wstring OwnModulePath() {
  Dl_info info{};
  // Its address lies inside the module holding this code, so dladdr names that module and not the
  // host program.
  static const int anchor = 0;
  if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  if (!path.empty() && path.front() != '/') {
    // A program started through a relative path: make it absolute.
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) != nullptr) path = std::string(folder) + "/" + path;
  }
  return posix::Utf8ToWide(path).value_or(std::wstring());
}

}  // namespace platform
