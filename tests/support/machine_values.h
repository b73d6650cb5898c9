// What the machine's identity values must give, worked out without the tool's code: trimming, the
// SMBIOS walk and CPUID written out here, the fingerprint text written by hand. Only SHA-256 is the
// tool's, and it is tested against its own vectors.
#pragma once

#include <cpuid.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hwid_derivation.h"

namespace test_support {

inline std::string TrimOrNa(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s.empty() ? "NA" : s;
}

// The UUID of the last type-1 structure whose UUID is not all zeros or all F, by a plain walk over a
// structure table from `at`; "NA" when there is none.
inline std::string UuidOfLastSystemInformation(const std::vector<unsigned char>& raw, std::size_t at) {
  std::string uuid = "NA";
  while (at + 4 <= raw.size()) {
    const unsigned char type = raw[at];
    const unsigned char length = raw[at + 1];
    if (length < 4) break;
    if (type == 1 && length >= 25 && at + 24 < raw.size()) {
      const unsigned char* u = &raw[at + 8];
      const std::vector<unsigned char> zeros(16, 0x00);
      const std::vector<unsigned char> ones(16, 0xFF);
      if (std::memcmp(u, zeros.data(), 16) != 0 && std::memcmp(u, ones.data(), 16) != 0) {
        char text[40];
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[3],
                      u[2], u[1], u[0], u[5], u[4], u[7], u[6], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
        uuid = text;
      }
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

// The fingerprint text and salt written out here, for values already normalised.
inline std::string HandWrittenHwid(const std::string& guid, const std::string& uuid, const std::string& cpu) {
  return Sha256Hex("GUID=" + guid + ";SYSUUID=" + uuid + ";CPU=" + cpu + "|QUVRA-T6083-PLMB");
}

}  // namespace test_support
