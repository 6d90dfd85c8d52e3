#include "tests/common/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocation_counter {

std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};

namespace {
std::atomic<int64_t> held{0};
}  // namespace

int64_t HeldBytes() { return held.load(); }

}  // namespace allocation_counter

// Every form without an alignment is replaced, so that what one of them allocates another frees (a
// sanitizer checks that they match); the aligned forms stay the library's own. Each block carries its
// size in a header in front of it, as far ahead as any type's alignment, so that a free knows what it
// gives back.
namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(std::size_t));

void* Allocate(std::size_t size) noexcept {
  if (allocation_counter::counting.load(std::memory_order_relaxed)) {
    allocation_counter::allocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (size > static_cast<std::size_t>(-1) - kHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  allocation_counter::held.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return block + kHeader;
}

void* AllocateOrThrow(std::size_t size) {
  if (void* memory = Allocate(size)) {
    return memory;
  }
  throw std::bad_alloc();
}

void Free(void* memory) noexcept {
  if (memory == nullptr) return;
  auto* block = static_cast<unsigned char*>(memory) - kHeader;
  allocation_counter::held.fetch_sub(static_cast<int64_t>(*reinterpret_cast<std::size_t*>(block)),
                                     std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { Free(memory); }
void operator delete[](void* memory) noexcept { Free(memory); }
void operator delete(void* memory, std::size_t) noexcept { Free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { Free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { Free(memory); }
