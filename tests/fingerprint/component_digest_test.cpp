// What a component's digest tells a licence, pinned to values worked out apart from the code: the digest
// of a placeholder, and the firmware default UUID as Windows shows it, by its text and by its digest.
#include <gtest/gtest.h>

#include <cctype>

#include "component_digest.h"
#include "hwid_derivation.h"

namespace {

// printf 'NA|MVHWID-COMPONENT-R1' | sha256sum
constexpr const char* kPlaceholderDigest = "97141434375bb82435cdd4e523834dc6693788b5f1086c2dd9f6ac954be7de3d";

TEST(ComponentDigest, IsTheReportsSaltedDigest) {
  EXPECT_EQ(PlaceholderComponentDigest(), kPlaceholderDigest);
  EXPECT_EQ(NothingReadHwid(), DeriveHwid("GUID=NA;SYSUUID=NA;CPU=NA"));
  EXPECT_EQ(ComponentDigest("x", [](std::string_view) { return std::string(); }), "");
}

struct SharedRow {
  const char* uuid;
  bool shared;
};

class SharedSystemUuid : public testing::TestWithParam<SharedRow> {};

TEST_P(SharedSystemUuid, IsKnownByItsTextAndItsDigest) {
  EXPECT_EQ(IsSharedSystemUuid(GetParam().uuid), GetParam().shared);
  std::string lower = GetParam().uuid;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(IsSharedSystemUuidDigest(ComponentDigest(lower)), GetParam().shared);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedSystemUuid,
                         testing::Values(SharedRow{"03000200-0400-0500-0006-000700080009", true},
                                         SharedRow{"03000200-0400-0500-0006-00070008000A", false},
                                         // The raw bytes in table order, as a reader that ignores the
                                         // first three fields' byte order would write them.
                                         SharedRow{"00020003-0004-0005-0006-000700080009", false},
                                         SharedRow{"03000200-0400-0500-0006-00070008000", false},
                                         SharedRow{"", false}));

}  // namespace
