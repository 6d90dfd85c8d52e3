#pragma once
// A loaded library, owned: the destructor unloads it (Windows: LoadLibraryW,
// GetProcAddress, FreeLibrary; POSIX: dlopen with RTLD_NOW | RTLD_LOCAL, dlsym,
// dlclose). One object from one thread at a time; loading and unloading must
// not happen inside a library's own initialisation.

#include <filesystem>
#include <string>
#include <utility>

namespace platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
      Unload();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~DynamicLibrary() { Unload(); }

  // Loads the library. A closed object when it cannot be loaded; `error` then
  // says why (when given).
  [[nodiscard]] static DynamicLibrary Load(const std::filesystem::path& path, std::string* error = nullptr);

  [[nodiscard]] bool IsLoaded() const { return handle_ != nullptr; }

  // The address of an exported symbol, or null.
  [[nodiscard]] void* Symbol(const char* name) const;
  template <typename F>
  [[nodiscard]] F SymbolAs(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

  // Unloads the library (one reference of the process's count); harmless when
  // not loaded.
  void Unload();

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// True when a module with this file name (for instance "KvHue0301.dll") is
// loaded in the process. POSIX: a library of that file name is mapped.
[[nodiscard]] bool IsModuleLoaded(const std::wstring& fileName);

}  // namespace platform
