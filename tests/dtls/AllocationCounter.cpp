/*
 * Replaces the program's global new and delete with versions over malloc and free that count
 * allocations while the flag is on.
 */
#include "tests/dtls/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace allocation_counter {

// Both are constant-initialised, so allocations made while the globals of other files are being
// constructed already find a valid flag.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace allocation_counter

// Every plain form of the global allocation functions, so that each allocation and its release meet.
namespace {

void* Allocate(std::size_t size) noexcept {
  if (allocation_counter::counting) {
    ++allocation_counter::allocations;
  }
  // malloc may return null for zero bytes, which the callers would take for a failure, so one byte
  // is asked for.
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
// A plain free fits each form below, since each new above takes its memory from malloc; the sizes
// are not needed.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
