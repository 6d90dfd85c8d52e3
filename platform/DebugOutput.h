#pragma once
// Text for an attached debugger (Windows: OutputDebugStringA). On POSIX the text
// goes nowhere. Any thread may call it.

#include <string_view>

namespace platform {

void DebugOutputNarrow(std::string_view text);

}  // namespace platform
