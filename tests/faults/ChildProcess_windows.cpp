/*
 * Starts a program with CreateProcessW and keeps its process handle, which stays open after the
 * program ends, until Kill closes it.
 */
#include <windows.h>

#include <string>

#include "tests/faults/ChildProcess.h"

namespace faults {

ChildProcess ChildProcess::Start(const std::filesystem::path& program) {
  // The quotes keep a path with spaces in one piece, and the string is not const because
  // CreateProcessW may write into it.
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return ChildProcess();
  }
  CloseHandle(process.hThread);
  return ChildProcess(reinterpret_cast<long long>(process.hProcess));
}

bool ChildProcess::Running() {
  if (handle_ == kNone) return false;
  return WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

void ChildProcess::Kill() {
  if (handle_ == kNone) return;
  const auto process = reinterpret_cast<HANDLE>(std::exchange(handle_, kNone));
  TerminateProcess(process, 1);
  // TerminateProcess only begins the end, so the wait makes sure that the program is gone.
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}

}  // namespace faults
