#pragma once
// Slot 0 of the module's interfaces is Destroy(flags) in place of a virtual destructor (see
// include/KvDevice.h). These helpers give a final class that slot and let the module own such objects.

#include <memory>
#include <type_traits>

// The body of Destroy for a final class: runs its destructor and, with bit 0 of the flags, frees it.
// Returns the object's address, as the host family's deleting destructor does.
template <class T>
void* DestroyObject(T* self, unsigned int flags) {
  static_assert(std::is_final_v<T>, "only a final class knows its own destructor");
  if ((flags & 1) != 0) {
    delete self;
  } else {
    self->~T();
  }
  return self;
}

// Owns an object through its Destroy slot.
struct DestroyDeleter {
  template <class T>
  void operator()(T* object) const {
    if (object != nullptr) object->Destroy(1);
  }
};
template <class T>
using DestroyPtr = std::unique_ptr<T, DestroyDeleter>;
