// What customers send, told apart by content: each input's kind, verdict and message.
#include "received_file.h"

#include <gtest/gtest.h>

namespace {

// The HWID every accepted case must yield, 64 lowercase hex digits.
const std::string kHwid = "ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29";
// A digest of the form a report needs, 64 lowercase hex digits; every component of Report()
// carries it.
const std::string kDigest(64, '1');

// The lines end in CRLF and Format comes first. Its line is 19 bytes, so substr(19) drops exactly
// it. substr(0, 120) ends 25 digits into the HWID value, which starts at byte 95 (Format 19 +
// Product 31 + Name 11 + Email 21 + Phone 8 + "HWID=" 5).
std::string Export() {
  return "Format=MVX-HWID-1\r\nProduct=Tarnix J2534 PassThru\r\nName=Anna\r\nEmail=a@example.com\r\nPhone=\r\nHWID=" +
         kHwid + "\r\nWindows=Windows 10.0 build 19045\r\nCreated=2026-12-07T12:08:40Z\r\n";
}

// As mvhwid report writes it: two-space indents, LF line ends, a last newline. The arguments are JSON.
std::string Report(const std::string& computer = "\"PC-7\"", const std::string& cpuState = "\"read\"",
                   const std::string& windows = "\"Windows 10.0 build 19045\"") {
  std::string components;
  // Components are written GUID, SYSUUID, CPU in that order, so components[2] below is the CPU.
  // Only its state can be varied; the other two are always "read".
  for (const char* key : {"GUID", "SYSUUID", "CPU"}) {
    const std::string state = std::string(key) == "CPU" ? cpuState : "\"read\"";
    components += std::string(components.empty() ? "" : ",\n") + "    \"" + key + "\": {\"state\": " + state +
                  ", \"digest\": \"" + kDigest + "\"}";
  }
  // The computer is pasted in as raw JSON. This lets a case pass null or a number, and lets
  // Request append a further key after the name.
  return "{\n  \"hwid\": \"" + kHwid + "\",\n  \"components\": {\n" + components + "\n  },\n  \"windows\": " + windows +
         ",\n  \"hypervisor\": {\"present\": false, \"vendor\": null},\n  \"system\": {\"manufacturer\": \"LENOVO\", "
         "\"product\": \"20XW\"},\n  \"computer\": " +
         computer + "\n}\n";
}

// A report whose GUID has this digest in place of its own.
std::string WithGuidDigest(const std::string& digest) {
  std::string report = Report();
  // The first copy of kDigest is the GUID's, because GUID is written first.
  return report.replace(report.find(kDigest), kDigest.size(), digest);
}

// A report that carries a request; `request` is its JSON value.
std::string Request(const std::string& request) { return Report("\"PC-7\",\n  \"request\": " + request); }
// A whole request: a product from the product rows, a name and an e-mail. The in-mail row and
// CarriesItsRequestAsAnExportsDetails both use it.
const std::string kRequested =
    R"({"product": "Tarnix J2534 PassThru", "customer": "Anna Berg", "email": "anna@example.com"})";

// PowerShell 5.1's > and Out-File: UTF-16 with its byte-order mark.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  // The byte-order mark comes first in the order chosen: FF FE for little-endian, FE FF for
  // big-endian.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    // Each ASCII char becomes one 2-byte unit with a zero high byte, so the output is 2 + 2n bytes
    // and any odd cut splits a unit. For example, substr(0, 301) leaves the mark, 149 units and
    // one lone byte.
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

struct KindCase {
  const char* name;
  // Rows also wrap Report() in mail text. A whole report alone between blank lines, or above a
  // signature, is read with a warning. A report sharing a line with text, two reports, or a cut
  // one makes the input unknown.
  std::string bytes;
  ReceivedKind kind;
  // kValid is read as it stands and kReadable is read with a warning. kInvalid gives no HWID, and
  // the test below checks the HWID by this.
  Verdict verdict;
  // find with an empty view returns 0, so a row without a message passes whatever text is
  // produced.
  std::string_view message = {};  // a part of the warnings or the error
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// A cut export stays an export, while a cut report is refused as JSON. replace(14, 1, "x") puts a
// non-hex letter at the HWID's second digit, which follows the 13 bytes of the report's opening up
// to its first quote. Near-HWID runs report their distance from 64 as "one short", "3 short" or
// "one more". The image string is built with an explicit length of 16 so its zero bytes are kept,
// and its message shows unprintable bytes as \x escapes. An empty input is reported as an export.
const KindCase kKindCases[] = {
    {"Export", Export(), ReceivedKind::kExport, Verdict::kValid},
    {"ExportCutShort", Export().substr(0, 120), ReceivedKind::kExport, Verdict::kInvalid, "cut short"},
    {"ExportWithoutFormatLine", Export().substr(19), ReceivedKind::kExport, Verdict::kInvalid,
     "Format= line is missing"},
    {"ExportInUtf16", Utf16(Export(), false), ReceivedKind::kExport, Verdict::kReadable, "UTF-16"},
    {"Report", Report(), ReceivedKind::kReport, Verdict::kValid},
    {"ReportWithBom", "\xEF\xBB\xBF" + Report(), ReceivedKind::kReport, Verdict::kReadable, "byte-order mark"},
    {"ReportFromPowerShell", Utf16(Report(), false), ReceivedKind::kReport, Verdict::kReadable, "UTF-16"},
    {"ReportInUtf16BigEndian", Utf16(Report(), true), ReceivedKind::kReport, Verdict::kReadable, "UTF-16"},
    {"ReportCutShort", Report().substr(0, 200), ReceivedKind::kReport, Verdict::kInvalid, "not valid JSON"},
    {"ReportUtf16CutInAUnit", Utf16(Report(), false).substr(0, 301), ReceivedKind::kReport, Verdict::kInvalid,
     "not valid UTF-16"},
    {"ReportWithoutComputer", Report("null"), ReceivedKind::kReport, Verdict::kValid},
    // Each field the desk or issue uses has the form mvhwid writes, or the report is refused.
    {"ReportStateTooShort", Report("\"PC-7\"", "\"too_short\""), ReceivedKind::kReport, Verdict::kValid},
    {"ReportStateUnknown", Report("\"PC-7\"", "\"Read\""), ReceivedKind::kReport, Verdict::kInvalid,
     "component CPU has the unknown state \"Read\""},
    {"ReportStateNotText", Report("\"PC-7\"", "true"), ReceivedKind::kReport, Verdict::kInvalid,
     "lacks its state or digest"},
    {"ReportOutsideWindows", Report("\"vm\"", "\"read\"", "null"), ReceivedKind::kReport, Verdict::kValid},
    {"ReportWindowsEdited", Report("\"PC-7\"", "\"read\"", "\"Windows 10\""), ReceivedKind::kReport, Verdict::kInvalid,
     "windows is not"},
    {"ReportWindowsNotText", Report("\"PC-7\"", "\"read\"", "10"), ReceivedKind::kReport, Verdict::kInvalid,
     "windows is not"},
    {"ReportComputerLongest", Report("\"" + std::string(255, 'p') + "\""), ReceivedKind::kReport, Verdict::kValid},
    {"ReportComputerTooLong", Report("\"" + std::string(256, 'p') + "\""), ReceivedKind::kReport, Verdict::kInvalid,
     "computer is not a computer's name"},
    {"ReportComputerWithEscape", Report("\"PC\\u001b[2J\""), ReceivedKind::kReport, Verdict::kInvalid,
     "computer is not"},
    {"ReportComputerWithC1", Report("\"PC\\u009b7\""), ReceivedKind::kReport, Verdict::kInvalid, "computer is not"},
    {"ReportComputerWithBidi", Report("\"PC-\\u202e7\""), ReceivedKind::kReport, Verdict::kInvalid, "computer is not"},
    // DEL and the last C1 control are refused as the others; the no-break space after them is text.
    {"ReportComputerWithDel", Report("\"PC\\u007f7\""), ReceivedKind::kReport, Verdict::kInvalid, "computer is not"},
    {"ReportComputerWithLastC1", Report("\"PC\\u009f7\""), ReceivedKind::kReport, Verdict::kInvalid, "computer is not"},
    {"ReportComputerWithNoBreakSpace", Report("\"PC\\u00a07\""), ReceivedKind::kReport, Verdict::kValid},
    {"ReportComputerNotText", Report("7"), ReceivedKind::kReport, Verdict::kInvalid, "computer is not"},
    {"ReportComputerAccented", Report("\"B\\u00dcRO-3\""), ReceivedKind::kReport, Verdict::kValid},
    {"ReportWithAnEditedHwid", Report().replace(14, 1, "x"), ReceivedKind::kReport, Verdict::kInvalid, "no HWID"},
    // A component's digest is as mvhwid writes it, 64 lowercase hex digits, or the report is refused.
    {"ReportDigestInUpperCase", WithGuidDigest(std::string(64, 'A')), ReceivedKind::kReport, Verdict::kInvalid,
     "component GUID lacks its state or digest"},
    {"ReportDigestCutShort", WithGuidDigest(std::string(63, 'a')), ReceivedKind::kReport, Verdict::kInvalid,
     "component GUID lacks its state or digest"},
    {"ReportDigestTooLong", WithGuidDigest(std::string(65, 'a')), ReceivedKind::kReport, Verdict::kInvalid,
     "component GUID lacks its state or digest"},
    {"ReportDigestNotHex", WithGuidDigest(std::string(64, 'g')), ReceivedKind::kReport, Verdict::kInvalid,
     "component GUID lacks its state or digest"},
    {"ReportDigestEmpty", WithGuidDigest(""), ReceivedKind::kReport, Verdict::kInvalid,
     "component GUID lacks its state or digest"},
    // A request is whole or refused: the desk issues from it without a question.
    {"ReportWithRequest", Request(kRequested), ReceivedKind::kReport, Verdict::kValid},
    {"ReportWithNullRequest", Request("null"), ReceivedKind::kReport, Verdict::kValid},
    {"RequestNotAnObject", Request("\"Anna\""), ReceivedKind::kReport, Verdict::kInvalid,
     "request lacks its product, customer or email"},
    {"RequestWithoutEmail", Request(R"({"product": "Tarnix J2534 PassThru", "customer": "Anna"})"),
     ReceivedKind::kReport, Verdict::kInvalid, "request lacks"},
    {"RequestOfUnknownProduct", Request(R"({"product": "Tarnix", "customer": "Anna", "email": ""})"),
     ReceivedKind::kReport, Verdict::kInvalid, "cannot be issued from: the product is not one of the product rows"},
    {"RequestOfNobody", Request(R"({"product": "Tarnix J2534 PassThru", "customer": "", "email": ""})"),
     ReceivedKind::kReport, Verdict::kInvalid, "neither a name nor an e-mail address"},
    {"RequestNameWithBidi", Request(R"({"product": "Tarnix J2534 PassThru", "customer": "Anna\u202e", "email": ""})"),
     ReceivedKind::kReport, Verdict::kInvalid, "the name holds a control or format character"},
    {"RequestNameWithDel", Request(R"({"product": "Tarnix J2534 PassThru", "customer": "Anna\u007f", "email": ""})"),
     ReceivedKind::kReport, Verdict::kInvalid, "the name holds a control or format character"},
    {"RequestEmailTooLong",
     Request(R"({"product": "Tarnix J2534 PassThru", "customer": "", "email": ")" + std::string(256, 'a') + "\"}"),
     ReceivedKind::kReport, Verdict::kInvalid, "the e-mail address is longer than 255 bytes"},
    // A report pasted into a mail's text is read where it is whole and alone.
    {"ReportPastedIntoAMail", "Hallo,\r\nhier der Bericht {siehe unten}:\r\n" + Report() + "\r\nGruss, Anna\r\n",
     ReceivedKind::kUnknown, Verdict::kInvalid, "it starts with \"Hallo,"},
    {"ReportInAMail", "Hallo,\r\nhier der Bericht:\r\n\r\n" + Request(kRequested) + "\r\nGruss, Anna\r\n",
     ReceivedKind::kReport, Verdict::kReadable, "text around the report was ignored"},
    {"ReportAboveASignature", Report() + "-- \r\nAnna Berg, Werkstatt Nord\r\n", ReceivedKind::kReport,
     Verdict::kReadable, "text around the report was ignored"},
    {"ReportInAMailTwice", "Hallo,\r\n" + Report() + "\r\n" + Report(), ReceivedKind::kUnknown, Verdict::kInvalid,
     "it starts with \"Hallo,"},
    {"ReportInAMailCutShort", "Hallo,\r\n" + Report().substr(0, 300), ReceivedKind::kUnknown, Verdict::kInvalid,
     "it starts with \"Hallo,"},
    {"PastedHwid", kHwid, ReceivedKind::kHwid, Verdict::kValid},
    {"PastedHwidWithBlankLines", "\r\n  " + kHwid + "\t\r\n\r\n", ReceivedKind::kHwid, Verdict::kValid},
    {"PastedHwidInUpperCase", "EA4BC88470455AA1F583A1398D711EC707D9CB70B2F5164893BB13DD4138FE29\n", ReceivedKind::kHwid,
     Verdict::kReadable, "upper case"},
    {"PastedHwidInUtf16", Utf16(kHwid + "\r\n", false), ReceivedKind::kHwid, Verdict::kReadable, "UTF-16"},
    {"PastedHwidInMixedCase", "Ea4bC88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29", ReceivedKind::kHwid,
     Verdict::kReadable, "upper case"},
    {"PastedWithTheLabel", "HWID: " + kHwid + "\r\n", ReceivedKind::kHwid, Verdict::kValid},
    {"PastedWithTheLabelInUpperCase",
     "hwid:\t" + std::string("EA4BC88470455AA1F583A1398D711EC707D9CB70B2F5164893BB13DD4138FE29"), ReceivedKind::kHwid,
     Verdict::kReadable, "upper case"},
    // Nearly an HWID: the message says how near.
    {"HwidCutShort", kHwid.substr(0, 63), ReceivedKind::kUnknown, Verdict::kInvalid,
     "63 hex digits: one short of an HWID"},
    {"HwidWithLabelCutShort", "HWID: " + kHwid.substr(0, 61), ReceivedKind::kUnknown, Verdict::kInvalid,
     "61 hex digits: 3 short of an HWID"},
    {"HwidWithADigitTwice", kHwid + "9", ReceivedKind::kUnknown, Verdict::kInvalid,
     "65 hex digits: one more than an HWID"},
    {"TwoNearHwids", kHwid.substr(0, 63) + " " + kHwid.substr(1), ReceivedKind::kUnknown, Verdict::kInvalid,
     "it starts with \"ea4bc8847045"},
    {"FarFromAnHwid", kHwid.substr(0, 59), ReceivedKind::kUnknown, Verdict::kInvalid, "it starts with"},
    {"AnImage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ReceivedKind::kUnknown, Verdict::kInvalid,
     "not an .mvhwid file or an mvhwid report: it starts with "
     "\"\\x89PNG\\x0d\\x0a\\x1a\\x0a\\x00\\x00\\x00\\x0dIHDR\""},
    {"AMailBody", "Hallo,\r\nanbei meine HWID: " + kHwid + "\r\nGruss", ReceivedKind::kUnknown, Verdict::kInvalid,
     "64 hex digits: an HWID among other text"},
    {"AnotherText", "Hallo,\r\nanbei meine Nummer\r\n", ReceivedKind::kUnknown, Verdict::kInvalid,
     "it starts with \"Hallo,\\x0d\\x0aanbei me\""},
    {"Empty", "", ReceivedKind::kExport, Verdict::kInvalid, "the file is empty"},
};

// The rows also pin the limits. A computer name of 255 bytes passes and one of 256 fails. U+007F
// and U+009F are refused while U+00A0 is kept. A digest must be exactly 64 lowercase hex digits.
class ReceivedKinds : public testing::TestWithParam<KindCase> {};

// The kind comes from the content alone: ReadReceivedFile gets the bytes and no name or path.
TEST_P(ReceivedKinds, AreToldApartByContent) {
  const KindCase& c = GetParam();
  const ReceivedFile file = ReadReceivedFile(c.bytes);
  // Kinds and verdicts are compared by their names, so a failure prints words instead of enum
  // numbers.
  EXPECT_EQ(ReceivedKindName(file.kind), ReceivedKindName(c.kind));
  EXPECT_EQ(VerdictName(file.reading.verdict), VerdictName(c.verdict)) << file.reading.error.reason;
  std::string messages = file.reading.error.reason;
  // The error and the warnings are joined with "|", so one substring check covers a message from
  // either.
  for (const std::string& warning : file.reading.warnings) messages += "|" + warning;
  EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
  // Any input that is read, with or without warnings, must give kHwid. A refused one must leave
  // the HWID empty, so no refused input yields a partial value.
  if (c.verdict != Verdict::kInvalid) {
    EXPECT_EQ(file.reading.fields.hwid, kHwid);
  } else {
    EXPECT_EQ(file.reading.fields.hwid, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Received, ReceivedKinds, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& row) { return row.param.name; });

// A request's product, customer and e-mail land in the fields an export would fill; a report
// without a request leaves request false.
TEST(ReceivedReport, CarriesItsRequestAsAnExportsDetails) {
  const ReceivedFile file = ReadReceivedFile(Request(kRequested));
  EXPECT_TRUE(file.request);
  EXPECT_EQ(file.reading.fields.product, "Tarnix J2534 PassThru");
  EXPECT_EQ(file.reading.fields.name, "Anna Berg");
  EXPECT_EQ(file.reading.fields.email, "anna@example.com");
  EXPECT_FALSE(ReadReceivedFile(Report()).request);
}

TEST(ReceivedReport, CarriesItsComputerComponentsAndMachine) {
  // Reading the UTF-16 form shows that the values below survive decoding.
  const ReceivedFile file = ReadReceivedFile(Utf16(Report(), false));
  EXPECT_EQ(file.computer, "PC-7");
  EXPECT_EQ(file.reading.fields.windows, "Windows 10.0 build 19045");
  // Index 2 is the CPU, the third component Report() writes.
  EXPECT_EQ(file.components[2].state, "read");
  EXPECT_EQ(file.components[2].digest, kDigest);
  // The machine text is put together from the report's hypervisor and system objects.
  EXPECT_EQ(file.machine, "no hypervisor, system LENOVO / 20XW");

  // Board names that were never read are left out, not shown as "none".
  std::string withoutSystem = Report();
  const std::string system = R"({"manufacturer": "LENOVO", "product": "20XW"})";
  // Putting null where the system object was leaves only the hypervisor part in the machine text.
  withoutSystem.replace(withoutSystem.find(system), system.size(), "null");
  EXPECT_EQ(ReadReceivedFile(withoutSystem).machine, "no hypervisor");
}

}  // namespace
