#pragma once
// Well-known folders and the library's own location. Any thread may call these.

#include <optional>
#include <string>

namespace platform {

// The machine-wide application data folder (Windows: the shell's common
// application data folder, CSIDL_COMMON_APPDATA; POSIX: the value of
// KVHUE_COMMON_APPDATA when set, so tests can point it at a scratch folder,
// else /var/lib). Empty when the system cannot say.
[[nodiscard]] std::optional<std::wstring> CommonAppDataFolder();

// The process's current directory as narrow text, at most 260 characters as
// the Windows call allows; empty when it cannot be read or is longer.
[[nodiscard]] std::string CurrentDirectoryNarrow();

// Full path of the module (DLL or program) that contains this code; empty when
// the system cannot tell.
[[nodiscard]] std::wstring OwnModulePath();

}  // namespace platform
