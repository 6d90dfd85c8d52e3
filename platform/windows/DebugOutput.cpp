#include "platform/DebugOutput.h"

#include <windows.h>

#include <string>

namespace platform {

void DebugOutputNarrow(std::string_view text) { OutputDebugStringA(std::string(text).c_str()); }

}  // namespace platform
