// The firmware's raw SMBIOS data, whole: header, Length, structures, through to the UUID text and the
// System Information strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "identity_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> table;
  if (!ExtractSmbiosTable(std::span(data, size), table)) return 0;
  // A string found is a whole string of the table: not empty, no zero byte inside.
  const SmbiosSystemStrings strings = FindSystemStrings(table);
  for (const std::optional<std::string>& text : {strings.manufacturer, strings.productName}) {
    if (text && (text->empty() || text->find('\0') != std::string::npos || text->size() > table.size())) std::abort();
  }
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
