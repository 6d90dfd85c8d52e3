#include <windows.h>

#include "tests/common/ChildProcess.h"

namespace kvtest {

void SetEnvironment(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(std::filesystem::path(name).wstring().c_str(),
                          std::filesystem::path(value).wstring().c_str());
}

ChildProcess ChildProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  for (const std::string& argument : arguments) {
    commandLine += L" \"" + std::filesystem::path(argument).wstring() + L"\"";
  }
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
  const auto process = reinterpret_cast<HANDLE>(handle_);
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return true;
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) exitCode_ = static_cast<int>(code);
  CloseHandle(process);
  handle_ = kNone;
  return false;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (handle_ != kNone &&
      WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    Kill();
    return std::nullopt;
  }
  (void)Running();  // reaps it
  return exitCode_;
}

void ChildProcess::Kill() {
  if (handle_ == kNone) return;
  const auto process = reinterpret_cast<HANDLE>(std::exchange(handle_, kNone));
  TerminateProcess(process, 1);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  exitCode_.reset();
}

}  // namespace kvtest
