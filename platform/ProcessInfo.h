#pragma once
// Figures about the running process, for diagnostics and tests. Any thread.

#include <chrono>

namespace platform {

// CPU time that all threads of the process have used (user and kernel).
[[nodiscard]] std::chrono::nanoseconds ProcessCpuTime();

// The number of threads of the process; -1 when the system cannot say.
[[nodiscard]] int ProcessThreadCount();

}  // namespace platform
