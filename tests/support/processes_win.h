// Other processes a Windows test starts: reg.exe, winecfg.exe, or itself as a child.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

// Starts a process and returns it; the caller waits and closes.
inline PROCESS_INFORMATION StartProcess(std::wstring commandLine) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return {};
  }
  CloseHandle(process.hThread);
  process.hThread = nullptr;
  return process;
}

// Runs a process to its end; ~0 when it could not start or did not end in time.
inline DWORD RunProcess(const std::wstring& commandLine) {
  const PROCESS_INFORMATION process = StartProcess(commandLine);
  if (process.hProcess == nullptr) return ~0u;
  DWORD code = ~0u;
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace test_support
