// The three machine properties the HWID is made of, and how they are read and collected.
// Every source returns the empty string when its value is not available.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct IdentityValues {
  std::string machineGuid;
  std::string systemUuid;
  std::string cpuBrand;
};

// The registry's MachineGuid as UTF-8, exactly as stored (on Linux: the first line of /etc/machine-id).
std::string ReadMachineGuid();

// The processor brand string from CPUID leaves 0x80000002..4, up to its first NUL, blanks kept.
std::string ReadCpuBrandString();

// The SMBIOS System Information UUID as 36 lowercase characters, or empty.
std::string ReadSystemUuid();

// Replaces `table` with the SMBIOS structure table; false (and `table` untouched) on any failure.
bool FetchSmbiosTable(std::vector<std::uint8_t>& table);

// The structure table inside the firmware's raw SMBIOS data (an 8-byte header, then Length bytes).
bool ExtractSmbiosTable(std::span<const std::uint8_t> rawData, std::vector<std::uint8_t>& table);

// Walks a structure table; the UUID of the last System Information structure that has a usable one.
std::string FindSystemUuid(std::span<const std::uint8_t> table);

// The System Information structure's manufacturer and product name, from its string set; each absent
// when the structure names no string or the string cannot be found.
struct SmbiosSystemStrings {
  std::optional<std::string> manufacturer;
  std::optional<std::string> productName;
};

// Walks a structure table; the strings of the last System Information structure (SMBIOS 2.0 and later).
SmbiosSystemStrings FindSystemStrings(std::span<const std::uint8_t> table);

// The firmware's System Information strings; both absent when the table cannot be read.
SmbiosSystemStrings ReadSystemStrings();

// b3b2b1b0-b5b4-b7b6-b8b9-b10..b15, lowercase.
std::string FormatSmbiosUuid(std::span<const std::uint8_t, 16> uuid);

struct CpuidRegisters {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};
using CpuidFunction = CpuidRegisters (*)(std::uint32_t leaf);

// CPUID with ECX = 0; all zeros where the instruction does not exist.
CpuidRegisters ExecuteCpuid(std::uint32_t leaf);
std::string ReadCpuBrandStringWith(CpuidFunction cpuid);

// Where collection reads its values; the real machine's sources unless a test says otherwise.
struct IdentitySources {
  std::string (*readMachineGuid)() = ReadMachineGuid;
  std::string (*readCpuBrandString)() = ReadCpuBrandString;
  std::string (*readSystemUuid)() = ReadSystemUuid;
};

// Reads GUID, CPU brand, then system UUID, and normalises each; no field is ever empty.
IdentityValues CollectIdentityValues(const IdentitySources& sources = {});

// The two halves of collection, for front ends that report what each source gave.
IdentityValues ReadRawIdentityValues(const IdentitySources& sources = {});
IdentityValues NormalizeIdentityValues(const IdentityValues& raw);
