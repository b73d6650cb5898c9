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
  std::size_t cursor = 0;
  const std::size_t end = table.size();
  while (end - cursor >= kStructureHeaderSize) {
    const std::uint8_t type = table[cursor];
    const std::size_t length = table[cursor + 1];
    if (length < kStructureHeaderSize || length > end - cursor) break;

    if (type == kSystemInformationType && length >= kMinSystemInformationLength) {
      const std::span<const std::uint8_t, 16> uuid(table.data() + cursor + kUuidOffset, 16);
      if (!IsPlaceholderUuid(uuid)) result = FormatSmbiosUuid(uuid);
    }

    // Skip the string set: it ends at the first pair of zero bytes.
    std::size_t i = cursor + length;
    while (i + 1 < end && (table[i] != 0 || table[i + 1] != 0)) ++i;
    if (i + 1 >= end) break;
    cursor = i + 2;
  }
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

std::string ReadSystemUuid() {
  std::vector<std::uint8_t> table;
  if (!FetchSmbiosTable(table)) return {};
  return FindSystemUuid(table);
}
