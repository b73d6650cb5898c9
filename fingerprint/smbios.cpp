// The SMBIOS structure walk: bytes in, UUID text out. Every step checks its bounds before it reads.
#include <algorithm>

#include "hex.h"
#include "identity_sources.h"

namespace {

constexpr std::size_t kRawHeaderSize = 8;
constexpr std::size_t kStructureHeaderSize = 4;
constexpr std::uint8_t kSystemInformationType = 1;
// The UUID occupies offsets 8..23, yet only structures of SMBIOS 2.1 and later (Length 25) carry one.
constexpr std::size_t kMinSystemInformationLength = 0x19;
constexpr std::size_t kUuidOffset = 8;
// SMBIOS 2.0's System Information already names its manufacturer (offset 4) and product (offset 5).
constexpr std::size_t kMinSystemStringsLength = 8;
constexpr std::size_t kManufacturerOffset = 4;
constexpr std::size_t kProductNameOffset = 5;

std::uint32_t ReadLittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsPlaceholderUuid(std::span<const std::uint8_t, 16> uuid) {
  const auto all = [&uuid](std::uint8_t b) {
    return std::all_of(uuid.begin(), uuid.end(), [b](std::uint8_t x) { return x == b; });
  };
  return all(0x00) || all(0xFF);
}

// One structure of the table: where its formatted area starts and ends, and where its string set ends.
struct Structure {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t stringsEnd = 0;  // one past the set's second zero byte
};

// Calls `visit` for each whole structure, in order, until the table ends or a structure is malformed.
template <typename Visit>
void WalkStructures(std::span<const std::uint8_t> table, Visit visit) {
  std::size_t cursor = 0;
  const std::size_t end = table.size();
  while (end - cursor >= kStructureHeaderSize) {
    const std::size_t length = table[cursor + 1];
    if (length < kStructureHeaderSize || length > end - cursor) break;
    // The string set ends at the first pair of zero bytes.
    std::size_t i = cursor + length;
    while (i + 1 < end && (table[i] != 0 || table[i + 1] != 0)) ++i;
    const bool whole = i + 1 < end;
    visit(table[cursor], Structure{cursor, length, whole ? i + 2 : end});
    if (!whole) break;
    cursor = i + 2;
  }
}

// String `number` (1-based) of a structure's string set; absent for 0 or a number past the set.
std::optional<std::string> StructureString(std::span<const std::uint8_t> table, const Structure& s,
                                           std::uint8_t number) {
  if (number == 0) return std::nullopt;
  std::size_t at = s.start + s.length;
  for (std::uint8_t n = 1;; ++n) {
    std::size_t stop = at;
    while (stop < s.stringsEnd && table[stop] != 0) ++stop;
    // An empty string ends the set; a string without its zero runs past the table's end.
    if (stop == at || stop >= s.stringsEnd) return std::nullopt;
    if (n == number) {
      return std::string(table.begin() + static_cast<std::ptrdiff_t>(at),
                         table.begin() + static_cast<std::ptrdiff_t>(stop));
    }
    at = stop + 1;
  }
}

}  // namespace

bool ExtractSmbiosTable(std::span<const std::uint8_t> rawData, std::vector<std::uint8_t>& table) {
  if (rawData.size() < kRawHeaderSize) return false;
  const std::uint32_t length = ReadLittleEndian32(rawData.data() + 4);
  if (length > rawData.size() - kRawHeaderSize) return false;
  const auto structures = rawData.subspan(kRawHeaderSize, length);
  table.assign(structures.begin(), structures.end());
  return true;
}

std::string FindSystemUuid(std::span<const std::uint8_t> table) {
  std::string result;
  WalkStructures(table, [&](std::uint8_t type, const Structure& s) {
    if (type != kSystemInformationType || s.length < kMinSystemInformationLength) return;
    const std::span<const std::uint8_t, 16> uuid(table.data() + s.start + kUuidOffset, 16);
    if (!IsPlaceholderUuid(uuid)) result = FormatSmbiosUuid(uuid);
  });
  return result;
}

SmbiosSystemStrings FindSystemStrings(std::span<const std::uint8_t> table) {
  SmbiosSystemStrings result;
  WalkStructures(table, [&](std::uint8_t type, const Structure& s) {
    if (type != kSystemInformationType || s.length < kMinSystemStringsLength) return;
    result.manufacturer = StructureString(table, s, table[s.start + kManufacturerOffset]);
    result.productName = StructureString(table, s, table[s.start + kProductNameOffset]);
  });
  return result;
}

std::string FormatSmbiosUuid(std::span<const std::uint8_t, 16> uuid) {
  // The first three fields are little-endian numbers, the last two stand in table order.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string text;
  text.reserve(36);
  for (int n = 0; n < 16; ++n) {
    if (n == 4 || n == 6 || n == 8 || n == 10) text += '-';
    AppendHexByte(text, uuid[static_cast<std::size_t>(kOrder[n])]);
  }
  return text;
}
