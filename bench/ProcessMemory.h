#pragma once

namespace bench {

// The kernel's account of this process's memory, in KiB; -1 when it cannot be read.
[[nodiscard]] long ResidentKib();      // resident now
[[nodiscard]] long PeakResidentKib();  // the most it has been resident

}  // namespace bench
