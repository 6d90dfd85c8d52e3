#pragma once

#include <atomic>

// Counts the C++ allocations of the whole program while counting is on.
namespace allocation_counter {

extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

}  // namespace allocation_counter
