#pragma once

#include <atomic>
#include <cstdint>

// Counts the calls of the global operator new, from every thread, while counting is on. The file behind
// it replaces the program's global allocation functions, so it goes into a program at most once (the
// library `kv_allocation_counter`).
namespace allocation_counter {

extern std::atomic<bool> counting;
extern std::atomic<uint64_t> allocations;

}  // namespace allocation_counter
