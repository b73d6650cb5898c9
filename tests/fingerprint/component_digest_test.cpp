// What a component's digest tells a licence, pinned to values worked out apart from the code: the digest
// of a placeholder, and the board UUIDs that many boards share, by their text and by their digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "component_digest.h"
#include "hwid_derivation.h"
#include "support/shared_board_uuids.h"

namespace {

// printf 'NA|MVHWID-COMPONENT-R1' | sha256sum
constexpr const char* kPlaceholderDigest = "97141434375bb82435cdd4e523834dc6693788b5f1086c2dd9f6ac954be7de3d";

TEST(ComponentDigest, IsTheReportsSaltedDigest) {
  EXPECT_EQ(PlaceholderComponentDigest(), kPlaceholderDigest);
  EXPECT_EQ(NothingReadHwid(), DeriveHwid("GUID=NA;SYSUUID=NA;CPU=NA"));
  EXPECT_EQ(ComponentDigest("x", [](std::string_view) { return std::string(); }), "");
}

bool IsSharedSystemUuidDigest(const std::string& digest) {
  static const std::vector<std::string> digests = SharedSystemUuidDigests();
  return std::binary_search(digests.begin(), digests.end(), digest);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(SharedSystemUuid, EveryListedUuidInBothOrdersByTextAndDigest) {
  for (const char* listed : test_support::kListedSharedUuids) {
    for (const std::string& text : {std::string(listed), test_support::OtherByteOrder(listed)}) {
      SCOPED_TRACE(text);
      EXPECT_TRUE(IsSharedSystemUuid(text));
      EXPECT_TRUE(IsSharedSystemUuid(Lower(text)));
      std::string upper = text;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(IsSharedSystemUuid(upper));
      EXPECT_TRUE(IsSharedSystemUuidDigest(ComponentDigest(Lower(text))));
    }
  }
}

struct SharedRow {
  const char* uuid;
  bool shared;
  bool listedByDigest;  // a family with free bytes cannot be listed by digest
};

class SharedSystemUuidPattern : public testing::TestWithParam<SharedRow> {};

TEST_P(SharedSystemUuidPattern, IsKnownByItsBytesWhateverTheOrder) {
  const SharedRow& row = GetParam();
  EXPECT_EQ(IsSharedSystemUuid(row.uuid), row.shared);
  EXPECT_EQ(IsSharedSystemUuid(test_support::OtherByteOrder(row.uuid)), row.shared);
  EXPECT_EQ(IsSharedSystemUuidDigest(ComponentDigest(Lower(row.uuid))), row.listedByDigest);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedSystemUuidPattern,
                         testing::Values(SharedRow{"abababab-abab-abab-abab-abababababab", true, true},
                                         SharedRow{"02020202-0202-0202-0202-020202020202", true, true},
                                         // A number in the first group and nothing after it.
                                         SharedRow{"12345678-0000-0000-0000-000000000000", true, false},
                                         SharedRow{"deadbeef-ffff-ffff-ffff-ffffffffffff", true, false},
                                         // Nothing before the last group.
                                         SharedRow{"00000000-0000-0000-0000-123456789abc", true, false},
                                         // One byte off each family, and real boards.
                                         SharedRow{"00000000-0000-0000-0001-123456789abc", false, false},
                                         SharedRow{"12345678-0000-0000-0000-000000000001", false, false},
                                         SharedRow{"deadbeef-ffff-ffff-ffff-fffffffffffe", false, false},
                                         SharedRow{"abababab-abab-abab-abab-ababababab00", false, false},
                                         SharedRow{"03000200-0400-0500-0006-00070008000a", false, false},
                                         SharedRow{"4c4c4544-0042-3510-8048-b4c04f4e3732", false, false},
                                         SharedRow{"8d3f2a10-77c4-11e9-8f9e-2a86e4085a59", false, false},
                                         // Not a UUID as the source writes one.
                                         SharedRow{"03000200-0400-0500-0006-00070008000", false, false},
                                         SharedRow{"03000200-0400-0500-0006-0007000800090", false, false},
                                         SharedRow{"03000200+0400-0500-0006-000700080009", false, false},
                                         SharedRow{"0300020g-0400-0500-0006-000700080009", false, false},
                                         // One letter throughout, as a shared value would be, but no digit.
                                         SharedRow{"GGGGGGGG-GGGG-GGGG-GGGG-GGGGGGGGGGGG", false, false},
                                         SharedRow{"", false, false}));

TEST(SharedSystemUuid, NeitherTheEmptyNorThePlaceholderDigestIsOne) {
  EXPECT_FALSE(IsSharedSystemUuidDigest(""));
  EXPECT_FALSE(IsSharedSystemUuidDigest(kPlaceholderDigest));
}

}  // namespace
