// Unicode's format characters, at the edges of their ranges, and the two joiners names need.
#include <gtest/gtest.h>

#include "format_characters.h"

namespace {

// One expected answer of IsFormatCharacter, with format true for category Cf.
struct FormatRow {
  char32_t code;
  bool format;
};

class FormatCharacter : public testing::TestWithParam<FormatRow> {};

TEST_P(FormatCharacter, IsCategoryCf) { EXPECT_EQ(IsFormatCharacter(GetParam().code), GetParam().format); }

// The rows bracket range edges from both sides: 0x0605 is the last of 0x0600..0x0605 and 0x0606
// falls outside it; 0x200A and 0x2010 surround 0x200B..0x200F; 0x2065 sits in the one gap between
// 0x2060..0x2064 and 0x2066..0x206F; 0xE0002 lies between the language tag and the tag characters.
// U'a' and 0x00FC are ordinary letters.
INSTANTIATE_TEST_SUITE_P(Table, FormatCharacter,
                         testing::Values(FormatRow{0x00AD, true}, FormatRow{0x00AC, false}, FormatRow{0x0600, true},
                                         FormatRow{0x0605, true}, FormatRow{0x0606, false}, FormatRow{0x061C, true},
                                         FormatRow{0x180E, true}, FormatRow{0x200A, false}, FormatRow{0x200B, true},
                                         FormatRow{0x200F, true}, FormatRow{0x2010, false}, FormatRow{0x202A, true},
                                         FormatRow{0x202E, true}, FormatRow{0x2060, true}, FormatRow{0x2064, true},
                                         FormatRow{0x2065, false}, FormatRow{0x2066, true}, FormatRow{0x206F, true},
                                         FormatRow{0xFEFF, true}, FormatRow{0xFFFB, true}, FormatRow{0xFFFC, false},
                                         FormatRow{0x1343F, true}, FormatRow{0x13440, false}, FormatRow{0xE0001, true},
                                         FormatRow{0xE0002, false}, FormatRow{0xE007F, true}, FormatRow{0xE0080, false},
                                         FormatRow{U'a', false}, FormatRow{0x00FC, false}));

// A UTF-8 string and the code point FindRefusedFormatCharacter should return for it, 0 meaning
// nothing refused; name becomes the test's name.
struct RefusedRow {
  const char* name;
  const char* utf8;
  char32_t found;
};

class RefusedFormatCharacter : public testing::TestWithParam<RefusedRow> {};

// Uses the default separatorsRefused of true, so U+2028 and U+2029 are returned although they are
// not category Cf.
TEST_P(RefusedFormatCharacter, IsTheFirstFormatCharacterButTheJoiners) {
  EXPECT_EQ(FindRefusedFormatCharacter(GetParam().utf8), GetParam().found);
}

// JoinerThenSoftHyphen shows the scan passes the allowed U+200D and goes on to find U+00AD.
// NotUtf8Skipped shows the undecodable bytes 0xFF and 0xFE are stepped over one at a time rather
// than ending the scan. SeparatorsAreNoCategoryCf holds U+2027 and U+202F, which sit beside the
// separators and the bidi range and are not refused.
INSTANTIATE_TEST_SUITE_P(Table, RefusedFormatCharacter,
                         testing::Values(RefusedRow{"Plain", "J\u00fcrgen Beispiel", 0},
                                         RefusedRow{"ZeroWidthSpace", "Anna\u200bBerg", 0x200B},
                                         RefusedRow{"RightToLeftOverride", "invoice\u202etxt", 0x202E},
                                         RefusedRow{"ByteOrderMarkInside", "a\ufeffb", 0xFEFF},
                                         RefusedRow{"TagCharacter", "a\U000E0041", 0xE0041},
                                         RefusedRow{"PersianNonJoiner",
                                                    "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645", 0},
                                         RefusedRow{"IndicJoiner", "\u0915\u094d\u200d\u0937", 0},
                                         RefusedRow{"JoinerThenSoftHyphen", "a\u200db\u00adc", 0x00AD},
                                         RefusedRow{"NotUtf8Skipped", "a\xff\xfe\u2060", 0x2060},
                                         RefusedRow{"LineSeparator", "Anna\u2028Berg", 0x2028},
                                         RefusedRow{"ParagraphSeparator", "Anna Berg\u2029", 0x2029},
                                         RefusedRow{"SeparatorsAreNoCategoryCf", "\u2027\u202f", 0}),
                         [](const testing::TestParamInfo<RefusedRow>& p) { return std::string(p.param.name); });

// What a name or an address may hold to show as itself on one line: the edges of the C0 and C1
// controls, DEL between them, format characters, and bytes that are not UTF-8.
struct PlainRow {
  const char* name;
  const char* utf8;
  // The expected result of IsPlainText with its default separatorsRefused of true.
  bool plain;
};

class PlainText : public testing::TestWithParam<PlainRow> {};

TEST_P(PlainText, IsOneLineOfVisibleText) { EXPECT_EQ(IsPlainText(GetParam().utf8), GetParam().plain); }

// Tilde (0x7E) is the last byte before DEL and passes; 0x1F is the last C0 control; U+0080 and
// U+009F are the ends of the C1 range that IsPlainText rejects, and U+00A0 right after it passes.
// DelFirst splits the literal so that the hex escape stops before the a, which would otherwise
// join it. Empty text is plain, since neither loop runs. NotUtf8 holds 0xFC, which DecodeUtf8 does
// not accept as a lead byte.
INSTANTIATE_TEST_SUITE_P(Table, PlainText,
                         testing::Values(PlainRow{"Name", "J\u00fcrgen Beispiel", true}, PlainRow{"Empty", "", true},
                                         PlainRow{"Space", " ", true}, PlainRow{"Tilde", "a~", true},
                                         PlainRow{"Tab", "a\tb", false}, PlainRow{"LineFeed", "a\n", false},
                                         PlainRow{"UnitSeparator", "a\x1F", false}, PlainRow{"Del", "a\x7F", false},
                                         PlainRow{"DelFirst",
                                                  "\x7F"
                                                  "a",
                                                  false},
                                         PlainRow{"FirstC1", "a\u0080", false}, PlainRow{"LastC1", "a\u009f", false},
                                         PlainRow{"NoBreakSpace", "a\u00a0b", true},
                                         PlainRow{"FormatCharacter", "a\u200bb", false},
                                         PlainRow{"PersianNonJoiner", "\u0645\u06cc\u200c\u062e", true},
                                         PlainRow{"NotUtf8", "J\xFCrgen", false}),
                         [](const testing::TestParamInfo<PlainRow>& p) { return std::string(p.param.name); });

}  // namespace
