#include "platform/DynamicLibrary.h"

#include <windows.h>

namespace platform {

DynamicLibrary DynamicLibrary::Load(const std::filesystem::path& path, std::string* error) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr && error != nullptr) *error = "LoadLibraryW failed with " + std::to_string(GetLastError());
  return DynamicLibrary(reinterpret_cast<void*>(module));
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Unload() {
  if (handle_ != nullptr) {
    FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
  }
}

bool IsModuleLoaded(const std::wstring& fileName) { return GetModuleHandleW(fileName.c_str()) != nullptr; }

}  // namespace platform
