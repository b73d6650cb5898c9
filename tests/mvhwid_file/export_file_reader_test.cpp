// The vendor's reader against what comes back from customers: the tool's own files, every repair it
// makes, and every kind of damage, each with the verdict and message support staff will see.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "export_file_reader.h"
#include "export_record.h"
#include "utf8.h"

namespace {

// The name's ü becomes the two UTF-8 bytes C3 BC, which the Latin1Name case swaps for one byte,
// and the product must be one the reader knows, since UnknownProduct fails by changing it.
HwidExportFields SampleFields() {
  HwidExportFields f;
  f.product = u"Nexolink J2534 PassThru";
  f.name = u"J\u00fcrgen Beispiel";
  f.email = u"juergen@example.com";
  f.phone = u"+49 30 1234567";
  f.hwid = u"ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29";
  f.windowsMajor = 10;
  f.windowsBuild = 19045;
  f.createdUtc = {2026, 12, 7, 12, 8, 40};
  return f;
}

// `value()` throws if encoding fails, so a broken encoder stops the case instead of being read as
// an empty file.
std::string Encoded(const HwidExportFields& fields) { return EncodeExportUtf8(BuildExportRecord(fields)).value(); }

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again; for example, replacing "\r\n" with "\n" in "a\r\nb\r\n" gives "a\nb\n".
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The bytes of line `index` (from 0) with its CR LF.
std::string_view LineOf(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  // Each step moves past one CR LF. Index 0 leaves start at 0, and index 2 starts after the second
  // CR LF.
  for (std::size_t i = 0; i < index; ++i) start = text.find("\r\n", start) + 2;
  // The length runs to the end of this line's CR LF, so the view includes it.
  return std::string_view(text).substr(start, text.find("\r\n", start) + 2 - start);
}

// Writes the byte-order mark, then each unit in the chosen byte order. For example, 'F' (0x0046)
// gives 46 00 in little endian and 00 46 in big endian.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

void ExpectSameFields(const ExportFileFields& read, const HwidExportFields& written) {
  // The reading is compared through ToExportFields, so the check covers what a caller gets back,
  // not the reader's raw text.
  const HwidExportFields back = ToExportFields(read);
  // A record written with no product reads back as kFallbackProduct, so that is the value
  // expected.
  EXPECT_EQ(back.product, written.product.value_or(std::u16string(kFallbackProduct)));
  EXPECT_EQ(back.name, written.name);
  EXPECT_EQ(back.email, written.email);
  EXPECT_EQ(back.phone, written.phone);
  EXPECT_EQ(back.hwid, written.hwid);
  // The Windows text is rebuilt from the numbers written. For major 10, minor 0 and build 19045 it
  // is "Windows 10.0 build 19045".
  EXPECT_EQ(read.windows, std::string("Windows ") + std::to_string(written.windowsMajor) + "." +
                              std::to_string(written.windowsMinor) + " build " + std::to_string(written.windowsBuild));
  // The created time is compared as the text FormatCreatedTime gives. Only the day of the parsed
  // time is checked on its own.
  EXPECT_EQ(Utf8ToUtf16(read.created), FormatCreatedTime(written.createdUtc));
  EXPECT_EQ(back.windowsBuild, written.windowsBuild);
  EXPECT_EQ(back.createdUtc.day, written.createdUtc.day);
}

// One file as a customer might send it: the sample, changed.
struct MangledCase {
  const char* name;
  std::function<std::string(const std::string& sample)> mangle;
  Verdict verdict;
  std::vector<std::string_view> warnings;  // each a part of one warning, in order
  // Counted from 1, so the first line is 1. The value 0 is used for faults in the whole file, such
  // as an empty, oversized or odd-length one.
  std::size_t errorLine = 0;
  // Also counted from 1, in bytes of the line. In AnImage the first byte, 0x89, is the fault at
  // column 1.
  std::size_t errorColumn = 0;
  std::string_view errorReason = {};  // a part of the reason
  // Cleared where the mangling changes a field, as EmptyHwid does, so the sample's fields are not
  // compared.
  bool sampleFields = true;           // the sample's fields come back
};
// Gives gtest the case's name to print, instead of its bytes and std::function.
void PrintTo(const MangledCase& c, std::ostream* os) { *os << c.name; }

// The sample's HWID, used by the cases that remove, lengthen or repeat it.
const std::string kHwid = "ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29";

// Keeps every line before `line` and then `keep` bytes of that line, so the file ends inside it.
// CutInLine(s, 5, 10) leaves "HWID=ea4bc", which has a 5-character HWID, and the reader points at
// column 11, where the text ends.
std::string CutInLine(const std::string& sample, std::size_t line, std::size_t keep) {
  const std::string_view l = LineOf(sample, line);
  // The offset of the line's view within `sample` is where the kept part of that line begins.
  return sample.substr(0, static_cast<std::size_t>(l.data() - sample.data()) + keep);
}

const MangledCase kMangledCases[] = {
    {"AsWritten", [](const std::string& s) { return s; }, Verdict::kValid, {}},
    // Repairs: the fields come back, each repair named.
    {"LfLineEnds", [](const std::string& s) { return Replaced(s, "\r\n", "\n"); }, Verdict::kReadable, {"LF"}},
    {"CrLineEnds", [](const std::string& s) { return Replaced(s, "\r\n", "\r"); }, Verdict::kReadable, {"in CR"}},
    {"NoLastLineEnd",
     [](const std::string& s) { return s.substr(0, s.size() - 2); },
     Verdict::kReadable,
     {"no line end after the last line"}},
    {"CutAfterLastCr", [](const std::string& s) { return s.substr(0, s.size() - 1); }, Verdict::kReadable, {"in CR"}},
    {"Utf8Bom", [](const std::string& s) { return "\xEF\xBB\xBF" + s; }, Verdict::kReadable, {"byte-order mark"}},
    {"Utf16LittleEndian", [](const std::string& s) { return Utf16(s, false); }, Verdict::kReadable, {"UTF-16"}},
    {"Utf16BigEndian", [](const std::string& s) { return Utf16(s, true); }, Verdict::kReadable, {"UTF-16"}},
    {"TrailingEmptyLine", [](const std::string& s) { return s + "\r\n"; }, Verdict::kReadable, {"an empty line"}},
    {"UpperCaseHwid",
     [](const std::string& s) { return Replaced(s, "ea4bc88470455aa1", "EA1180188C7C6453"); },
     Verdict::kReadable,
     {"upper case"}},
    {"ReSavedByAnEditorOnAMac",
     [](const std::string& s) { return "\xEF\xBB\xBF" + Replaced(s, "\r\n", "\n").substr(0, s.size() - 9); },
     Verdict::kReadable,
     {"byte-order mark", "LF", "no line end"}},
    {"Utf16WithLfLineEnds",
     [](const std::string& s) { return Utf16(Replaced(s, "\r\n", "\n"), false); },
     Verdict::kReadable,
     {"UTF-16", "LF"}},
    {"EmptyHwid",
     [](const std::string& s) { return Replaced(s, kHwid, ""); },
     Verdict::kReadable,
     {"no HWID: the customer's hashing provider failed"},
     0,
     0,
     {},
     false},
    // Damage: the first fault's place and reason.
    {"EmptyFile", [](const std::string&) { return std::string(); }, Verdict::kInvalid, {}, 0, 0, "empty"},
    {"TenMegabytes",
     [](const std::string& s) { return s + std::string(10 << 20, 'x'); },
     Verdict::kInvalid,
     {},
     0,
     0,
     "too large"},
    {"JustOverTheLimit",
     [](const std::string& s) { return s + std::string(kMaxExportFileSize + 1 - s.size(), '\n'); },
     Verdict::kInvalid,
     {},
     0,
     0,
     "too large"},
    {"AnImage",
     [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
     Verdict::kInvalid,
     {},
     1,
     1,
     "not valid UTF-8"},
    {"Utf16WithoutBom",
     [](const std::string& s) { return Utf16(s, false).substr(2); },
     Verdict::kInvalid,
     {},
     1,
     2,
     "NUL byte"},
    {"Utf16CutToAnOddLength",
     [](const std::string& s) { return Utf16(s, false).substr(0, 101); },
     Verdict::kInvalid,
     {"UTF-16"},
     0,
     0,
     "odd number of bytes"},
    {"Latin1Name",
     [](const std::string& s) { return Replaced(s, "\xC3\xBC", "\xFC"); },
     Verdict::kInvalid,
     {},
     3,
     7,
     "not valid UTF-8"},
    {"CutInLine1",
     [](const std::string& s) { return CutInLine(s, 0, 12); },
     Verdict::kInvalid,
     {"no line end"},
     1,
     8,
     "MVX-HWID-1"},
    {"CutInLine2",
     [](const std::string& s) { return CutInLine(s, 1, 13); },
     Verdict::kInvalid,
     {"no line end"},
     2,
     9,
     "not one of the tool's products"},
    {"CutInLine3",
     [](const std::string& s) { return CutInLine(s, 2, 8); },
     Verdict::kInvalid,
     {"no line end"},
     4,
     1,
     "ends before the Email= line"},
    {"CutInLine4",
     [](const std::string& s) { return CutInLine(s, 3, 10); },
     Verdict::kInvalid,
     {"no line end"},
     5,
     1,
     "ends before the Phone= line"},
    {"CutInLine5",
     [](const std::string& s) { return CutInLine(s, 4, 10); },
     Verdict::kInvalid,
     {"no line end"},
     6,
     1,
     "ends before the HWID= line"},
    {"CutInLine6",
     [](const std::string& s) { return CutInLine(s, 5, 10); },
     Verdict::kInvalid,
     {"no line end"},
     6,
     11,
     "5 characters, not 64"},
    {"CutInLine7",
     [](const std::string& s) { return CutInLine(s, 6, 13); },
     Verdict::kInvalid,
     {"no line end"},
     7,
     14,
     "Windows <major>.<minor> build <build>"},
    {"CutInLine8",
     [](const std::string& s) { return CutInLine(s, 7, 13); },
     Verdict::kInvalid,
     {"no line end"},
     8,
     14,
     "YYYY-MM-DDThh:mm:ssZ"},
    {"MissingKey",
     [](const std::string& s) { return Replaced(s, "Email=juergen@example.com\r\n", ""); },
     Verdict::kInvalid,
     {},
     4,
     1,
     "the Email= line is missing"},
    {"KeysSwapped",
     [](const std::string& s) {
       // The Phone line found where Email belongs gets "out of order". KeyRenamed, with an unknown
       // key in the same place, gets "expected the Email= line" instead.
       return Replaced(s, "Email=juergen@example.com\r\nPhone=+49 30 1234567\r\n",
                       "Phone=+49 30 1234567\r\nEmail=juergen@example.com\r\n");
     },
     Verdict::kInvalid,
     {},
     4,
     1,
     "out of order"},
    {"KeyRenamed",
     [](const std::string& s) { return Replaced(s, "Email=", "E-mail="); },
     Verdict::kInvalid,
     {},
     4,
     1,
     "expected the Email= line"},
    {"SecondHwidLine",
     [](const std::string& s) { return Replaced(s, "Windows=", "HWID=" + kHwid + "\r\nWindows="); },
     Verdict::kInvalid,
     {},
     7,
     1,
     "a second HWID= line"},
    {"SecondHwidLineAtTheEnd",
     [](const std::string& s) { return s + "HWID=" + kHwid + "\r\n"; },
     Verdict::kInvalid,
     {},
     9,
     1,
     "a second HWID= line after the Created= line"},
    {"TwoTrailingEmptyLines",
     [](const std::string& s) { return s + "\r\n\r\n"; },
     Verdict::kInvalid,
     {},
     9,
     1,
     "more text after the Created= line"},
    {"OtherFormat",
     [](const std::string& s) { return Replaced(s, "MVX-HWID-1", "MVX-HWID-2"); },
     Verdict::kInvalid,
     {},
     1,
     8,
     "not an MVX-HWID-1 file"},
    {"UnknownProduct",
     [](const std::string& s) { return Replaced(s, "Nexolink", "Nexolink Pro"); },
     Verdict::kInvalid,
     {},
     2,
     9,
     "not one of the tool's products"},
    {"NonHexInHwid",
     [](const std::string& s) { return Replaced(s, "ea4bc88470", "ea4bc8847o"); },
     Verdict::kInvalid,
     {},
     6,
     15,
     "non-hex"},
    {"LongHwid",
     [](const std::string& s) { return Replaced(s, kHwid, kHwid + "0"); },
     Verdict::kInvalid,
     {},
     6,
     70,
     "longer than 64"},
    {"HwidWithBlank",
     [](const std::string& s) { return Replaced(s, kHwid, kHwid + " "); },
     Verdict::kInvalid,
     {},
     6,
     70,
     "longer than 64"},
    {"WindowsLeadingZero",
     [](const std::string& s) { return Replaced(s, "10.0 build", "010.0 build"); },
     Verdict::kInvalid,
     {},
     7,
     17,
     "Windows <major>"},
    {"WindowsNumberTooLarge",
     [](const std::string& s) { return Replaced(s, "19045", "4294967296"); },
     Verdict::kInvalid,
     {},
     7,
     28,
     "Windows <major>"},
    {"CreatedNotUtc",
     [](const std::string& s) { return Replaced(s, "12:08:40Z", "12:08:40+01:00"); },
     Verdict::kInvalid,
     {},
     8,
     28,
     "YYYY-MM-DDThh:mm:ssZ"},
    {"CreatedImpossibleDay",
     [](const std::string& s) { return Replaced(s, "2026-12-07", "2026-02-29"); },
     Verdict::kInvalid,
     {},
     8,
     17,
     "not a possible UTC date"},
    {"CreatedHour24",
     [](const std::string& s) { return Replaced(s, "T12:08", "T24:08"); },
     Verdict::kInvalid,
     {},
     8,
     20,
     "not a possible UTC date"},
};

class MangledFiles : public testing::TestWithParam<MangledCase> {};

TEST_P(MangledFiles, GiveTheirVerdictAndMessage) {
  const MangledCase& c = GetParam();
  const ExportFileReading reading = ReadExportFile(c.mangle(Encoded(SampleFields())));
  // Verdicts are compared by name, so a mismatch prints words.
  EXPECT_EQ(VerdictName(reading.verdict), VerdictName(c.verdict));
  // This is an assertion because the loop below indexes the reading's warnings by the expected
  // count.
  ASSERT_EQ(reading.warnings.size(), c.warnings.size()) << testing::PrintToString(reading.warnings);
  for (std::size_t i = 0; i < c.warnings.size(); ++i) {
    // Each expected part must be in the warning at the same position, so the order of the warnings
    // is checked too.
    EXPECT_NE(reading.warnings[i].find(c.warnings[i]), std::string::npos) << reading.warnings[i];
  }
  if (c.verdict == Verdict::kInvalid) {
    // Column examples, counted in bytes of the line: NonHexInHwid has "HWID=" (5) and "ea4bc8847"
    // (9), so the 'o' is at 15. LongHwid has 5 + 64 characters, so the extra one is at 70.
    // CreatedNotUtc has "Created=" (8) and 19 time characters, so the '+' is at 28.
    EXPECT_EQ(reading.error.line, c.errorLine) << reading.error.reason;
    // CreatedImpossibleDay points at column 17, the "29" of a February in 2026, which is not a
    // leap year. CreatedHour24 points at column 20, the hour.
    EXPECT_EQ(reading.error.column, c.errorColumn) << reading.error.reason;
    EXPECT_NE(reading.error.reason.find(c.errorReason), std::string::npos) << reading.error.reason;
    // This holds even when the fault comes after the HWID= line, so no damaged file yields a HWID.
    EXPECT_TRUE(reading.fields.hwid.empty()) << "an invalid file hands out no HWID";
  } else if (c.sampleFields) {
    ExpectSameFields(reading.fields, SampleFields());
  }
}

// Case names become test names, so each must be unique and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(Reader, MangledFiles, testing::ValuesIn(kMangledCases),
                         [](const testing::TestParamInfo<MangledCase>& row) { return row.param.name; });

// Field sets the tool can write: each must read back valid, with the same values.
struct RoundTripCase {
  const char* name;
  std::function<void(HwidExportFields&)> change;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// The product cases check that each of the tool's products reads back by name. The contact cases
// check that '=', key names, blanks, tabs, control characters and characters outside the basic
// plane survive unchanged. The date and Windows cases check the range edges the tool can write.
const RoundTripCase kRoundTripCases[] = {
    {"Sample", [](HwidExportFields&) {}},
    {"NoProductSelected", [](HwidExportFields& f) { f.product.reset(); }},
    {"SecondProduct", [](HwidExportFields& f) { f.product = u"ORV4820 J2534 PassThru"; }},
    {"ThirdProduct", [](HwidExportFields& f) { f.product = u"Tarnix J2534 PassThru"; }},
    {"FallbackProductByName", [](HwidExportFields& f) { f.product = std::u16string(kFallbackProduct); }},
    {"EmptyContactFields",
     [](HwidExportFields& f) {
       f.name.clear();
       f.email.clear();
       f.phone.clear();
     }},
    {"EqualsSignsAndKeysInValues",
     [](HwidExportFields& f) {
       f.name = u"=HWID=Name=";
       f.email = u"a=b@example.com";
       f.phone = u"Phone=1";
     }},
    {"BlanksTabsAndControls",
     [](HwidExportFields& f) {
       f.name = u"  Anna\tBerg  ";
       f.phone = u"\x01\x1f\x7f";
     }},
    {"BeyondTheBasicPlane", [](HwidExportFields& f) { f.name = u"\u6f22\u5b57 \U0001F600 \u00e9"; }},
    {"ExtremeWindowsNumbers",
     [](HwidExportFields& f) {
       // These are the extremes of the 32-bit Windows numbers, 0 and 4294967295.
       f.windowsMajor = 0;
       f.windowsMinor = 4294967295u;
       f.windowsBuild = 0;
     }},
    {"LeapDayAtMidnight", [](HwidExportFields& f) { f.createdUtc = {2028, 2, 29, 0, 0, 0}; }},
    {"LastSecondOfAYear", [](HwidExportFields& f) { f.createdUtc = {9999, 12, 31, 23, 59, 59}; }},
    {"OldestWindowsTime", [](HwidExportFields& f) { f.createdUtc = {1601, 1, 1, 0, 0, 0}; }},
    {"LongName", [](HwidExportFields& f) { f.name = std::u16string(5000, u'\u00fc'); }},
    // The edit controls' limit in characters of three UTF-8 bytes each: the largest files the tool writes.
    {"FullName", [](HwidExportFields& f) { f.name = std::u16string(kMaxFieldLength, u'\u20ac'); }},
    {"FullEmail", [](HwidExportFields& f) { f.email = std::u16string(kMaxFieldLength, u'\u20ac'); }},
    {"FullPhone", [](HwidExportFields& f) { f.phone = std::u16string(kMaxFieldLength, u'\u20ac'); }},
    {"AllThreeFull",
     [](HwidExportFields& f) { f.name = f.email = f.phone = std::u16string(kMaxFieldLength, u'\u20ac'); }},
};

class ExportRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Each change is made to the sample, encoded, read and encoded again.
TEST_P(ExportRoundTrip, ReadsBackValidWithTheSameFields) {
  HwidExportFields fields = SampleFields();
  GetParam().change(fields);
  const std::string bytes = Encoded(fields);
  const ExportFileReading reading = ReadExportFile(bytes);
  // This is an assertion, so the fields of an invalid reading are never compared.
  ASSERT_EQ(VerdictName(reading.verdict), "valid") << reading.error.reason;
  EXPECT_TRUE(reading.warnings.empty());
  ExpectSameFields(reading.fields, fields);
  // Encoding what was read must give the same bytes, so reading loses nothing the encoder writes.
  // With no product selected, the fallback is written, read back as the product, and written again
  // unchanged.
  EXPECT_EQ(Encoded(ToExportFields(reading.fields)), bytes);
}

INSTANTIATE_TEST_SUITE_P(Reader, ExportRoundTrip, testing::ValuesIn(kRoundTripCases),
                         [](const testing::TestParamInfo<RoundTripCase>& row) { return row.param.name; });

TEST(Reader, DocumentedSampleIsValid) {
  // The file is read in binary so its CR LF ends reach the reader as they are. In text mode on
  // Windows they would become LF, and the file would only count as readable.
  std::ifstream file(HWID_SAMPLE_FILE, std::ios::binary);
  ASSERT_TRUE(file) << HWID_SAMPLE_FILE;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const ExportFileReading reading = ReadExportFile(bytes);
  EXPECT_EQ(VerdictName(reading.verdict), "valid") << reading.error.reason;
  // The documented sample carries the same HWID as the test sample.
  EXPECT_EQ(reading.fields.hwid, kHwid);
}

}  // namespace
