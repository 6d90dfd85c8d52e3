/*
 * Load passes the dlopen handle, null on failure, to an object whose Unload gives it back once.
 * IsModuleLoaded uses no handle and searches the process's mapped objects instead.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "platform/posix/Utf8.h"

namespace platform {

DynamicLibrary DynamicLibrary::Load(const std::filesystem::path& path, std::string* error) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    // Reading the message also clears it, so it is fetched once and kept.
    const char* reason = ::dlerror();
    *error = reason ? reason : "dlopen failed";
  }
  return DynamicLibrary(handle);
}

void* DynamicLibrary::Symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

void DynamicLibrary::Unload() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    // Null keeps the destructor from closing the handle again after an explicit Unload.
    handle_ = nullptr;
  }
}

bool IsModuleLoaded(const std::wstring& fileName) {
  const std::string wanted = posix::WideToUtf8(fileName);
  struct Search {
    const std::string* wanted;
    bool found;
  } search{&wanted, false};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        // The main program is listed with an empty name and is passed over. Only the last path
        // component counts: "/usr/lib/libm.so.6" matches "libm.so.6".
        if (info->dlpi_name != nullptr && *info->dlpi_name != '\0' &&
            std::filesystem::path(info->dlpi_name).filename().native() == *s->wanted) {
          s->found = true;
          // A non-zero result ends the iteration.
          return 1;
        }
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace platform
