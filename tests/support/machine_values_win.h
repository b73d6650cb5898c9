// The machine's identity values as a test sees them, read without the tool's code, and reg.exe to
// change the prefix's MachineGuid the way an administrator would.
#pragma once

#include <cpuid.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hwid_derivation.h"
#include "support/processes_win.h"

namespace test_support {

inline std::string TrimOrNa(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s.empty() ? "NA" : s;
}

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
  std::string uuid = "NA";
  std::size_t at = 8;
  while (at + 4 <= raw.size()) {
    const unsigned char type = raw[at];
    const unsigned char length = raw[at + 1];
    if (length < 4) break;
    if (type == 1 && length >= 25 && at + 24 < raw.size()) {
      const unsigned char* u = &raw[at + 8];
      char text[40];
      std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[3],
                    u[2], u[1], u[0], u[5], u[4], u[7], u[6], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
      uuid = text;
    }
    at += length;
    while (at + 1 < raw.size() && (raw[at] != 0 || raw[at + 1] != 0)) ++at;
    at += 2;
  }
  return uuid;
}

inline std::string IndependentCpuBrand() {
  unsigned int regs[12] = {};
  for (unsigned int i = 0; i < 3; ++i) {
    __cpuid_count(0x80000002 + i, 0, regs[4 * i], regs[4 * i + 1], regs[4 * i + 2], regs[4 * i + 3]);
  }
  char text[49] = {};
  std::memcpy(text, regs, 48);
  return TrimOrNa(text);
}

// The fingerprint text and salt written out here; only SHA-256 is the tool's, tested against its vectors.
inline std::string IndependentMachineHwid() {
  const std::string text = "GUID=" + IndependentMachineGuid() + ";SYSUUID=" + IndependentSystemUuid() +
                           ";CPU=" + IndependentCpuBrand() + "|QUVRA-T6083-PLMB";
  return Sha256Hex(text);
}

// Runs reg.exe in the prefix's 64-bit view; its exit code, or ~0 when it could not run.
inline DWORD RunReg(const std::wstring& arguments) { return RunProcess(L"reg.exe " + arguments + L" /reg:64"); }

// reg.exe arguments that set MachineGuid to `data` of the given type.
inline std::wstring RegAddMachineGuid(const wchar_t* type, const std::wstring& data) {
  return L"add \"HKLM\\SOFTWARE\\Microsoft\\Cryptography\" /v MachineGuid /t " + std::wstring(type) + L" /d \"" + data +
         L"\" /f";
}

}  // namespace test_support
