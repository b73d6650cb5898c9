// The firmware's raw SMBIOS data, whole: header, Length, structures, through to the UUID text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "identity_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> table;
  if (!ExtractSmbiosTable(std::span(data, size), table)) return 0;
  const std::string uuid = FindSystemUuid(table);
  if (uuid.empty()) return 0;
  // Either nothing, or 36 lowercase hex digits with hyphens at 8, 13, 18 and 23.
  if (uuid.size() != 36) std::abort();
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = uuid[i];
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
  }
  if (uuid == "00000000-0000-0000-0000-000000000000" || uuid == "ffffffff-ffff-ffff-ffff-ffffffffffff") std::abort();
  return 0;
}
