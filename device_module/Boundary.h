#pragma once
// Every call that the host makes ends here in a result code: no exception crosses into the host.

#include "include/KvDevice.h"

template <class Body>
KvResult GuardHostCall(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return E_FAIL;
  }
}
