#include "platform/DebugOutput.h"

namespace platform {

// No debugger channel on POSIX.
void DebugOutputNarrow(std::string_view) {}
void DebugOutputWide(std::wstring_view) {}

}  // namespace platform
