/*
 * Table-driven checks of NormalizeIdentityValue and IsUsableUuidText, where each row gives a raw
 * value and the result it must produce. The normaliser trims only space, tab, CR and LF from both
 * ends, so "  Example  CPU\r\n" keeps its inner double blank. Blank input and the listed firmware
 * placeholders, matched without regard to ASCII case, become "NA". So do values made only of 0s or
 * only of f/F digits, even with dashes or braces around them. Any other value is returned byte for
 * byte, including embedded NULs and bytes above 0x7F.
 */
#include <gtest/gtest.h>

#include "identity_normaliser.h"

namespace {

// Both views point at string literals with static storage, so they stay valid for as long as the
// parameter does. The embedded-NUL row builds its views with an explicit length of 3, because a
// literal would stop at the first NUL.
struct NormaliseCase {
  std::string_view raw;
  std::string_view expected;
};

class Normalise : public testing::TestWithParam<NormaliseCase> {};

// The second expectation feeds the result back in. Both "NA" and every value that is kept must map
// to themselves, so a stored value can be normalised again without change.
TEST_P(Normalise, GivesIdentityValue) {
  const std::string value = NormalizeIdentityValue(GetParam().raw);
  EXPECT_EQ(value, GetParam().expected);
  EXPECT_EQ(NormalizeIdentityValue(value), value) << "normalising twice changes nothing";
}

// The near misses fix how strict matching is. "To Be Filled By O.E.M" without its final dot and
// "DEFAULT  STRING" with two blanks both stay, so a placeholder must equal the whole trimmed
// value. "0\t0", "0f", "-" and "{}" also stay: one mixed or non-digit character is enough to keep
// a value, and a value with no digit at all is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalise,
    testing::Values(NormaliseCase{"", "NA"}, NormaliseCase{"\t  \n", "NA"},
                    NormaliseCase{"  Example  CPU\r\n", "Example  CPU"},
                    NormaliseCase{"\v x \f", "\v x \f"},  // only space, tab, CR and LF are blanks
                    NormaliseCase{std::string_view("\0x\0", 3), std::string_view("\0x\0", 3)},
                    NormaliseCase{" To Be Filled By O.E.M. ", "NA"},
                    NormaliseCase{"To Be Filled By O.E.M", "To Be Filled By O.E.M"}, NormaliseCase{"NA", "NA"},
                    NormaliseCase{"oem", "NA"},
                    NormaliseCase{"DEFAULT  STRING", "DEFAULT  STRING"},  // two blanks match no row
                    NormaliseCase{"00000000-0000-0000-0000-000000000000", "NA"},
                    NormaliseCase{"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "NA"},
                    NormaliseCase{"{ffffffff-ffff-ffff-ffff-ffffffffffff}", "NA"}, NormaliseCase{"0", "NA"},
                    NormaliseCase{"f", "NA"}, NormaliseCase{"F", "NA"}, NormaliseCase{"0000000000000", "NA"},
                    NormaliseCase{"-", "-"}, NormaliseCase{"{}", "{}"}, NormaliseCase{"0\t0", "0\t0"},
                    NormaliseCase{"0f", "0f"}, NormaliseCase{"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
                    NormaliseCase{"\xC3\xBF", "\xC3\xBF"},  // bytes above 0x7F are not folded
                    NormaliseCase{"AbC-123", "AbC-123"}));

// Each firmware placeholder decides the HWID of every machine that reports it: one row each, in a
// case the firmware might use, none of them upper case.
class Placeholder : public testing::TestWithParam<std::string_view> {};

// Streaming the parameter into the failure message names the placeholder that failed, because
// generated test names carry only the row index.
TEST_P(Placeholder, BecomesNa) { EXPECT_EQ(NormalizeIdentityValue(GetParam()), "NA") << GetParam(); }

// The suite name matches the count of values below: sixteen.
INSTANTIATE_TEST_SUITE_P(Sixteen, Placeholder,
                         testing::Values("nA", "n/a", "None", "Unknown", "UnSpecified", "Not Specified", "default",
                                         "Default string", "System Serial Number", "System Product Name",
                                         "To Be Filled By O.E.M.", "To be filled by OEM", "o.E.m.", "Oem", "Invalid",
                                         "Not Applicable"));

struct UuidCase {
  std::string_view value;
  bool usable;
};

class UsableUuid : public testing::TestWithParam<UuidCase> {};

// Rows show surrounding blanks are ignored and hex case does not matter. A 31-byte value is
// refused while a 32-byte one is accepted, dashes or not. All-zero and all-F values are refused,
// as are "" and "NA".
TEST_P(UsableUuid, Decides) { EXPECT_EQ(IsUsableUuidText(GetParam().value), GetParam().usable); }

INSTANTIATE_TEST_SUITE_P(Cases, UsableUuid,
                         testing::Values(UuidCase{"33221100-5544-7766-8899-aabbccddeeff", true},
                                         UuidCase{"  33221100-5544-7766-8899-AABBCCDDEEFF\n", true},
                                         UuidCase{"0123456789012345678901234567890", false},  // 31 bytes
                                         UuidCase{"01234567890123456789012345678901", true},  // 32 bytes
                                         UuidCase{"00000000-0000-0000-0000-000000000000", false},
                                         UuidCase{"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", false}, UuidCase{"", false},
                                         UuidCase{"NA", false}));

}  // namespace
