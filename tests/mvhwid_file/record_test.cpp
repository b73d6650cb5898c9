// The export file's bytes from one export's values: every line, every byte, and nothing after the last CR LF.
#include <gtest/gtest.h>

#include <functional>

#include "export_record.h"

namespace {

// The minor version is set here, so the Windows line is fixed at "Windows 10.0 build 19045".
HwidExportFields TypicalFields() {
  HwidExportFields f;
  f.product = u"Orlek VX-Link Pro";
  f.name = u"Anna Berg";
  f.email = u"anna@example.com";
  f.phone = u"+49 30 1234567";
  f.hwid = u"3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a";
  f.windowsMajor = 10;
  f.windowsMinor = 0;
  f.windowsBuild = 19045;
  f.createdUtc = {2026, 12, 7, 12, 8, 40};
  return f;
}

constexpr std::string_view kTypicalFile =
    "Format=MVX-HWID-1\r\n"
    "Product=Orlek VX-Link Pro\r\n"
    "Name=Anna Berg\r\n"
    "Email=anna@example.com\r\n"
    "Phone=+49 30 1234567\r\n"
    "HWID=3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a\r\n"
    "Windows=Windows 10.0 build 19045\r\n"
    "Created=2026-12-07T12:08:40Z\r\n";

// A failed encode is recorded as a test failure and gives an empty string, so the case still
// reports its comparison.
std::string Encoded(const HwidExportFields& fields) {
  const std::optional<std::string> bytes = EncodeExportUtf8(BuildExportRecord(fields));
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

TEST(ExportRecord, TypicalValuesGiveTheExactFile) {
  const std::string bytes = Encoded(TypicalFields());
  EXPECT_EQ(bytes, kTypicalFile);
  // An rfind from position 0 matches only at the start, so no byte can come before "Format=".
  EXPECT_EQ(bytes.rfind("Format=", 0), 0u) << "no byte-order mark";
  // 19 for the first line, then key with "=", value and CR LF for each of the other seven.
  EXPECT_EQ(bytes.size(), 19u + (8 + 17 + 2) + (5 + 9 + 2) + (6 + 16 + 2) + (6 + 14 + 2) + (5 + 64 + 2) + (8 + 24 + 2) +
                              (8 + 20 + 2));
}

// One value of the typical record changed, and the lines it must turn into.
struct RecordCase {
  const char* name;
  std::function<void(HwidExportFields&)> change;
  std::string_view replacedLine;  // the typical file's line that changes
  std::string_view expectedLine;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordLines : public testing::TestWithParam<RecordCase> {};

// Only the first match of replacedLine is replaced. The rest of the typical file must stay byte
// for byte the same.
TEST_P(RecordLines, ChangeOnlyTheirLine) {
  HwidExportFields fields = TypicalFields();
  GetParam().change(fields);
  std::string expected(kTypicalFile);
  const std::size_t at = expected.find(GetParam().replacedLine);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, GetParam().replacedLine.size(), GetParam().expectedLine);
  EXPECT_EQ(Encoded(fields), expected);
}

// An unselected product is written as a fixed name, while a selected empty one stays empty. A lone
// or misordered surrogate becomes U+FFFD, bytes EF BF BD. Numbers are written in decimal, with the
// year padded to 4 digits and the other date parts to 2, and nothing is cut: a year of 7 becomes
// 0007, and 65535 stays whole.
const RecordCase kRecordCases[] = {
    {"NoProductSelected", [](auto& f) { f.product.reset(); }, "Product=Orlek VX-Link Pro\r\n",
     "Product=Morvane J2534 PassThru\r\n"},
    {"SelectedProductEmpty", [](auto& f) { f.product = u""; }, "Product=Orlek VX-Link Pro\r\n", "Product=\r\n"},
    {"ContactFieldsEmpty", [](auto& f) { f.name = f.email = f.phone = u""; },
     "Name=Anna Berg\r\nEmail=anna@example.com\r\nPhone=+49 30 1234567\r\n", "Name=\r\nEmail=\r\nPhone=\r\n"},
    {"HwidEmpty", [](auto& f) { f.hwid.clear(); },
     "HWID=3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a\r\n", "HWID=\r\n"},
    {"UUmlaut", [](auto& f) { f.name = u"J\u00fcrgen M\u00fcller"; }, "Name=Anna Berg\r\n",
     "Name=J\xC3\xBCrgen M\xC3\xBCller\r\n"},
    {"SurrogatePair", [](auto& f) { f.name = u"Anna \U0001F697"; }, "Name=Anna Berg\r\n",
     "Name=Anna \xF0\x9F\x9A\x97\r\n"},
    {"LoneHighSurrogate",
     [](auto& f) {
       // A high surrogate followed by 'B' is not a pair, so it alone becomes EF BF BD. The
       // expected string is split after the escape because 'B' is a hex digit that the escape
       // would otherwise take in.
       f.name = std::u16string{u'A', char16_t{0xD83D}, u'B'};
     },
     "Name=Anna Berg\r\n",
     "Name=A\xEF\xBF\xBD"
     "B\r\n"},
    {"LoneLowSurrogate",
     [](auto& f) {
       // A low surrogate with no high one before it is replaced in the same way.
       f.email = std::u16string{char16_t{0xDE97}, u'@'};
     },
     "Email=anna@example.com\r\n", "Email=\xEF\xBF\xBD@\r\n"},
    {"HighSurrogateEndsValue",
     [](auto& f) {
       // A high surrogate at the end of the value has nothing to pair with.
       f.phone = std::u16string{u'1', char16_t{0xD83D}};
     },
     "Phone=+49 30 1234567\r\n", "Phone=1\xEF\xBF\xBD\r\n"},
    {"SurrogatesReversed",
     [](auto& f) {
       // A low surrogate before a high one pairs with nothing, so each is replaced and gives two
       // U+FFFD.
       f.phone = std::u16string{char16_t{0xDE97}, char16_t{0xD83D}};
     },
     "Phone=+49 30 1234567\r\n", "Phone=\xEF\xBF\xBD\xEF\xBF\xBD\r\n"},
    {"EqualsAndBlanksKept", [](auto& f) { f.name = u"  a=b = c\t "; }, "Name=Anna Berg\r\n", "Name=  a=b = c\t \r\n"},
    {"VersionZero", [](auto& f) { f.windowsMajor = f.windowsMinor = f.windowsBuild = 0; },
     "Windows=Windows 10.0 build 19045\r\n", "Windows=Windows 0.0 build 0\r\n"},
    {"VersionLargest", [](auto& f) { f.windowsMajor = f.windowsMinor = f.windowsBuild = 4294967295u; },
     "Windows=Windows 10.0 build 19045\r\n", "Windows=Windows 4294967295.4294967295 build 4294967295\r\n"},
    {"NewYearMidnight", [](auto& f) { f.createdUtc = {2026, 1, 1, 0, 0, 0}; }, "Created=2026-12-07T12:08:40Z\r\n",
     "Created=2026-01-01T00:00:00Z\r\n"},
    {"ShortYearPadded", [](auto& f) { f.createdUtc = {7, 2, 3, 4, 5, 6}; }, "Created=2026-12-07T12:08:40Z\r\n",
     "Created=0007-02-03T04:05:06Z\r\n"},
    {"LargestNumbersUnpadded", [](auto& f) { f.createdUtc = {65535, 65535, 65535, 65535, 65535, 65535}; },
     "Created=2026-12-07T12:08:40Z\r\n", "Created=65535-65535-65535T65535:65535:65535Z\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordLines, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& p) { return std::string(p.param.name); });

TEST(ExportRecord, MegabyteNameExportsWhole) {
  HwidExportFields fields = TypicalFields();
  fields.name.clear();
  std::string nameBytes;
  // Each pass adds 2 units and 3 bytes: 2^19 passes give 2^20 units and 1.5 MiB of name.
  for (int i = 0; i < (1 << 19); ++i) {  // 2^20 units
    fields.name += u"x\u00fc";
    nameBytes += "x\xC3\xBC";
  }
  std::string expected(kTypicalFile);
  expected.replace(expected.find("Anna Berg"), 9, nameBytes);
  // The test uses EXPECT_TRUE on ==, so a failure prints one line instead of both megabyte
  // strings.
  EXPECT_TRUE(Encoded(fields) == expected) << "the megabyte name does not come out whole";
}

// The same table runs against WideCharToMultiByte under Wine and our own converter natively.
struct EncodeCase {
  const char* name;
  std::u16string units;
  std::string_view bytes;
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class Utf8Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8Encoding, MatchesWindows) {
  const std::optional<std::string> bytes = EncodeExportUtf8(GetParam().units);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, GetParam().bytes);
}

// The bound cases cover the edges of each encoded length: U+0080 and U+07FF for two bytes, U+0800
// and U+FFFF for three, and U+10000 (D800 DC00) and U+10FFFF (DBFF DFFF) for four. HighThenPair
// replaces the lone high surrogate and still encodes the valid pair after it. The last two cases
// show that output stops at the first NUL unit.
const EncodeCase kEncodeCases[] = {
    {"Empty", u"", ""},
    {"Ascii", u"Format=1\r\n", "Format=1\r\n"},
    {"TwoByteBounds", u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
    {"ThreeByteBounds", u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
    {"HighestPair", std::u16string{char16_t{0xDBFF}, char16_t{0xDFFF}}, "\xF4\x8F\xBF\xBF"},
    {"LowestPair", std::u16string{char16_t{0xD800}, char16_t{0xDC00}}, "\xF0\x90\x80\x80"},
    {"HighAtEnd", std::u16string{u'a', char16_t{0xD800}}, "a\xEF\xBF\xBD"},
    {"LowAtStart", std::u16string{char16_t{0xDC00}, u'a'},
     "\xEF\xBF\xBD"
     "a"},
    {"HighThenPair", std::u16string{char16_t{0xD800}, char16_t{0xD83D}, char16_t{0xDE97}},
     "\xEF\xBF\xBD\xF0\x9F\x9A\x97"},
    {"EndsAtFirstNul", std::u16string(u"ab\0cd", 5), "ab"},
    {"NulFirst", std::u16string(u"\0ab", 3), ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Encoding, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase>& p) { return std::string(p.param.name); });

}  // namespace
