#pragma once

#include <atomic>
#include <cstdint>

// Counts the calls of the global operator new, from every thread, while counting is on, and keeps the
// bytes that the program holds through it at any time. The file behind it replaces the program's global
// allocation functions, so it goes into a program at most once (the library `kv_allocation_counter`).
namespace allocation_counter {

extern std::atomic<bool> counting;
extern std::atomic<uint64_t> allocations;

// Bytes allocated through the global operator new and not yet freed, counting on or off. What is
// allocated with malloc directly (a C library's own) is not in it.
[[nodiscard]] int64_t HeldBytes();

}  // namespace allocation_counter
