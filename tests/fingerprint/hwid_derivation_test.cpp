/*
 * Checks Sha256Hex against known digests and checks how fingerprint text is composed from three
 * values. It also checks that DeriveHwid's output depends on every byte of that text. The third
 * vector and the AllNa test together show that DeriveHwid hashes the text followed by a fixed
 * suffix.
 */
#include <gtest/gtest.h>

#include "hwid_derivation.h"

namespace {

// This is the digest of the all-NA text plus its suffix. DeriveHwid of the all-NA text must equal
// it too.
constexpr char kAllNaHwid[] = "05929d2793075c9f29b122a3886ffe376ebf1c30f3b51b6614341bf8c313ce12";

struct DigestCase {
  const char* input;
  const char* hex;
};

class Sha256Vectors : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Vectors, MatchesKnownDigest) { EXPECT_EQ(Sha256Hex(GetParam().input), GetParam().hex); }

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    testing::Values(DigestCase{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                    DigestCase{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                    DigestCase{"GUID=NA;SYSUUID=NA;CPU=NA|QUVRA-T6083-PLMB", kAllNaHwid}));

TEST(Sha256Hex, HashesEveryByteGiven) {
  // A NUL inside the input is hashed like any byte; a C-string path would stop at it.
  EXPECT_EQ(Sha256Hex(std::string_view("a\0b", 3)), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
  // One million bytes takes the hash through many 64-byte blocks rather than one partial block.
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'x')), "1b977e9f84f1b26b6ed7f68b0498faee2385ea4125bd29adce4a7d9106ba3134");
}

TEST(ComposeFingerprintText, JoinsValuesUnderFixedKeysWithoutEscaping) {
  EXPECT_EQ(ComposeFingerprintText("NA", "NA", "NA"), "GUID=NA;SYSUUID=NA;CPU=NA");
  // Separators inside values are copied as they are, so the text is not a reversible encoding of
  // the three values.
  EXPECT_EQ(ComposeFingerprintText("a;b", "c=d", "e|f"), "GUID=a;b;SYSUUID=c=d;CPU=e|f");
  EXPECT_EQ(ComposeFingerprintText("", "", ""), "GUID=;SYSUUID=;CPU=");
}

TEST(DeriveHwid, AllNaGivesTheFixedHwid) { EXPECT_EQ(DeriveHwid("GUID=NA;SYSUUID=NA;CPU=NA"), kAllNaHwid); }

// The output is lowercase hex and the same input gives the same result. A change of letter case or
// a trailing blank changes it, so DeriveHwid itself normalises nothing.
TEST(DeriveHwid, EveryByteOfEveryValueCounts) {
  const std::string base = DeriveHwid(ComposeFingerprintText("guid", "uuid", "cpu"));
  ASSERT_EQ(base.size(), 64u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(DeriveHwid(ComposeFingerprintText("guid", "uuid", "cpu")), base);
  EXPECT_NE(DeriveHwid(ComposeFingerprintText("GUID", "uuid", "cpu")), base);
  EXPECT_NE(DeriveHwid(ComposeFingerprintText("guid", "uuiD", "cpu")), base);
  EXPECT_NE(DeriveHwid(ComposeFingerprintText("guid", "uuid", "cpu ")), base);
}

}  // namespace
