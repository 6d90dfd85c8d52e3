#pragma once

#include <cstdint>

namespace bench {

// Calls of the global operator new in this process so far, from every thread. The benchmark replaces
// the global operator new and delete to count them; nothing else changes.
[[nodiscard]] uint64_t AllocationCount();

}  // namespace bench
