#pragma once

// The system's account of this process's memory, in KiB; -1 when it cannot be read. POSIX: the kernel's
// VmRSS and VmHWM; Windows: the working set and its peak (under Wine, the same figures of the process that
// runs the program).
namespace kvtest {

[[nodiscard]] long ResidentKib();      // resident now
[[nodiscard]] long PeakResidentKib();  // the most it has been resident

// The bytes of every allocation that the process holds now, in bytes (Windows: every heap's blocks in use,
// walked; POSIX: the allocator's count, the sanitizer's where one runs). It allocates nothing itself.
[[nodiscard]] long long HeapBytesInUse();

// The lowest thread-local slot that is free now (Windows: TLS index; POSIX: thread key), found by taking
// one and giving it back; -1 when none is free.
[[nodiscard]] int LowestFreeThreadSlot();

}  // namespace kvtest
