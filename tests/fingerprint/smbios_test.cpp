/*
 * Builds SMBIOS structure tables byte by byte and checks the parsers against them: the UUID walk,
 * the manufacturer and product strings, UUID formatting, and extracting the table from the 8-byte
 * raw header. A structure is a type byte, a length byte and a handle, then its formatted area up
 * to that length, then a string set ended by a double zero. The walkers step from one structure to
 * the next this way. The truncation tests feed every prefix of a table to check that no read goes
 * past the span and that no partial value is returned.
 */
#include <gtest/gtest.h>

#include "identity_sources.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Formatting reverses the first three groups: bytes 00 11 22 33 give "33221100", 44 55 give "5544"
// and 66 77 give "7766". The last eight bytes are kept in order, giving "8899-aabbccddeeff".
const Bytes kUuid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
constexpr char kUuidText[] = "33221100-5544-7766-8899-aabbccddeeff";
// An empty string set is just its double-zero terminator.
const Bytes kNoStrings = {0, 0};

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A structure's formatted area: the 4-byte header, then zeros up to `length`.
Bytes Formatted(std::uint8_t type, std::uint8_t length) {
  // At least 4 bytes are allocated so the header exists even for lengths 0 and 3, while s[1] still
  // declares the given length.
  Bytes s(std::max<std::size_t>(length, 4), 0);
  s[0] = type;
  s[1] = length;
  return s;
}

// System Information with the given UUID at offset 8, and its string set.
Bytes SystemInfo(const Bytes& uuid, std::uint8_t length = 27, const Bytes& strings = kNoStrings) {
  Bytes s = Formatted(1, length);
  std::copy(uuid.begin(), uuid.end(), s.begin() + 8);
  // The formatted area is cut back to exactly `length`, so the string set begins where the
  // declared length says it does.
  s.resize(length);
  return s + strings;
}

Bytes Prefix(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

// A type-0 structure of length 24 with zeros in its formatted area. With type 127 it stands for an
// end-of-table structure.
Bytes Other(std::uint8_t type = 0, const Bytes& strings = kNoStrings) { return Formatted(type, 24) + strings; }

struct WalkCase {
  const char* name;
  Bytes table;
  std::string expected;
};

class SmbiosWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(SmbiosWalk, FindsUuid) { EXPECT_EQ(FindSystemUuid(GetParam().table), GetParam().expected); }

const Bytes kZeros(16, 0x00);
const Bytes kOnes(16, 0xFF);
// Only the last byte is zero, so the value is neither all-zero nor all-ones, and it is formatted
// rather than refused.
const Bytes kAlmostOnes = Bytes(15, 0xFF) + Bytes{0x00};
const Bytes kOtherUuid = Bytes(15, 0x01) + Bytes{0x02};
const std::string kOtherUuidText = "01010101-0101-0101-0101-010101010102";
const Bytes kVendorStrings = {'V', 'e', 'n', 'd', 'o', 'r', 0, 'B', 'I', 'O', 'S', 0, 0};

// The rows show the walk's rules. A type-1 structure of length 24 is skipped, while 25 is used. A
// later usable UUID replaces an earlier one, but a placeholder does not. A declared length below 4
// stops the walk even when a good structure follows. A type-127 structure does not stop it. The
// UUID is still read when the formatted area ends exactly at the table's end with no string set.
INSTANTIATE_TEST_SUITE_P(
    Tables, SmbiosWalk,
    testing::Values(WalkCase{"Plain", SystemInfo(kUuid), kUuidText},
                    WalkCase{"AfterStructureWithStrings", Other(0, kVendorStrings) + SystemInfo(kUuid), kUuidText},
                    WalkCase{"Length24IsPassedBy", SystemInfo(kUuid, 24), ""},
                    WalkCase{"Length25IsUsed", SystemInfo(kUuid, 25), kUuidText},
                    WalkCase{"AllZeroUuid", SystemInfo(kZeros), ""}, WalkCase{"AllOnesUuid", SystemInfo(kOnes), ""},
                    WalkCase{"AlmostAllOnes", SystemInfo(kAlmostOnes), "ffffffff-ffff-ffff-ffff-ffffffffff00"},
                    WalkCase{"SecondOfTwoWins", SystemInfo(kUuid) + SystemInfo(kOtherUuid), kOtherUuidText},
                    WalkCase{"PlaceholderDoesNotReplace", SystemInfo(kUuid) + SystemInfo(kZeros), kUuidText},
                    WalkCase{"Length3EndsWalk", Formatted(0, 3) + kNoStrings + SystemInfo(kUuid), ""},
                    WalkCase{"Length0EndsWalk", Formatted(0, 0) + kNoStrings + SystemInfo(kUuid), ""},
                    WalkCase{"LengthOnePastEnd", Prefix(SystemInfo(kUuid), 26), ""},
                    WalkCase{"FormattedAreaEndsAtEnd", Prefix(SystemInfo(kUuid), 27), kUuidText},
                    WalkCase{"StringSetWithoutDoubleZero", Other() + SystemInfo(kUuid, 27, {'a', 'b', 0}), kUuidText},
                    WalkCase{"AfterEndOfTable", Formatted(127, 4) + kNoStrings + SystemInfo(kUuid), kUuidText},
                    WalkCase{"FewerThanFourBytes", Bytes{1, 27, 0}, ""}, WalkCase{"Empty", Bytes{}, ""},
                    WalkCase{"NoSystemInformation", Other(0, kVendorStrings) + Other(127), ""}),
    [](const testing::TestParamInfo<WalkCase>& p) { return std::string(p.param.name); });

// Each prefix from 0 to the full size must give either nothing or the complete UUID, never garbage
// or a read past the span.
TEST(SmbiosWalk, EveryTruncationOfATableEndsSafely) {
  const Bytes table = Other(0, kVendorStrings) + SystemInfo(kUuid, 27, kVendorStrings) + Formatted(127, 4) + kNoStrings;
  for (std::size_t n = 0; n <= table.size(); ++n) {
    const std::string uuid = FindSystemUuid(std::span(table.data(), n));
    EXPECT_TRUE(uuid.empty() || uuid == kUuidText) << n;
  }
}

// System Information naming string `manufacturer` at offset 4 and `product` at offset 5, then its strings.
Bytes NamedSystemInfo(std::uint8_t manufacturer, std::uint8_t product, const Bytes& strings, std::uint8_t length = 27) {
  // Offsets 4 and 5 hold 1-based string numbers into this structure's own string set. A number of
  // 0 names no string.
  Bytes s = Formatted(1, length);
  s[4] = manufacturer;
  s[5] = product;
  return s + strings;
}

// String 1 is "Acme" and string 2 is "Box 9".
const Bytes kMakerStrings = {'A', 'c', 'm', 'e', 0, 'B', 'o', 'x', ' ', '9', 0, 0};
using Text = std::optional<std::string>;

struct StringsCase {
  const char* name;
  Bytes table;
  Text manufacturer;
  Text product;
};

class SmbiosStrings : public testing::TestWithParam<StringsCase> {};

TEST_P(SmbiosStrings, FindsManufacturerAndProduct) {
  const SmbiosSystemStrings found = FindSystemStrings(GetParam().table);
  EXPECT_EQ(found.manufacturer, GetParam().manufacturer);
  EXPECT_EQ(found.productName, GetParam().product);
}

// The rows show that a length of 8 is enough for both strings while 7 gives neither. Strings come
// only from the type-1 structure's own set. Of two type-1 structures the last wins. A string
// without its terminating zero is not returned.
INSTANTIATE_TEST_SUITE_P(
    Tables, SmbiosStrings,
    testing::Values(
        StringsCase{"Plain", NamedSystemInfo(1, 2, kMakerStrings), "Acme", "Box 9"},
        StringsCase{"Swapped", NamedSystemInfo(2, 1, kMakerStrings), "Box 9", "Acme"},
        StringsCase{"NumberZeroNamesNone", NamedSystemInfo(0, 2, kMakerStrings), std::nullopt, "Box 9"},
        StringsCase{"NumberPastTheSet", NamedSystemInfo(1, 3, kMakerStrings), "Acme", std::nullopt},
        StringsCase{"EmptySet", NamedSystemInfo(1, 2, kNoStrings), std::nullopt, std::nullopt},
        StringsCase{"Smbios20Length8", NamedSystemInfo(1, 2, kMakerStrings, 8), "Acme", "Box 9"},
        StringsCase{"Length7IsPassedBy", NamedSystemInfo(1, 2, kMakerStrings, 7), std::nullopt, std::nullopt},
        StringsCase{"AfterOtherStructure", Other(0, kVendorStrings) + NamedSystemInfo(1, 2, kMakerStrings), "Acme",
                    "Box 9"},
        StringsCase{"OtherStructuresStringsAreNotTaken", Other(0, kVendorStrings) + NamedSystemInfo(1, 2, kNoStrings),
                    std::nullopt, std::nullopt},
        StringsCase{"LastOfTwoWins", NamedSystemInfo(1, 2, kMakerStrings) + NamedSystemInfo(2, 1, {'X', 0, 'Y', 0, 0}),
                    "Y", "X"},
        StringsCase{"StringRunsPastTheEnd", NamedSystemInfo(1, 2, {'A', 'c', 'm', 'e', 0, 'B', 'o', 'x'}), "Acme",
                    std::nullopt},
        StringsCase{"NoSystemInformation", Other(0, kVendorStrings), std::nullopt, std::nullopt},
        StringsCase{"Empty", Bytes{}, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<StringsCase>& p) { return std::string(p.param.name); });

// A truncated string is never returned in part, so each field is either absent or complete.
TEST(SmbiosStrings, EveryTruncationEndsSafelyWithAWholeStringOrNone) {
  const Bytes table = Other(0, kVendorStrings) + NamedSystemInfo(1, 2, kMakerStrings);
  for (std::size_t n = 0; n <= table.size(); ++n) {
    const SmbiosSystemStrings found = FindSystemStrings(std::span(table.data(), n));
    EXPECT_TRUE(!found.manufacturer || *found.manufacturer == "Acme") << n;
    EXPECT_TRUE(!found.productName || *found.productName == "Box 9") << n;
  }
}

TEST(FormatSmbiosUuid, ReadsFirstThreeGroupsLittleEndian) {
  EXPECT_EQ(FormatSmbiosUuid(std::span<const std::uint8_t, 16>(kUuid.data(), 16)), kUuidText);
}

// The raw header has the major version in byte 1 and the table length little-endian in bytes 4 to
// 7. For example, 0x01020304 is written as 04 03 02 01. The table bytes follow.
Bytes RawData(std::uint8_t major, std::uint32_t length, const Bytes& table) {
  Bytes raw = {0,
               major,
               0,
               0,
               static_cast<std::uint8_t>(length),
               static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length >> 16),
               static_cast<std::uint8_t>(length >> 24)};
  return raw + table;
}

struct RawCase {
  const char* name;
  Bytes raw;
  bool ok;
  std::size_t tableSize;
};

class SmbiosRawData : public testing::TestWithParam<RawCase> {};

TEST_P(SmbiosRawData, ExtractsStructureTable) {
  Bytes table = {0xAB};
  // The caller's buffer starts as {0xAB}, so both a replaced and an untouched buffer can be told
  // apart.
  EXPECT_EQ(ExtractSmbiosTable(GetParam().raw, table), GetParam().ok);
  if (GetParam().ok) {
    ASSERT_EQ(table.size(), GetParam().tableSize);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), GetParam().raw.begin() + 8));
  } else {
    EXPECT_EQ(table, Bytes{0xAB}) << "a failed fetch leaves the caller's buffer as it was";
  }
}

const Bytes kTable = SystemInfo(kUuid);
const auto kTableSize = static_cast<std::uint32_t>(kTable.size());

// The declared length may be less than or equal to what follows the header, and anything after it
// is ignored. One byte too many is refused, as are 0xFFFFFFF8, which wraps to 0 when 8 is added in
// 32 bits, and 0xFFFFFFFF. Fewer than 8 bytes fails, and a zero length succeeds with an empty
// table.
INSTANTIATE_TEST_SUITE_P(Cases, SmbiosRawData,
                         testing::Values(RawCase{"SevenBytes", Bytes(7, 0), false, 0},
                                         RawCase{"HeaderOnly", RawData(2, 0, {}), true, 0},
                                         RawCase{"LengthZero", RawData(2, 0, kTable), true, 0},
                                         RawCase{"LengthIsRest", RawData(2, kTableSize, kTable), true, kTable.size()},
                                         RawCase{"LengthOneTooMany", RawData(2, kTableSize + 1, kTable), false, 0},
                                         RawCase{"LengthWrapsAround", RawData(2, 0xFFFFFFF8, kTable), false, 0},
                                         RawCase{"LengthMax", RawData(2, 0xFFFFFFFF, kTable), false, 0},
                                         RawCase{"TrailingBytesIgnored",
                                                 RawData(2, kTableSize, kTable + Bytes{1, 2, 3}), true, kTable.size()}),
                         [](const testing::TestParamInfo<RawCase>& p) { return std::string(p.param.name); });

// Majors 2 and 3 give the same table and UUID, so the version byte does not steer parsing.
TEST(SmbiosRawData, VersionBytesDoNotChangeTheUuid) {
  for (const std::uint8_t major : {std::uint8_t{2}, std::uint8_t{3}}) {
    Bytes table;
    ASSERT_TRUE(ExtractSmbiosTable(RawData(major, kTableSize, kTable), table));
    EXPECT_EQ(FindSystemUuid(table), kUuidText);
  }
}

}  // namespace
