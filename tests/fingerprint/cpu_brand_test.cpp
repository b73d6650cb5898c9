/*
 * Tests brand-string assembly through a fake CPUID. The fake serves the highest extended leaf and
 * 48 brand bytes from globals, and records every leaf it is asked for. The expected results show
 * that the brand stops at its first NUL and keeps leading blanks, and that nothing is read beyond
 * leaf 0x80000000 when the brand leaves are absent.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "identity_sources.h"

namespace {

// What the fake processor reports: its highest extended leaf and the 48 brand bytes.
std::uint32_t gHighestLeaf;
char gBrand[48];
std::vector<std::uint32_t> gLeavesAsked;

// Packs four brand bytes little-endian, so the byte at offset lands in the low byte of the
// register, as real processors report it.
std::uint32_t Word(int offset) {
  std::uint32_t w = 0;
  for (int i = 3; i >= 0; --i) w = w << 8 | static_cast<std::uint8_t>(gBrand[offset + i]);
  return w;
}

CpuidRegisters FakeCpuid(std::uint32_t leaf) {
  gLeavesAsked.push_back(leaf);
  if (leaf == 0x80000000) return {gHighestLeaf, 0x68747541, 0x444D4163, 0x69746E65};
  // Leaves 0x80000002, 0x80000003 and 0x80000004 map to bytes 0, 16 and 32; any other leaf returns
  // zeroed registers.
  const int base = static_cast<int>(leaf - 0x80000002) * 16;
  if (base < 0 || base > 32) return {};
  return {Word(base), Word(base + 4), Word(base + 8), Word(base + 12)};
}

struct BrandCase {
  std::uint32_t highestLeaf;
  std::string brand;  // up to 48 bytes, zero-padded
  std::string expected;
};

class CpuBrand : public testing::TestWithParam<BrandCase> {};

TEST_P(CpuBrand, AssemblesLeavesInOrder) {
  gHighestLeaf = GetParam().highestLeaf;
  std::memset(gBrand, 0, sizeof gBrand);
  std::memcpy(gBrand, GetParam().brand.data(), GetParam().brand.size());
  gLeavesAsked.clear();
  EXPECT_EQ(ReadCpuBrandStringWith(FakeCpuid), GetParam().expected);
  // The brand needs every leaf up to 0x80000004, so a lower highest leaf, whether extended or
  // basic as in the 0x16 row, must stop after the first query.
  if (GetParam().highestLeaf < 0x80000004) {
    EXPECT_EQ(gLeavesAsked, std::vector<std::uint32_t>{0x80000000}) << "no brand leaf is read";
  }
}

// This string is 47 bytes long; with "!" appended it fills all 48 bytes and has no NUL, so reading
// it must still stop at the buffer's end.
const std::string k48 = "Example(R) Processor 9000 @ 4.20GHz with 48 By.";
const std::string kPadded = std::string(16, ' ') + "Example CPU";

INSTANTIATE_TEST_SUITE_P(
    Cases, CpuBrand,
    testing::Values(BrandCase{0x80000003, "Example CPU", ""}, BrandCase{0x00000016, "Example CPU", ""},
                    BrandCase{0x80000004, "Example CPU", "Example CPU"}, BrandCase{0x80000008, kPadded, kPadded},
                    BrandCase{0x80000008, k48 + "!", k48 + "!"},
                    BrandCase{0x80000008, std::string("Example\0CPU", 11), "Example"}, BrandCase{0x80000008, "", ""}));

TEST(CpuBrand, RealProcessorGivesPrintableText) {
  // Every x86-64 processor has the brand leaves, and fills them with ASCII text.
  const std::string brand = ReadCpuBrandString();
  EXPECT_FALSE(brand.empty());
  EXPECT_LE(brand.size(), 48u);
  for (const char c : brand) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << static_cast<int>(c);
}

}  // namespace
