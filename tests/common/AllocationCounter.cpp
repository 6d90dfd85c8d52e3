#include "tests/common/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace allocation_counter {

std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};

}  // namespace allocation_counter

// Every form without an alignment is replaced, so that what one of them allocates another frees (a
// sanitizer checks that they match); the aligned forms stay the library's own.
namespace {

void* Allocate(std::size_t size) noexcept {
  if (allocation_counter::counting.load(std::memory_order_relaxed)) {
    allocation_counter::allocations.fetch_add(1, std::memory_order_relaxed);
  }
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* memory = Allocate(size)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
