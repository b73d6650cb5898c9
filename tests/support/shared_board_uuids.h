// Board UUIDs that many boards share, written out apart from the tool's code: the public lists of
// inventory and boot tools (FreeBSD's rc.d/hostid, GLPI's default blacklist, the FOG project's invalid
// host UUIDs) as their texts show them, and one board of each family with free bytes.
#pragma once

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

inline constexpr std::array<const char*, 15> kListedSharedUuids = {
    "03000200-0400-0500-0006-000700080009", "00020003-0004-0005-0006-000700080009",
    "07090201-0103-0301-0807-060504030201", "11111111-1111-1111-1111-111111111111",
    "11111111-2222-3333-4444-555555555555", "4c4c4544-0000-2010-8020-80c04f202020",
    "58585858-5858-5858-5858-585858585858", "890e2d14-cacd-45d1-ae66-bc80e8bfeb0f",
    "8e275844-178f-44a8-aceb-a7d7e5178c63", "dc698397-fa54-4cf2-82c8-b1b5307a6a7f",
    "fefefefe-fefe-fefe-fefe-fefefefefefe", "6ab5b300-538d-1014-9fb5-b0684d007b53",
    "01010101-0101-0101-0101-010101010101", "12345678-1234-5678-90ab-cddeefaabbcc",
    "ffffff00-ffff-ffff-ffff-ffffffffffff",
};

// One board of each family: one value throughout, a number in the first group and nothing after it (00
// or FF), nothing before the last group.
inline constexpr std::array<const char*, 5> kSharedUuidFamilies = {
    "abababab-abab-abab-abab-abababababab", "12345678-0000-0000-0000-000000000000",
    "deadbeef-ffff-ffff-ffff-ffffffffffff", "00000000-0000-0000-0000-123456789abc",
    "02020202-0202-0202-0202-020202020202",
};

// The same 16 bytes in the other order: each of the first three groups' bytes reversed. Any other text
// than a UUID's stays as it is.
inline std::string OtherByteOrder(const std::string& text) {
  std::string out = text;
  if (text.size() != 36) return out;
  for (const auto& [at, length] : {std::pair{0, 8}, std::pair{9, 4}, std::pair{14, 4}}) {
    for (int i = 0; i < length; i += 2) {
      out[static_cast<std::size_t>(at + i)] = text[static_cast<std::size_t>(at + length - 2 - i)];
      out[static_cast<std::size_t>(at + i + 1)] = text[static_cast<std::size_t>(at + length - 1 - i)];
    }
  }
  return out;
}

// Every listed UUID in both orders, then the families.
inline std::vector<std::string> EverySharedUuid() {
  std::vector<std::string> all;
  for (const char* listed : kListedSharedUuids) {
    all.emplace_back(listed);
    all.push_back(OtherByteOrder(listed));
  }
  all.insert(all.end(), kSharedUuidFamilies.begin(), kSharedUuidFamilies.end());
  return all;
}

}  // namespace test_support
