#pragma once
// The library's objects as a host holds them: owned by the host once handed over, and destroyed through their
// slot 0 (`Destroy(1)`), never with the host's own delete, since the library allocated them.

#include <memory>

namespace kvhost {

struct DestroyThroughSlot {
  template <class T>
  void operator()(T* object) const {
    if (object != nullptr) object->Destroy(1);
  }
};

template <class T>
using HostPtr = std::unique_ptr<T, DestroyThroughSlot>;

}  // namespace kvhost
