#include "platform/DebugOutput.h"

namespace platform {

// No debugger channel on POSIX.
void DebugOutputNarrow(std::string_view) {}

}  // namespace platform
