#pragma once
// Text for an attached debugger (Windows: OutputDebugStringA / OutputDebugStringW).
// On POSIX the text goes nowhere. Any thread may call these.

#include <string_view>

namespace platform {

void DebugOutputNarrow(std::string_view text);
void DebugOutputWide(std::wstring_view text);

}  // namespace platform
