#pragma once
// Process-wide objects that must never be destroyed: a static destructor runs
// when the library is unloaded, under the loader lock, where joining a thread or
// touching another library would hang or crash. The object lives in static
// storage, so nothing is allocated for it and nothing leaks across reloads.
// A lock or condition variable inside one is the platform's (platform/Mutex.h):
// the Windows threading runtime gives a standard one kernel objects when it is
// first contended or waited on, which only its destructor would free.
//
// Use as a function-local static: `static NoDestructor<Registry> registry;`.

#include <new>
#include <utility>

namespace support {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;
  ~NoDestructor() = default;  // deliberately leaves T alone

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  T* operator->() { return &get(); }
  T& operator*() { return get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace support
