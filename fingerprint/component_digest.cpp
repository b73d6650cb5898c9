#include "component_digest.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "hwid_derivation.h"
#include "identity_sources.h"

namespace {

// Board UUIDs that firmware ships unchanged on many boards, as the public lists of inventory and boot
// tools give them: FreeBSD's rc.d/hostid, GLPI's default inventory blacklist, and the FOG project's
// invalid host UUIDs. Each counts in both byte orders. Add an entry only with a public source, named here.
constexpr std::array<std::string_view, 15> kListedSharedUuids = {
    "03000200-0400-0500-0006-000700080009", "00020003-0004-0005-0006-000700080009",
    "07090201-0103-0301-0807-060504030201", "11111111-1111-1111-1111-111111111111",
    "11111111-2222-3333-4444-555555555555", "4c4c4544-0000-2010-8020-80c04f202020",
    "58585858-5858-5858-5858-585858585858", "890e2d14-cacd-45d1-ae66-bc80e8bfeb0f",
    "8e275844-178f-44a8-aceb-a7d7e5178c63", "dc698397-fa54-4cf2-82c8-b1b5307a6a7f",
    "fefefefe-fefe-fefe-fefe-fefefefefefe", "6ab5b300-538d-1014-9fb5-b0684d007b53",
    "01010101-0101-0101-0101-010101010101", "12345678-1234-5678-90ab-cddeefaabbcc",
    "ffffff00-ffff-ffff-ffff-ffffffffffff",
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16 bytes in the order the text shows them; nothing unless the text is 8-4-4-4-12 hex digits.
std::optional<SmbiosUuidBytes> BytesAsShown(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  SmbiosUuidBytes bytes{};
  for (std::size_t byte = 0; byte < 16; ++byte) {
    const std::size_t dashes = byte < 4 ? 0 : byte < 6 ? 1 : byte < 8 ? 2 : byte < 10 ? 3 : 4;
    const std::size_t offset = 2 * byte + dashes;
    const int high = HexValue(text[offset]);
    const int low = HexValue(text[offset + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[byte] = static_cast<std::uint8_t>(high * 16 + low);
  }
  constexpr std::array<std::size_t, 4> kDashes = {8, 13, 18, 23};
  for (const std::size_t dash : kDashes) {
    if (text[dash] != '-') return std::nullopt;
  }
  return bytes;
}

// The other byte order: the first three fields read as little-endian numbers, as SMBIOS stores them.
SmbiosUuidBytes OtherOrder(SmbiosUuidBytes bytes) {
  std::reverse(bytes.begin(), bytes.begin() + 4);
  std::reverse(bytes.begin() + 4, bytes.begin() + 6);
  std::reverse(bytes.begin() + 6, bytes.begin() + 8);
  return bytes;
}

bool AllAre(const std::uint8_t* first, const std::uint8_t* last, std::uint8_t value) {
  return std::all_of(first, last, [value](std::uint8_t b) { return b == value; });
}

std::string ComponentDigestInput(std::string_view normalisedValue) {
  std::string input(normalisedValue);
  input += '|';
  input += kComponentSalt;
  return input;
}

}  // namespace

std::string ComponentDigest(std::string_view normalisedValue, std::string (*sha256Hex)(std::string_view)) {
  return sha256Hex(ComponentDigestInput(normalisedValue));
}

std::string ComponentDigest(std::string_view normalisedValue) { return ComponentDigest(normalisedValue, Sha256Hex); }

std::string PlaceholderComponentDigest() { return ComponentDigest("NA"); }

std::string NothingReadHwid() { return DeriveHwid(ComposeFingerprintText("NA", "NA", "NA")); }

bool IsSharedSystemUuid(const SmbiosUuidBytes& bytes) {
  const std::uint8_t* b = bytes.data();
  // Whole families of boards: one value throughout, a number in the first field and nothing after it,
  // or nothing before the last field.
  if (AllAre(b, b + 16, b[0]) || AllAre(b + 4, b + 16, 0x00) || AllAre(b + 4, b + 16, 0xFF) ||
      AllAre(b, b + 10, 0x00)) {
    return true;
  }
  return std::any_of(kListedSharedUuids.begin(), kListedSharedUuids.end(), [&bytes](std::string_view listed) {
    const std::optional<SmbiosUuidBytes> shown = BytesAsShown(listed);
    return shown && (*shown == bytes || OtherOrder(*shown) == bytes);
  });
}

bool IsSharedSystemUuid(std::string_view uuidText) {
  // The source prints the first three fields little-endian: the table's own order is the other one.
  const std::optional<SmbiosUuidBytes> shown = BytesAsShown(uuidText);
  return shown && IsSharedSystemUuid(OtherOrder(*shown));
}

std::vector<std::string> SharedSystemUuidDigests() {
  std::vector<std::string> texts;
  for (const std::string_view listed : kListedSharedUuids) {
    const SmbiosUuidBytes shown = BytesAsShown(listed).value_or(SmbiosUuidBytes{});
    texts.push_back(FormatSmbiosUuid(shown));
    texts.push_back(FormatSmbiosUuid(OtherOrder(shown)));
  }
  for (unsigned value = 0; value < 256; ++value) {
    SmbiosUuidBytes bytes{};
    bytes.fill(static_cast<std::uint8_t>(value));
    texts.push_back(FormatSmbiosUuid(bytes));
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  // One hashing provider for all 270 of them: loading the provider's DLL for each cost every program
  // that reads a report seconds of processor time under Wine.
  Sha256Series series;
  std::vector<std::string> digests;
  for (const std::string& text : texts) {
    digests.push_back(series.Hex(ComponentDigestInput(text)));
    if (digests.back().empty()) return {};
  }
  std::sort(digests.begin(), digests.end());
  return digests;
}
