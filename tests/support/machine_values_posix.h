// The Linux machine's identity values as a test sees them, read without the tool's code.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/machine_values.h"

namespace test_support {

inline std::string IndependentMachineGuid() {
  std::ifstream file("/etc/machine-id");
  std::string line;
  std::getline(file, line);
  return TrimOrNa(line);
}

// The kernel's copy of the structure table, without the 8-byte header; readable by root only.
inline std::string IndependentSystemUuid() {
  std::ifstream file("/sys/firmware/dmi/tables/DMI", std::ios::binary);
  const std::vector<unsigned char> raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return UuidOfLastSystemInformation(raw, 0);
}

inline std::string IndependentMachineHwid() {
  return HandWrittenHwid(IndependentMachineGuid(), IndependentSystemUuid(), IndependentCpuBrand());
}

}  // namespace test_support
