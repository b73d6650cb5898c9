// The machine's identity values as a test sees them, read without the tool's code, and reg.exe to
// change the prefix's MachineGuid the way an administrator would.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/machine_values.h"
#include "support/processes_win.h"

namespace test_support {

// MachineGuid from the 64-bit view, with another call than the tool's; "NA" when absent.
inline std::string IndependentMachineGuid() {
  wchar_t text[256] = {};
  DWORD size = sizeof text;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return "NA";
  }
  const LSTATUS status = RegGetValueW(key, nullptr, L"MachineGuid", RRF_RT_REG_SZ, nullptr, text, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "NA";
  char utf8[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  return TrimOrNa(utf8);
}

// The UUID of the last type-1 structure, found by a plain walk over the raw SMBIOS data.
inline std::string IndependentSystemUuid() {
  constexpr DWORD kRsmb = 0x52534D42;
  const UINT size = GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
  std::vector<unsigned char> raw(size);
  if (size == 0 || GetSystemFirmwareTable(kRsmb, 0, raw.data(), size) != size) return "NA";
  return UuidOfLastSystemInformation(raw, 8);  // after the 8-byte header
}

inline std::string IndependentMachineHwid() {
  return HandWrittenHwid(IndependentMachineGuid(), IndependentSystemUuid(), IndependentCpuBrand());
}

// Runs reg.exe in the prefix's 64-bit view; its exit code, or ~0 when it could not run.
inline DWORD RunReg(const std::wstring& arguments) { return RunProcess(L"reg.exe " + arguments + L" /reg:64"); }

// reg.exe arguments that set MachineGuid to `data` of the given type.
inline std::wstring RegAddMachineGuid(const wchar_t* type, const std::wstring& data) {
  return L"add \"HKLM\\SOFTWARE\\Microsoft\\Cryptography\" /v MachineGuid /t " + std::wstring(type) + L" /d \"" + data +
         L"\" /f";
}

}  // namespace test_support
