#pragma once
// Figures about the running process, for diagnostics and tests, and whether it is ending. Any thread.

#include <chrono>

namespace platform {

// CPU time that all threads of the process have used (user and kernel).
[[nodiscard]] std::chrono::nanoseconds ProcessCpuTime();

// The number of threads of the process; -1 when the system cannot say.
[[nodiscard]] int ProcessThreadCount();

// The same, less the workers of the system's thread pool: those begin in the system's native layer (on
// Windows its ntdll), come and go as the pool sees fit and end by themselves some seconds after their last
// work, so they belong to no caller. POSIX has no such pool: all threads.
[[nodiscard]] int ProcessThreadCountOutsideSystemPool();

// The number of handles the process holds open (Windows: kernel object handles; POSIX: file
// descriptors); -1 when the system cannot say. Where the system's own count is always 0 (Wine), the
// open handle values are counted one by one, which takes some milliseconds.
[[nodiscard]] int ProcessHandleCount();

// Whether the process is ending while the library is loaded. On Windows the system has then ended every
// other thread wherever it was, maybe holding a lock that nobody will release, before the library's static
// objects are destroyed: what runs from here on must wait for no lock that another thread may have held.
// The library's entry point sets it (Windows only; on POSIX the other threads go on running while a
// process ends, so nothing sets it there).
[[nodiscard]] bool ProcessIsEnding();
void SetProcessIsEnding();

}  // namespace platform
