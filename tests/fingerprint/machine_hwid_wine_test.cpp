// The HWID of the Wine prefix's machine, recomputed here from first principles: the registry value
// read with another call, the firmware's type-1 structure found by a plain scan, CPUID issued directly.
#include <cpuid.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "hwid_derivation.h"

namespace {

constexpr DWORD kRsmb = 0x52534D42;

std::string Trim(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s.empty() ? "NA" : s;
}

std::string RegistryGuid() {
  wchar_t text[256] = {};
  DWORD size = sizeof text;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return "";
  }
  const LSTATUS status = RegGetValueW(key, nullptr, L"MachineGuid", RRF_RT_REG_SZ, nullptr, text, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "";
  char utf8[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  return utf8;
}

std::string FirmwareUuid() {
  const UINT size = GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
  std::vector<unsigned char> raw(size);
  GetSystemFirmwareTable(kRsmb, 0, raw.data(), size);
  std::string uuid = "NA";
  std::size_t at = 8;
  while (at + 4 <= raw.size()) {
    const unsigned char type = raw[at], length = raw[at + 1];
    if (type == 1 && length >= 25) {
      const unsigned char* u = &raw[at + 8];
      char text[40];
      std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[3],
                    u[2], u[1], u[0], u[5], u[4], u[7], u[6], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
      uuid = text;
    }
    at += length;
    while (at + 1 < raw.size() && (raw[at] || raw[at + 1])) ++at;
    at += 2;
  }
  return uuid;
}

std::string CpuBrand() {
  unsigned int regs[12] = {};
  for (unsigned int i = 0; i < 3; ++i)
    __cpuid(0x80000002 + i, regs[4 * i], regs[4 * i + 1], regs[4 * i + 2], regs[4 * i + 3]);
  char text[49] = {};
  std::memcpy(text, regs, 48);
  return Trim(text);
}

TEST(ComputeMachineHwid, EqualsAnIndependentDerivation) {
  const std::string guid = Trim(RegistryGuid());
  const std::string uuid = FirmwareUuid();
  const std::string cpu = CpuBrand();
  ASSERT_NE(guid, "NA") << "every new prefix has a MachineGuid";
  ASSERT_EQ(uuid.size(), 36u) << "Wine synthesises a type-1 structure with the host's UUID";
  ASSERT_NE(cpu, "NA");
  const std::string text = "GUID=" + guid + ";SYSUUID=" + uuid + ";CPU=" + cpu + "|QUVRA-T6083-PLMB";
  EXPECT_EQ(ComputeMachineHwid(), Sha256Hex(text)) << text;
}

}  // namespace
