/*
 * Keeps a std::recursive_mutex inside the object's own bytes, so the thread that holds it may
 * enter again and must leave as many times as it entered.
 */
#include "platform/CriticalSection.h"

#include <mutex>
#include <new>

namespace platform {

// A standard library with a bigger mutex stops the build here.
static_assert(sizeof(std::recursive_mutex) <= 64 && alignof(std::recursive_mutex) <= 8);

namespace {
std::recursive_mutex& Mutex(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}
}  // namespace

CriticalSection::CriticalSection() { new (storage_) std::recursive_mutex(); }
CriticalSection::~CriticalSection() { Mutex(storage_).~recursive_mutex(); }
void CriticalSection::Enter() { Mutex(storage_).lock(); }
bool CriticalSection::TryEnter() { return Mutex(storage_).try_lock(); }
void CriticalSection::Leave() { Mutex(storage_).unlock(); }

}  // namespace platform
