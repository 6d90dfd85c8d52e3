/*
 * Starts the program from one quoted command line and waits on its process handle, which is closed
 * on both outcomes of the wait.
 */
#include <windows.h>

#include "tests/hosting/ChildProcess.h"

namespace hosting {

void SetEnvironment(const std::string& name, const std::string& value) {
  // The path conversion turns the narrow text into the wide text this call takes.
  SetEnvironmentVariableW(std::filesystem::path(name).wstring().c_str(),
                          std::filesystem::path(value).wstring().c_str());
}

std::optional<int> RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds timeout) {
  // Every word quoted; the words of these tests hold no quotes of their own.
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  for (const std::string& argument : arguments) {
    commandLine += L" \"" + std::filesystem::path(argument).wstring() + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // With no application name, the first quoted word names the program; the call may write into the
  // command line, hence the mutable data().
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  std::optional<int> code;
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    // Codes above INT_MAX turn negative: 0xC0000005 becomes -1073741819.
    if (GetExitCodeProcess(process.hProcess, &exitCode)) code = static_cast<int>(exitCode);
  } else {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only starts the ending, so this gives it up to 10 s to finish.
    WaitForSingleObject(process.hProcess, 10000);
  }
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace hosting
