// The console program's decisions with the platform filled in here: arguments, component states,
// the hypervisor hint, the report's shape, and what each command writes where.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "collect_record.h"
#include "console.h"
#include "identity_normaliser.h"

using namespace std::string_literals;

namespace {

// ---- Arguments ------------------------------------------------------------------------------

using Args = std::vector<std::u16string>;

// One row of the UsageErrors table: the arguments given to RunConsole and the exact error text
// expected after the "mvhwid: " prefix. The name becomes the test's name through the lambda at the
// end of the instantiation.
struct UsageCase {
  const char* name;
  Args arguments;
  std::string error;  // the whole line after "mvhwid: "
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a parameter in
// failure messages. Printing only the name keeps a failure short even for the row whose argument
// is 32768 characters long.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Value-parameterised fixture: SayWhatIsWrongOnOneLine runs once for every UsageCase instantiated
// below.
class UsageErrors : public testing::TestWithParam<UsageCase> {};

// Tail appended to every unknown-product error, in the details file as well as on the command
// line. The products are listed in this fixed order, and the export uses the first one when no
// product is given.
const std::string kProducts =
    "; the products are 'Nexolink J2534 PassThru', 'ORV4820 J2534 PassThru', 'Tarnix J2534 PassThru'";

// Rows to note: an unknown word gets the "(see mvhwid --help)" hint as the first argument, but not
// inside a command. A value starting with "--" is never taken as a value. Product names must match
// exactly, case included. Control characters come back as escapes such as \x1b. Non-ASCII text is
// shown as UTF-8 (U+00FC as C3 BC). 32768 one-unit characters exceed the 32767 limit by one. Test
// names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(
        UsageCase{"UnknownCommand", {u"print"}, "unknown command 'print' (see mvhwid --help)"},
        UsageCase{"UnknownOptionAlone", {u"--quiet"}, "unknown option '--quiet' (see mvhwid --help)"},
        UsageCase{"ReportTakesOnlyOut", {u"report", u"--out", u"x", u"--name", u"y"}, "unknown option '--name'"},
        UsageCase{"ReportOutNeedsAValue", {u"report", u"--out"}, "option '--out' needs a value"},
        UsageCase{"HelpTakesNothing", {u"--help", u"x"}, "unexpected argument 'x'"},
        UsageCase{"UnknownExportOption", {u"export", u"--out", u"a", u"--fax", u"1"}, "unknown option '--fax'"},
        UsageCase{"StrayExportArgument", {u"export", u"a.mvhwid"}, "unexpected argument 'a.mvhwid'"},
        UsageCase{"NoOut", {u"export", u"--name", u"A"}, "export needs --out FILE"},
        UsageCase{"EmptyOut", {u"export", u"--out", u""}, "option '--out' needs a value"},
        UsageCase{"ValueMissingAtEnd", {u"export", u"--out", u"a", u"--name"}, "option '--name' needs a value"},
        UsageCase{"OptionTakenForValue", {u"export", u"--out", u"--name", u"A"}, "option '--out' needs a value"},
        UsageCase{"GivenTwice", {u"export", u"--out", u"a", u"--out", u"b"}, "option '--out' is given twice"},
        UsageCase{"LineFeedInValue",
                  {u"export", u"--out", u"a", u"--name", u"A\nB"},
                  "the value of '--name' holds a line break"},
        UsageCase{"CarriageReturnInValue",
                  {u"export", u"--out", u"a", u"--phone", u"1\r"},
                  "the value of '--phone' holds a line break"},
        UsageCase{"LineBreakInPath", {u"export", u"--out", u"a\nb"}, "the value of '--out' holds a line break"},
        UsageCase{"UnknownProduct",
                  {u"export", u"--out", u"a", u"--product", u"Other"},
                  "unknown product 'Other'" + kProducts},
        UsageCase{"ProductMatchedExactly",
                  {u"export", u"--out", u"a", u"--product", u"tarnix j2534 passthru"},
                  "unknown product 'tarnix j2534 passthru'" + kProducts},
        UsageCase{"FallbackIsNoRow",
                  {u"export", u"--out", u"a", u"--product", u"Morvane J2534 PassThru"},
                  "unknown product 'Morvane J2534 PassThru'" + kProducts},
        // ESC would start a terminal sequence, DEL erase a character, U+009B act as ESC [ and U+202E turn
        // the rest of the line around: none may come through, whatever is shown in their place.
        UsageCase{"ControlCharactersEscaped",
                  {u"\x1b[2J\x7f\u009b\u202ex"},
                  "unknown command '\\x1b[2J\\x7f\\u009b\\u202ex' (see mvhwid --help)"},
        UsageCase{"NameLongerThanTheWindowHolds",
                  {u"export", u"--out", u"a", u"--name", std::u16string(32768, u'\u20ac')},
                  "the value of '--name' is longer than 32767 characters"},
        UsageCase{"DetailsFileOrTheirOptions",
                  {u"export", u"--out", u"a", u"--details", u"d.txt", u"--name", u"A"},
                  "option '--name' cannot be combined with '--details' (give it in the file)"},
        UsageCase{"DetailsFileOrProduct",
                  {u"export", u"--product", u"Tarnix J2534 PassThru", u"--details", u"d.txt", u"--out", u"a"},
                  "option '--product' cannot be combined with '--details' (give it in the file)"},
        UsageCase{"DetailsFileOrPhone",
                  {u"export", u"--out", u"a", u"--details", u"d.txt", u"--phone", u"1"},
                  "option '--phone' cannot be combined with '--details' (give it in the file)"},
        UsageCase{"DashAloneIsNoOption", {u"-"}, "unknown command '-' (see mvhwid --help)"},
        UsageCase{"EmptyDetails", {u"export", u"--out", u"a", u"--details", u""}, "option '--details' needs a value"},
        UsageCase{"ReportTakesNoProduct",
                  {u"report", u"--details", u"d.txt", u"--product", u"P"},
                  "unknown option '--product'"},
        UsageCase{"ReportEmptyDetails", {u"report", u"--details", u""}, "option '--details' needs a value"},
        UsageCase{"NewRecordNeedsDetails",
                  {u"export", u"--out", u"a", u"--new-record"},
                  "option '--new-record' needs '--details'"},
        UsageCase{"NewRecordKeepsNoRecordOfOut",
                  {u"report", u"--details", u"d.txt", u"--new-record", u"--out", u"x"},
                  "option '--new-record' cannot be combined with '--out' (a file named there keeps no record)"},
        UsageCase{"NewRecordGivenTwice",
                  {u"export", u"--new-record", u"--details", u"d.txt", u"--new-record"},
                  "option '--new-record' is given twice"},
        UsageCase{"NonAsciiShownAsUtf8",
                  {u"\u00fcber"},
                  "unknown command '\xC3\xBC"
                  "ber' (see mvhwid --help)"}),
    [](const testing::TestParamInfo<UsageCase>& p) { return std::string(p.param.name); });

// What reaches the terminal, whatever an argument holds: one line on stderr, and no byte that a terminal
// acts on (a C0 control or DEL) but its closing newline.
TEST_P(UsageErrors, SayWhatIsWrongOnOneLine) {
  // Collect everything RunConsole writes through the platform's two writers, so the test can check
  // each stream separately.
  std::string out;
  std::string err;
  // Only the two writers are set; every other member of the platform keeps its default.
  ConsolePlatform platform;
  platform.writeStdout = [&out](std::string_view text) { out += text; };
  platform.writeStderr = [&err](std::string_view text) { err += text; };
  // RunConsole returns the process exit code. A usage error must give the usage code, whatever the
  // row.
  EXPECT_EQ(RunConsole(GetParam().arguments, platform), kExitUsage);
  // A usage error writes nothing to standard output, so a script that captures stdout never takes
  // an error line for a HWID or a report.
  EXPECT_EQ(out, "");
  // The whole of stderr is the prefix, the row's text and one newline, with nothing before or
  // after it.
  EXPECT_EQ(err, "mvhwid: " + GetParam().error + "\n");
  // Counts C0 controls (below 0x20, including ESC, CR and LF) and DEL. The cast to unsigned char
  // matters: a UTF-8 byte such as 0xC3 is negative as a signed char, so without the cast it would
  // be counted as a control.
  const auto actedOn = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; };
  // Exactly one such byte, and it is the final newline. So an ESC or CR from an argument must have
  // become printable escape text, as in the ControlCharactersEscaped row. PrintToString shows err
  // with its escapes on failure.
  EXPECT_TRUE(err.ends_with('\n') && std::count_if(err.begin(), err.end(), actedOn) == 1)
      << testing::PrintToString(err);
}

// Options may come in any order. "--email" accepts an empty value here, while an empty "--out" is
// refused in the EmptyOut row. A value such as "-49 30", with one hyphen, is taken as a value,
// unlike one starting with "--".
TEST(Arguments, ExportTakesItsOptionsInAnyOrder) {
  const ParsedArguments parsed =
      ParseArguments({u"export", u"--phone", u"-49 30", u"--product", u"ORV4820 J2534 PassThru", u"--out",
                      u"C:\\x.mvhwid", u"--email", u"", u"--name", u"J\u00fcrgen"});
  // ASSERT rather than EXPECT, because after a failed parse the request fields below would be
  // meaningless.
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.command, Command::kExport);
  EXPECT_EQ(parsed.request.out, u"C:\\x.mvhwid");
  EXPECT_EQ(parsed.request.product, u"ORV4820 J2534 PassThru");
  EXPECT_EQ(parsed.request.name, u"J\u00fcrgen");
  // The e-mail option was given with an empty value. That is a present, empty string, as distinct
  // from an option never given (compare the unset name and product in the details test).
  EXPECT_EQ(parsed.request.email, u"");
  EXPECT_EQ(parsed.request.phone, u"-49 30") << "a value may start with a single hyphen";
}

// The length limit applies to field values, not to the details path. The path here is the 13
// characters of the server prefix, then kMaxFieldLength characters, then ".txt", and it must pass
// whole.
TEST(Arguments, DetailsFileIsAPathOfAnyLength) {
  const std::u16string path = u"\\\\srv\\deploy\\" + std::u16string(kMaxFieldLength, u'd') + u".txt";
  const ParsedArguments parsed = ParseArguments({u"export", u"--details", path, u"--out", u"x"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.request.details, path);
  // Parsing only records the path. Name and product stay unset until the command runs and reads
  // the file.
  EXPECT_FALSE(parsed.request.name || parsed.request.product) << "the file is read when the command runs";
}

// "--new-record" is a switch without a value and is valid for both commands. Without it, newRecord
// is false.
TEST(Arguments, NewRecordIsASwitchOfBothCommands) {
  for (const char16_t* command : {u"export", u"report"}) {
    // The switch comes before the "--details" it requires, which shows the requirement is checked
    // on the whole argument list rather than in order.
    const ParsedArguments parsed = ParseArguments({command, u"--new-record", u"--details", u"d.txt"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.request.newRecord);
    EXPECT_EQ(parsed.request.details, u"d.txt");
    EXPECT_FALSE(ParseArguments({command, u"--details", u"d.txt"}).request.newRecord);
  }
}

// No arguments at all select the HWID command. "report" alone needs no options, and "--help" and
// "--version" are commands of their own.
TEST(Arguments, CommandsAlone) {
  EXPECT_EQ(ParseArguments({}).command, Command::kHwid);
  EXPECT_EQ(ParseArguments({u"report"}).command, Command::kReport);
  EXPECT_EQ(ParseArguments({u"--help"}).command, Command::kHelp);
  EXPECT_EQ(ParseArguments({u"--version"}).command, Command::kVersion);
}

// ---- The details file ------------------------------------------------------------------------

struct DetailsCase {
  // One row of the DetailsFiles table: the raw bytes as read from disk, including any byte-order
  // mark. The row also gives the expected error line and message, and the values the parser must
  // return.
  const char* name;
  std::string bytes;
  std::size_t line;   // of the error; 0 for the file as a whole
  std::string error;  // empty when the file is good
  // Left default (every field unset) for rows that expect no values. A refused file must then
  // return nothing but a Share found on a good line.
  ExportRequest values = {};
};

// Prints only the row's name, so bytes holding NULs, escapes or 32767 characters never flood a
// failure message.
void PrintTo(const DetailsCase& c, std::ostream* os) { *os << c.name; }

// Value-parameterised fixture: GiveEveryValueExactlyOrNameTheLine runs once for every DetailsCase
// instantiated below.
class DetailsFiles : public testing::TestWithParam<DetailsCase> {};

// All five details fields are compared on every row, including error rows. The first two members
// of ExportRequest, which Values leaves empty, are not compared.
TEST_P(DetailsFiles, GiveEveryValueExactlyOrNameTheLine) {
  // ParseDetailsFile gets the file's bytes as they are. Finding the encoding from a byte-order
  // mark and splitting the lines are its own work.
  const DetailsFile file = ParseDetailsFile(GetParam().bytes);
  EXPECT_EQ(file.error, GetParam().error);
  EXPECT_EQ(file.line, GetParam().line);
  const ExportRequest& expected = GetParam().values;
  EXPECT_EQ(file.values.product, expected.product);
  EXPECT_EQ(file.values.name, expected.name);
  EXPECT_EQ(file.values.email, expected.email);
  EXPECT_EQ(file.values.phone, expected.phone);
  EXPECT_EQ(file.values.share, expected.share);
}

// Builds an ExportRequest by aggregate order: two leading members left empty, then product, name,
// email, phone and share. Trailing arguments default to unset.
ExportRequest Values(std::optional<std::u16string> product, std::optional<std::u16string> name,
                     std::optional<std::u16string> email = {}, std::optional<std::u16string> phone = {},
                     std::optional<std::u16string> share = {}) {
  // Depends on the member order of ExportRequest. If those members are reordered, every expected
  // value in the tables shifts silently.
  return {{}, {}, std::move(product), std::move(name), std::move(email), std::move(phone), std::move(share)};
}

// The UTF-8 byte-order mark. The parser must drop it at the start of the file and refuse it
// anywhere else (the SecondFilesMark row).
const std::string kBom = "\xEF\xBB\xBF";
// The same customer name twice: as UTF-8 bytes for the file (U+00FC is C3 BC, U+00F6 is C3 B6),
// and as UTF-16 for the expected value.
const std::string kMueller = "Autohaus M\xC3\xBCller & S\xC3\xB6hne";
const std::u16string kMueller16 = u"Autohaus M\u00fcller & S\u00f6hne";
// What the LF and CR LF forms of one full file must both yield. Share stays unset.
const ExportRequest kFullDetails = Values(u"Tarnix J2534 PassThru", kMueller16, u"it@example.com", u"+49 30 1234");
// Shared expected texts. A file that is not UTF-8 names the line, an empty file names the keys it
// lacks, and an unknown key is followed by kKeys.
const std::string kNotUtf8 = "not UTF-8 (save the file as UTF-8)";
const std::string kNoDetails = "no Product=, Name=, Email=, Phone= or Share= line";
const std::string kKeys = "; the keys are Product, Name, Email, Phone and Share";

// The euro sign is three bytes in UTF-8 but one UTF-16 unit. So Euros(kMaxFieldLength) is three
// times kMaxFieldLength bytes yet exactly at the limit, which shows the limit is not counted in
// bytes.
std::string Euros(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "\xE2\x82\xAC";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetailsFiles,
    testing::Values(
        DetailsCase{"Lf",
                    "Product=Tarnix J2534 PassThru\nName=" + kMueller + "\nEmail=it@example.com\nPhone=+49 30 1234\n",
                    0, "", kFullDetails},
        // As Notepad saves UTF-8: a mark first and CR LF; neither may reach a value or a key.
        DetailsCase{"BomAndCrLf",
                    kBom + "Product=Tarnix J2534 PassThru\r\nName=" + kMueller +
                        "\r\nEmail=it@example.com\r\nPhone=+49 30 1234\r\n",
                    0, "", kFullDetails},
        DetailsCase{"LastLineWithoutLineEnd", "Email=it@example.com\r\nName=Anna", 0, "",
                    Values({}, u"Anna", u"it@example.com")},
        DetailsCase{"CommentsAndBlankLinesSkipped", "# Save as UTF-8.\r\n\r\n \t\r\n#Name=old\r\nName=Anna\r\n", 0, "",
                    Values({}, u"Anna")},
        DetailsCase{"BlanksAroundValuesDropped",
                    "Name= Anna = B\t \nPhone=\nShare=\t\\\\srv\\M\xC3\xBCller & S\xC3\xB6hne \n", 0, "",
                    Values({}, u"Anna = B", {}, u"", u"\\\\srv\\M\u00fcller & S\u00f6hne")},
        DetailsCase{"LongestValue", "Phone=" + Euros(kMaxFieldLength), 0, "",
                    Values({}, {}, {}, std::u16string(kMaxFieldLength, u'\u20ac'))},
        DetailsCase{"AnsiNamesItsLine", "Product=Tarnix J2534 PassThru\r\nName=Autohaus M\xFCller\r\n", 2, kNotUtf8},
        // Notepad's "Unicode", in either byte order.
        DetailsCase{"Utf16", "\xFF\xFEN\0a\0m\0e\0=\0M\0\xFC\0\r\0\n\0"s, 0, "", Values({}, u"M\u00fc")},
        DetailsCase{"Utf16BigEndian", "\xFE\xFF\0N\0a\0m\0e\0=\0M\0\xFC"s, 0, "", Values({}, u"M\u00fc")},
        DetailsCase{"Utf16CutShort", "\xFF\xFEN\0a\0m\0e\0=\0A"s, 0,
                    "not valid UTF-16: the file was cut short or changed"},
        DetailsCase{"OverlongIsNotUtf8", "Name=A\nEmail=\xC0\xAE\n", 2, kNotUtf8},
        DetailsCase{"LoneCarriageReturn", "Name=Anna\rEmail=a@b\r\n", 1, "a carriage return that ends no line"},
        DetailsCase{"TwoCarriageReturns", "Name=Anna\r\r\n", 1, "a carriage return that ends no line"},
        DetailsCase{"Nul", "Email=a@b\nName=An\0na\n"s, 2, "a NUL character"},
        DetailsCase{"NoEquals", "\r\nWerkstatt Nord\r\n", 2, "expected KEY=VALUE, such as Name=Werkstatt Nord"},
        DetailsCase{"UnknownKey", "Name=A\nFax=1\n", 2, "unknown key 'Fax'" + kKeys},
        DetailsCase{"KeysAreSpelledAsInTheExport", "name=Anna\n", 1, "unknown key 'name'" + kKeys},
        DetailsCase{"BlankBeforeEquals", "Name =Anna\n", 1, "unknown key 'Name '" + kKeys},
        DetailsCase{"AnExportIsNoDetailsFile", "Format=MVX-HWID-1\r\nProduct=Tarnix J2534 PassThru\r\n", 1,
                    "unknown key 'Format'" + kKeys},
        DetailsCase{"KeyEscapedAndCut", "\x1b]0;x\x07" + std::string(100, 'K') + "=1", 1,
                    "unknown key '\\x1b]0;x\\x07" + std::string(34, 'K') + "...'" + kKeys},
        DetailsCase{"SecondFilesMark", "Name=A\r\n" + kBom + "Email=b\r\n", 2,
                    "a byte-order mark that does not start the file"},
        DetailsCase{"GivenTwice", "Name=A\n# the same customer\nName=B\n", 3,
                    "'Name' is given twice (first on line 1)"},
        DetailsCase{"TooLong", "Name=" + std::string(kMaxFieldLength + 1, 'x'), 1,
                    "the value of 'Name' is longer than 32767 characters"},
        // The window counts UTF-16 units: a character beyond U+FFFF takes two.
        DetailsCase{"TooLongInUtf16Units",
                    "Name=" + std::string((kMaxFieldLength + 1) / 2, 'x') +
                        [] {
                          // Builds characters beyond U+FFFF (four UTF-8 bytes, two UTF-16 units
                          // each). With the limit at 32767, as the error text reads: 16384 x's and
                          // 8192 of these give 32768 units. Counted as code points they would give
                          // only 24576, and the value would pass.
                          std::string clefs;
                          for (std::size_t i = 0; i < (kMaxFieldLength + 1) / 4; ++i) clefs += "\xF0\x9D\x84\x9E";
                          return clefs;
                        }(),
                    1, "the value of 'Name' is longer than 32767 characters"},
        DetailsCase{"UnknownProduct", "Product=Tarnix\n", 1, "unknown product 'Tarnix'" + kProducts},
        // As shipped, every key is there without a value.
        DetailsCase{"EmptyProductAndShareAreNotGiven", "Name=A\nProduct=\nShare=\n", 0, "", Values({}, u"A")},
        // A refused file's record still reaches a share named on a good line of its own, before or after.
        DetailsCase{"ShareOfARefusedFile", "Share=S:\\hwid\nFax=1\n", 2, "unknown key 'Fax'" + kKeys,
                    Values({}, {}, {}, {}, u"S:\\hwid")},
        DetailsCase{"ShareAfterTheRefusal", "Product=Tarnix\nShare=S:\\hwid\n", 1,
                    "unknown product 'Tarnix'" + kProducts, Values({}, {}, {}, {}, u"S:\\hwid")},
        DetailsCase{"FirstShareAfterTheRefusal", "Fax=1\nShare=S:\\a\nShare=S:\\b\n", 1, "unknown key 'Fax'" + kKeys,
                    Values({}, {}, {}, {}, u"S:\\a")},
        DetailsCase{"BrokenShareAfterTheRefusal", "Fax=1\nShare=S:\\\xFC\n", 1, "unknown key 'Fax'" + kKeys},
        DetailsCase{"Empty", "", 0, kNoDetails}, DetailsCase{"BomAlone", kBom, 0, kNoDetails},
        DetailsCase{"CommentsAlone", "# Name=Anna\r\n\r\n", 0, kNoDetails}),
    [](const testing::TestParamInfo<DetailsCase>& p) { return std::string(p.param.name); });

// MissingDetails checks a parsed file separately from parsing. A product must be given, and so
// must a name, an e-mail address, or both.
TEST(DetailsFiles, NeedAProductAndANameOrAnEmailAddress) {
  const std::string noProduct =
      "Product= has no value; write one of the products: 'Nexolink J2534 PassThru', "
      "'ORV4820 J2534 PassThru', 'Tarnix J2534 PassThru'";
  const std::string nobody = "Name= and Email= have no value; write the customer's name, e-mail address or both";
  // The file as shipped, every key present and empty, parses without error. Its missing product is
  // reported first.
  EXPECT_EQ(MissingDetails(ParseDetailsFile("Product=\nName=\nEmail=\nPhone=\nShare=\n").values), noProduct);
  // A name without a product still fails on the product.
  EXPECT_EQ(MissingDetails(Values({}, u"Anna")), noProduct);
  // Empty name and e-mail count as none, and a phone number alone does not identify the customer.
  EXPECT_EQ(MissingDetails(Values(u"Tarnix J2534 PassThru", u"", u"", u"+49 1")), nobody);
  // Either the name or the e-mail address alone is enough once the product is there.
  EXPECT_EQ(MissingDetails(Values(u"Tarnix J2534 PassThru", u"Anna")), "");
  EXPECT_EQ(MissingDetails(Values(u"Tarnix J2534 PassThru", {}, u"a@b")), "");
}

// ---- Component states and the hypervisor hint -----------------------------------------------

struct StateCase {
  // One row: the raw text a source gave, whether it is the system UUID (which alone has a length
  // rule), and the expected state.
  const char* name;
  std::string raw;
  bool isSystemUuid;
  ComponentState expected;
};

// Value-parameterised fixture: FollowTheNormaliser runs once for every StateCase instantiated
// below.
class ComponentStates : public testing::TestWithParam<StateCase> {};

// StateOfComponent classifies raw text the same way the normaliser treats it.
TEST_P(ComponentStates, FollowTheNormaliser) {
  EXPECT_EQ(StateOfComponent(GetParam().raw, GetParam().isSystemUuid), GetParam().expected);
}

// A well-formed GUID for the rows, the report's digests and the fixture's source.
const std::string kGuid = "6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
// The system UUID as the fixture's source gives it, after trimming. ExpectedHwid passes it
// unchanged.
const std::string kUuid = "33221100-5544-7766-8899-aabbccddeeff";

// Empty text is missing, while blanks only are a placeholder. An all-zero GUID is a placeholder
// with or without braces. A one-character CPU brand is read, because only the UUID has a minimum.
// For the UUID, 32 characters pass and 31 are too short, counted after trimming.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentStates,
    testing::Values(
        StateCase{"Guid", "6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b", false, ComponentState::kRead},
        StateCase{"Nothing", "", false, ComponentState::kMissing},
        StateCase{"BlanksOnly", "  \t", false, ComponentState::kPlaceholder},
        StateCase{"PlaceholderText", " To Be Filled By O.E.M. ", false, ComponentState::kPlaceholder},
        StateCase{"ZerosGuid", "{00000000-0000-0000-0000-000000000000}", false, ComponentState::kPlaceholder},
        StateCase{"ShortCpuIsRead", "x", false, ComponentState::kRead},
        StateCase{"Uuid", kUuid, true, ComponentState::kRead},
        StateCase{"UuidOf32", std::string(32, '7'), true, ComponentState::kRead},
        StateCase{"UuidOf31", std::string(31, '7'), true, ComponentState::kTooShort},
        StateCase{"UuidShortAfterTrimming", " " + std::string(31, '7') + " ", true, ComponentState::kTooShort},
        StateCase{"UuidMissing", "", true, ComponentState::kMissing},
        StateCase{"UuidPlaceholder", "None", true, ComponentState::kPlaceholder},
        StateCase{"UuidOfZeros", "00000000-0000-0000-0000-000000000000", true, ComponentState::kPlaceholder}),
    [](const testing::TestParamInfo<StateCase>& p) { return std::string(p.param.name); });

// These words appear as the "state" of each component in the report's JSON, and the Commands tests
// compare against them.
TEST(ComponentStates, NamesAreTheReportsWords) {
  EXPECT_EQ(ComponentStateName(ComponentState::kRead), "read");
  EXPECT_EQ(ComponentStateName(ComponentState::kMissing), "missing");
  EXPECT_EQ(ComponentStateName(ComponentState::kPlaceholder), "placeholder");
  EXPECT_EQ(ComponentStateName(ComponentState::kTooShort), "too_short");
}

// A CPU as a table: the highest basic leaf, leaf 1's ECX, and leaf 0x40000000's EBX, ECX, EDX.
struct FakeCpu {
  // The largest basic leaf the CPU reports. If it is below 1, leaf 1 must not be read at all.
  std::uint32_t highestLeaf;
  // Bit 31 of this register is the hypervisor-present bit in the CPUID convention.
  std::uint32_t featureEcx;
  // The vendor signature's twelve bytes, as the three registers hold them in little-endian order.
  std::array<std::uint32_t, 3> signature;
};
// FakeCpuid has no state of its own, so the CPU it answers for lives here. Each test sets it
// before the code under test queries it.
FakeCpu gCpu;

// Answers only the three leaves the hypervisor hint uses, and returns zeros for any other leaf.
CpuidRegisters FakeCpuid(std::uint32_t leaf) {
  if (leaf == 0) return {gCpu.highestLeaf, 0, 0, 0};
  if (leaf == 1) return {0, 0, gCpu.featureEcx, 0};
  if (leaf == 0x40000000) return {0x40000010, gCpu.signature[0], gCpu.signature[1], gCpu.signature[2]};
  return {};
}

// One row: the CPU to simulate, and whether the hint should report a hypervisor and under what
// vendor text.
struct HypervisorCase {
  const char* name;
  FakeCpu cpu;
  bool present;
  std::optional<std::string> vendor;
};

// Value-parameterised fixture: BitThenSignature runs once for every HypervisorCase instantiated
// below.
class Hypervisor : public testing::TestWithParam<HypervisorCase> {};

// The hint is read from the bit first and only then from the signature, so rows can separate the
// two.
TEST_P(Hypervisor, BitThenSignature) {
  gCpu = GetParam().cpu;
  // ReadHypervisorWith takes the CPUID reader as an argument, which lets the table stand in for
  // the processor.
  const HypervisorHint hint = ReadHypervisorWith(FakeCpuid);
  EXPECT_EQ(hint.present, GetParam().present);
  EXPECT_EQ(hint.vendor, GetParam().vendor);
}

// Bit 31 of leaf 1's ECX: the hypervisor-present bit.
constexpr std::uint32_t kBit31 = 0x80000000;
constexpr std::array<std::uint32_t, 3> kMicrosoftHv = {0x7263694D, 0x666F736F, 0x76482074};  // "Microsoft Hv"
constexpr std::array<std::uint32_t, 3> kKvm = {0x4B4D564B, 0x564B4D56, 0x0000004D};          // "KVMKVMKVM\0\0\0"

// A clear bit makes the hint absent even with a valid signature. So does a highest leaf of 0,
// because leaf 1 is not consulted. With the bit set, an all-zero or unprintable signature gives
// present without a vendor. The vendor text stops at its first NUL byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hypervisor,
    testing::Values(HypervisorCase{"HyperV", {0x16, kBit31, kMicrosoftHv}, true, "Microsoft Hv"},
                    HypervisorCase{"KvmCutAtNul", {0x16, kBit31, kKvm}, true, "KVMKVMKVM"},
                    HypervisorCase{"BitClearLeafIgnored", {0x16, 0x7FFFFFFF, kMicrosoftHv}, false, std::nullopt},
                    HypervisorCase{"NoLeafOne", {0, kBit31, kMicrosoftHv}, false, std::nullopt},
                    HypervisorCase{"EmptySignature", {0x16, kBit31, {0, 0, 0}}, true, std::nullopt},
                    HypervisorCase{"UnprintableSignature", {0x16, kBit31, {0x01020304, 0, 0}}, true, std::nullopt}),
    [](const testing::TestParamInfo<HypervisorCase>& p) { return std::string(p.param.name); });

// ---- The commands over a platform of this test ------------------------------------------------

// The sources as a machine may give them, with blanks around the values that the HWID leaves out.
std::string gGuid;
// The CPU brand source, set by SetUp with trailing blanks that the HWID must ignore.
std::string gCpuBrand;
// The UUID source, set by SetUp with leading blanks and a newline.
std::string gUuid;
// Plain functions reading the globals, so a test can change one source between runs without
// rebuilding the platform.
std::string ReadGuid() { return gGuid; }
std::string ReadCpu() { return gCpuBrand; }
std::string ReadUuid() { return gUuid; }
// An empty string from the hash is what RunConsole reports as the SHA-256 provider being
// unavailable.
std::string NoHash(std::string_view) { return {}; }
// Manufacturer only. The absent product must appear as null in the report's "system" object.
SmbiosSystemStrings SystemStrings() { return {"Acme", std::nullopt}; }

// Everything one RunConsole call did through the platform, gathered by the fixture's callbacks.
struct Outcome {
  // Starts at -1 and is overwritten by RunWith with the exit code.
  int code = -1;
  std::string out;
  std::string err;
  // Failed writes are listed too, so a test can check which paths were tried as well as which
  // exist.
  std::vector<std::pair<std::u16string, std::string>> files;  // every file written, path and bytes
  std::vector<std::pair<std::u16string, std::size_t>> read;   // every file read, path and limit
  std::vector<std::u16string> folders;                        // every folder made whole
};

// Runs RunConsole over a platform made of lambdas. Writes land in an in-memory disk, reads return
// the details file or an earlier run's record, and failures are injected per path.
class Commands : public testing::Test {
 protected:
  // Resets every source and platform member to a standard machine, so each test changes only what
  // it examines.
  void SetUp() override {
    // Blanks around the GUID, which the component digest and the HWID must not include.
    gGuid = " " + kGuid + "\t";
    gCpuBrand = "Example CPU @ 3.00GHz  ";
    gUuid = "  " + kUuid + "\n";
    // The CPU reports a hypervisor, so the standard report has a present hypervisor with a vendor.
    gCpu = {0x16, kBit31, kMicrosoftHv};
    platform_.writeStdout = [this](std::string_view text) { run_.out += text; };
    platform_.writeStderr = [this](std::string_view text) { run_.err += text; };
    platform_.sources = {ReadGuid, ReadCpu, ReadUuid};
    platform_.cpuid = FakeCpuid;
    platform_.readSystemStrings = SystemStrings;
    platform_.readWindowsVersion = [] { return std::optional<WindowsVersion>({10, 0, 19045}); };
    // A fixed time, which appears in every record part as "Time=2026-12-07T12:08:40Z" (see
    // kPartHead).
    platform_.readUtcTime = [] { return UtcTime{2026, 12, 7, 12, 8, 40}; };
    platform_.readComputerName = [] { return std::optional<std::string>("WERKSTATT-7"); };
    // A failure set for the exact path wins over the general writeFailure_. Only a write with an
    // empty reason reaches disk_, and the reason returned is what RunConsole shows.
    platform_.writeExportFile = [this](const std::u16string& path, std::string_view bytes) {
      run_.files.emplace_back(path, std::string(bytes));
      const auto refused = writeFailures_.find(path);
      const std::string why = refused != writeFailures_.end() ? refused->second : writeFailure_;
      if (why.empty()) disk_[path] = bytes;
      return why;
    };
    // Records are read from what earlier runs wrote; anything else is the details file.
    platform_.readFile = [this](const std::u16string& path, std::size_t limit) {
      run_.read.emplace_back(path, limit);
      if (!path.ends_with(u".collect.log")) return detailsFile_;
      // An injected failure for a record replaces its bytes, even when disk_ holds them.
      if (const auto refused = readFailures_.find(path); refused != readFailures_.end()) return refused->second;
      const auto found = disk_.find(path);
      // A record not yet written reads as a kNoSuchFile error. RunConsole must treat that as a
      // fresh start, as the erased-record step of OneRecordPerRunWithEveryCommandsPart shows.
      if (found == disk_.end()) return FileRead{std::string(kNoSuchFile), false, 0, ""};
      return FileRead{"", false, found->second.size(), found->second};
    };
    // Every folder RunConsole asks for is logged, and it fails only if its exact text is a key of
    // folderFailures_.
    platform_.makeFolders = [this](const std::u16string& folder) {
      run_.folders.push_back(folder);
      const auto refused = folderFailures_.find(folder);
      return refused != folderFailures_.end() ? refused->second : std::string();
    };
    // The folder a run's record falls back to when the share cannot take it.
    platform_.localRecordFolder = [] { return std::optional<std::u16string>(u"C:\\ProgramData\\Morvane\\HWID"); };
  }

  // Clears run_ before the call, so the callbacks gather only this run. A lambda may then read
  // run_ as well as the returned copy.
  Outcome RunWith(const Args& arguments) {
    run_ = {};
    run_.code = RunConsole(arguments, platform_);
    return run_;
  }

  // Recomputes the HWID independently of RunConsole. GUID and CPU go through the normaliser, while
  // the UUID is given already trimmed as kUuid. It reads the current globals, so a test that
  // changes a source must restore it.
  static std::string ExpectedHwid() {
    return DeriveHwid(ComposeFingerprintText(NormalizeIdentityValue(gGuid), kUuid, NormalizeIdentityValue(gCpuBrand)));
  }

  ConsolePlatform platform_;
  // The reason for every write whose path has no entry in writeFailures_. Empty means success.
  std::string writeFailure_;
  std::map<std::u16string, std::string> writeFailures_;   // by path: why the write fails
  std::map<std::u16string, std::string> folderFailures_;  // by folder: why it cannot be made
  // Written bytes by path. Reads of a record come from here, so later runs see what earlier ones
  // wrote.
  std::map<std::u16string, std::string> disk_;            // what the writes left
  std::map<std::u16string, FileRead> readFailures_;       // by record: in place of its bytes
  // Returned for every read that is not a record. Its size field is passed through as the reader
  // gives it, so tests can set it apart from the bytes.
  FileRead detailsFile_;
  Outcome run_;
};

// The bare command prints the HWID and one newline to stdout and nothing to stderr.
TEST_F(Commands, HwidAloneOnItsLine) {
  const Outcome run = RunWith({});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, ExpectedHwid() + "\n");
  EXPECT_EQ(run.err, "");
}

// Each command that needs the HWID must fail with exit 1 and write no file when the hash gives
// nothing. The derivation is put back at the end of each pass.
TEST_F(Commands, ProviderFailureIsOneLineOnStderrAndNothingElse) {
  for (const Args& arguments : {Args{}, Args{u"report"}, Args{u"export", u"--out", u"a"}}) {
    platform_.deriveHwid = NoHash;
    Outcome run = RunWith(arguments);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "mvhwid: cannot compute the HWID: the SHA-256 provider is not available\n");
    EXPECT_TRUE(run.files.empty());
    platform_.deriveHwid = DeriveHwid;
  }
  // The report also needs a digest for each component, so a failing SHA-256 there fails it even
  // with a working HWID derivation.
  platform_.sha256Hex = NoHash;
  EXPECT_EQ(RunWith({u"report"}).code, 1) << "a component digest that cannot be made fails the report";
  EXPECT_EQ(run_.out, "");
}

// Usage errors from several stages, whether bad values, a missing value, an unknown product or an
// unknown option, all exit 2 before any file is written.
TEST_F(Commands, UsageErrorsExitTwoAndWriteNothing) {
  for (const Args& arguments : {Args{u"export", u"--out", u"a", u"--name", u"x\ny"}, Args{u"export", u"--out"},
                                Args{u"export", u"--out", u"a", u"--product", u"x"}, Args{u"--bogus"}}) {
    const Outcome run = RunWith(arguments);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("mvhwid: ")) << run.err;
    // find returns npos when there is no newline, which never equals size minus one. So this holds
    // only when the single newline is the last byte.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_TRUE(run.files.empty());
  }
}

// "-h" must print exactly what "--help" prints. The version line joins the HWID_VERSION literal
// into "mvhwid <version>".
TEST_F(Commands, HelpAndVersionGoToStdout) {
  Outcome run = RunWith({u"--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.out.starts_with("Usage: mvhwid")) << run.out;
  EXPECT_EQ(RunWith({u"-h"}).out, run.out);
  run = RunWith({u"--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "mvhwid " HWID_VERSION "\n");
}

// The report is JSON with exactly six top-level keys. The digests are fixed values computed from
// the trimmed sources.
TEST_F(Commands, ReportHasItsFixedShape) {
  const Outcome run = RunWith({u"report"});
  ASSERT_EQ(run.code, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["hwid"], ExpectedHwid());
  // SHA-256 of the value as the HWID takes it, "|" and the salt: the sources' blanks are in none of them.
  const std::map<std::string, std::string> digests = {
      // "6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b|MVHWID-COMPONENT-R1"
      {"GUID", "30885cb2c1d5994fb3de5a8297b453a47794599e2f6a2b84279e47f11ed841b4"},
      // "33221100-5544-7766-8899-aabbccddeeff|MVHWID-COMPONENT-R1"
      {"SYSUUID", "944b8256aa81fccb6cb61353e4482c75cd68d0dbbf9e8e2327ec0dcad3487a5a"},
      // "Example CPU @ 3.00GHz|MVHWID-COMPONENT-R1"
      {"CPU", "e1c276c310b87005e449ca6519e0f54848553fffdd5d81bba42d62b092aa835d"}};
  for (const auto& [key, digest] : digests) {
    EXPECT_EQ(report["components"][key]["state"], "read") << key;
    EXPECT_EQ(report["components"][key]["digest"], digest) << key;
  }
  EXPECT_EQ(report["windows"], "Windows 10.0 build 19045");
  EXPECT_EQ(report["hypervisor"], nlohmann::json({{"present", true}, {"vendor", "Microsoft Hv"}}));
  EXPECT_EQ(report["system"], nlohmann::json({{"manufacturer", "Acme"}, {"product", nullptr}}));
  EXPECT_EQ(report["computer"], "WERKSTATT-7");
  // Counting the keys catches any extra member. The "request" member must appear only when a
  // details file is given.
  EXPECT_EQ(report.size(), 6u);
}

// With no Windows version and the hypervisor bit clear, both keys are still present, with null
// values.
TEST_F(Commands, ReportWithoutWindowsOrHypervisorSaysNull) {
  platform_.readWindowsVersion = [] { return std::optional<WindowsVersion>(); };
  gCpu.featureEcx = 0;
  const nlohmann::json report = nlohmann::json::parse(RunWith({u"report"}).out);
  EXPECT_TRUE(report["windows"].is_null());
  EXPECT_EQ(report["hypervisor"], nlohmann::json({{"present", false}, {"vendor", nullptr}}));
}

// Each source changed alone changes its own state and digest, and the HWID, and nothing else.
TEST_F(Commands, ReportChangesForExactlyTheComponentChanged) {
  // The report of the standard machine, which every changed run is compared against.
  const nlohmann::json before = nlohmann::json::parse(RunWith({u"report"}).out);
  struct Change {
    std::string* source;
    std::string value;
    const char* key;
    const char* state;
  };
  // Each change stands alone: an empty GUID, a placeholder, a braced upper-case GUID, a short UUID
  // and another CPU. The braced form is still read but gives a different digest, so the normaliser
  // does not fold it to kGuid's text.
  for (const Change& change :
       {Change{&gGuid, "", "GUID", "missing"}, Change{&gGuid, "N/A", "GUID", "placeholder"},
        Change{&gGuid, "{6F1C2A7E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}", "GUID", "read"},
        Change{&gUuid, "1234", "SYSUUID", "too_short"}, Change{&gCpuBrand, "Other CPU", "CPU", "read"}}) {
    // The source is restored right after the run, before any expectation, so a failure cannot
    // leave a changed source for the next change.
    const std::string kept = *change.source;
    *change.source = change.value;
    const nlohmann::json after = nlohmann::json::parse(RunWith({u"report"}).out);
    *change.source = kept;
    // Every change, even one that leaves the state "read", must change the HWID.
    EXPECT_NE(after["hwid"], before["hwid"]) << change.value;
    for (const char* key : {"GUID", "SYSUUID", "CPU"}) {
      if (std::string_view(key) == change.key) {
        EXPECT_EQ(after["components"][key]["state"], change.state) << change.value;
        EXPECT_NE(after["components"][key]["digest"], before["components"][key]["digest"]) << change.value;
      } else {
        // The components not changed must be identical in state and digest.
        EXPECT_EQ(after["components"][key], before["components"][key]) << change.value << " " << key;
      }
    }
  }
}

// The manufacturer holds a byte (0xFF) that is never valid UTF-8. The product holds U+009B as
// valid UTF-8.
TEST_F(Commands, InvalidFirmwareTextIsReplacedNotFatal) {
  // The product ends in U+009B, the one-character CSI that some terminals obey.
  platform_.readSystemStrings = [] { return SmbiosSystemStrings{"Ac\xFFme", "Box\xC2\x9B"}; };
  const std::string out = RunWith({u"report"}).out;
  const nlohmann::json report = nlohmann::json::parse(out);
  // The invalid byte becomes U+FFFD (EF BF BD), and the value keeps its other characters.
  EXPECT_EQ(report["system"]["manufacturer"], "Ac\xEF\xBF\xBDme");
  // Valid text is kept as it was, control character included. It is the printing that escapes it.
  EXPECT_EQ(report["system"]["product"], "Box\xC2\x9B");
  // Printed, the report is ASCII: firmware text reaches a terminal only as escapes.
  EXPECT_NE(out.find(R"("Ac\ufffdme")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("Box\u009b")"), std::string::npos) << out;
  // Every byte printed is ASCII, so no firmware character reaches a terminal raw.
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

// Export with options writes one file and nothing to either stream. Its bytes must equal the
// record built directly from the same fields.
TEST_F(Commands, ExportWritesTheWindowsRecordForTheValuesGiven) {
  const Outcome run = RunWith({u"export", u"--out", u"C:\\a\\x.mvhwid", u"--name", u"J\u00fcrgen", u"--phone", u"+49 1",
                               u"--product", u"Tarnix J2534 PassThru"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.files.size(), 1u);
  EXPECT_EQ(run.files[0].first, u"C:\\a\\x.mvhwid");
  HwidExportFields fields;
  fields.product = u"Tarnix J2534 PassThru";
  fields.name = u"J\u00fcrgen";
  fields.phone = u"+49 1";
  const std::string hwid = ExpectedHwid();
  fields.hwid = std::u16string(hwid.begin(), hwid.end());
  // Only the major version and the build are set. The minor version stays at the default of
  // HwidExportFields.
  fields.windowsMajor = 10;
  fields.windowsBuild = 19045;
  fields.createdUtc = {2026, 12, 7, 12, 8, 40};
  EXPECT_EQ(run.files[0].second, EncodeExportUtf8(BuildExportRecord(fields)));
}

// The details file must give a byte-identical export to the same values given as options, BOM and
// CR LF notwithstanding.
TEST_F(Commands, ExportTakesTheDetailsFileInPlaceOfTheOptions) {
  detailsFile_.bytes = kBom + "Product=Tarnix J2534 PassThru\r\nName=" + kMueller + "\r\nPhone=+49 1\r\n";
  // Set to match the bytes. The read fails on either the size or the bytes passing
  // kMaxDetailsFileSize (see DetailsThatCannotBeTakenWholeStopTheExport).
  detailsFile_.size = detailsFile_.bytes.size();
  Outcome run = RunWith({u"export", u"--details", u"C:\\deploy\\details.txt", u"--out", u"C:\\a\\x.mvhwid"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.read,
            (std::vector<std::pair<std::u16string, std::size_t>>{{u"C:\\deploy\\details.txt", kMaxDetailsFileSize}}));
  ASSERT_EQ(run.files.size(), 1u);
  EXPECT_EQ(run.files[0], RunWith({u"export", u"--out", u"C:\\a\\x.mvhwid", u"--product", u"Tarnix J2534 PassThru",
                                   u"--name", kMueller16, u"--phone", u"+49 1"})
                              .files[0]);

  // The second pass prints to stdout. A product with only an e-mail address still writes empty
  // Name= and Phone= lines.
  detailsFile_.bytes = "Product=ORV4820 J2534 PassThru\nEmail=it@example.com\n";
  // Here "-" as the details path reaches this fixture's readFile like any other path.
  run = RunWith({u"export", u"--details", u"-", u"--out", u"-"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("\r\nProduct=ORV4820 J2534 PassThru\r\nName=\r\nEmail=it@example.com\r\nPhone=\r\n"),
            std::string::npos)
      << "empty fields, as without the options";
}

#ifdef _WIN32
// The separator RunConsole uses to join a share folder and a file name on this platform. The
// shares themselves are still written with backslashes.
const std::u16string kSep = u"\\";
#else
const std::u16string kSep = u"/";
#endif
const std::string kGoodDetails = "Product=Tarnix J2534 PassThru\nName=Anna\nShare=S:\\hwid\n";
// The share folder joined with the computer's name. The export, report and record each add their
// own suffix.
const std::u16string kShareStem = u"S:\\hwid" + kSep + u"WERKSTATT-7";
const std::u16string kLocalRecord = u"C:\\ProgramData\\Morvane\\HWID" + kSep + u"WERKSTATT-7.collect.log";
// The local record path as stderr shows it: narrow text with the platform's separator.
const std::string kLocalRecordShown =
    "C:\\ProgramData\\Morvane\\HWID" + std::string(1, static_cast<char>(kSep[0])) + "WERKSTATT-7.collect.log";
// The head of every record part: the run's UTC time and the program's version, each line ending in
// CR LF.
const std::string kPartHead = "Time=2026-12-07T12:08:40Z\r\nVersion=mvhwid " HWID_VERSION "\r\n";

// A fleet's recipe names nothing but its details file: the file goes into the share under the computer's
// name, and beside it the run's record, which says what became of this PC even where nothing else came;
// where the share cannot take the record, the PC keeps it and says where.
TEST_F(Commands, DetailsWithAShareWriteIntoItWithTheRunsRecord) {
  // The HWID a successful part records, computed from the standard sources.
  const std::string hwid = ExpectedHwid();
  // A successful export's part names its file by the bare file name, not the full path in the
  // share.
  const std::string exported = kPartHead + "Command=export\r\nFile=WERKSTATT-7.mvhwid\r\nHWID=" + hwid + "\r\n";
  // The extra stderr line whenever the record falls back to this PC.
  const std::string onThisPc = "mvhwid: this run's record is on this PC, in '" + kLocalRecordShown + "'\n";
  const std::string noShare = "export needs --out FILE, or Share= in the details file";
  // A folder failure on the share surfaces as a failure to write the export, with the folder's
  // reason attached.
  const std::string unreachable = "cannot write 'S:\\hwid" + std::string(1, static_cast<char>(kSep[0])) +
                                  "WERKSTATT-7.mvhwid': the drive 'S:' cannot be reached";
  // The error for the file as shipped, prefixed with the details path as given on the command
  // line.
  const std::string asShipped =
      "'d.txt': Product= has no value; write one of the products: 'Nexolink J2534 PassThru', 'ORV4820 J2534 "
      "PassThru', 'Tarnix J2534 PassThru'";
  // One scenario: the details text and the SHARE variable, the arguments, and the injected
  // failures. It also gives the expected exit code, the paths written in order, the record's bytes
  // and stderr.
  struct Case {
    const char* name;
    std::string details;
    std::optional<std::u16string> environment;  // SHARE
    Args args;
    std::map<std::u16string, std::string> folderFailures;
    std::map<std::u16string, std::string> writeFailures;
    int code;
    std::vector<std::u16string> files;  // the last one is the record, when there is one
    std::string record;
    std::string err;
  };
  // The rows show the precedence: --out over a non-empty SHARE variable over Share=.
  // TheEnvironmentWins never touches the failing S: folder, and a trailing separator is not
  // doubled. A refused file with a share writes only the record, with exit 2. Without any share,
  // or with an unreachable one, the record goes to this PC with an extra stderr line. If neither
  // place takes it, nothing is written and there are two error lines.
  for (const Case& c : {
           Case{"ExportIntoTheShare",
                kGoodDetails,
                {},
                {u"export", u"--details", u"d.txt"},
                {},
                {},
                0,
                {kShareStem + u".mvhwid", kShareStem + u".collect.log"},
                exported,
                ""},
           Case{"ReportIntoTheShare",
                kGoodDetails,
                {},
                {u"report", u"--details", u"d.txt", u"--new-record"},
                {},
                {},
                0,
                {kShareStem + u".report.json", kShareStem + u".collect.log"},
                kPartHead + "Command=report\r\nFile=WERKSTATT-7.report.json\r\nHWID=" + hwid + "\r\n",
                ""},
           Case{"ShareWithItsSeparator",
                "Product=Tarnix J2534 PassThru\nEmail=a@b\nShare=S:\\hwid" +
                    std::string(1, static_cast<char>(kSep[0])) + "\n",
                {},
                {u"export", u"--details", u"d.txt"},
                {},
                {},
                0,
                {kShareStem + u".mvhwid", kShareStem + u".collect.log"},
                exported,
                ""},
           Case{"TheEnvironmentWins",
                kGoodDetails,
                u"T:\\M\u00fcller & S\u00f6hne",
                {u"export", u"--details", u"d.txt"},
                {{u"S:\\hwid", "the drive 'S:' cannot be reached"}},
                {},
                0,
                {u"T:\\M\u00fcller & S\u00f6hne" + kSep + u"WERKSTATT-7.mvhwid",
                 u"T:\\M\u00fcller & S\u00f6hne" + kSep + u"WERKSTATT-7.collect.log"},
                exported,
                ""},
           Case{"OutWins",
                kGoodDetails,
                u"T:\\x",
                {u"export", u"--details", u"d.txt", u"--out", u"C:\\a.mvhwid"},
                {},
                {},
                0,
                {u"C:\\a.mvhwid"},
                "",
                ""},
           Case{"AsShippedWithAShareOnlyTheRecord",
                "Product=\nName=\nEmail=\nPhone=\nShare=S:\\hwid\n",
                {},
                {u"export", u"--details", u"d.txt"},
                {},
                {},
                2,
                {kShareStem + u".collect.log"},
                kPartHead + "Command=export\r\nError=" + asShipped + "\r\n",
                "mvhwid: " + asShipped + "\n"},
           Case{"RefusedLineOnlyTheRecord",
                "Share=S:\\hwid\nProduct=Tarnix\n",
                {},
                {u"report", u"--details", u"d.txt"},
                {},
                {},
                2,
                {kShareStem + u".collect.log"},
                kPartHead + "Command=report\r\nError='d.txt' line 2: unknown product 'Tarnix'" + kProducts + "\r\n",
                "mvhwid: 'd.txt' line 2: unknown product 'Tarnix'" + kProducts + "\n"},
           Case{"ReportWithoutAShareToStandardOutput",
                "Product=Tarnix J2534 PassThru\nName=Anna\n",
                u"",
                {u"report", u"--details", u"d.txt"},
                {},
                {},
                0,
                {},
                "",
                ""},
           // Nobody sees the console at logon: without a share, the PC keeps the record.
           Case{"AsShippedTheRecordOnThisPc",
                "Product=\nName=\nEmail=\nPhone=\nShare=\n",
                u"",
                {u"export", u"--details", u"d.txt", u"--new-record"},
                {},
                {},
                2,
                {kLocalRecord},
                kPartHead + "Command=export\r\nError=" + asShipped + "\r\n",
                "mvhwid: " + asShipped + "\n" + onThisPc},
           Case{"NowhereToGoTheRecordOnThisPc",
                "Product=Tarnix J2534 PassThru\nName=Anna\n",
                u"",
                {u"export", u"--details", u"d.txt"},
                {},
                {},
                2,
                {kLocalRecord},
                kPartHead + "Command=export\r\nError=" + noShare + "\r\n",
                "mvhwid: " + noShare + "\n" + onThisPc},
           Case{"ShareUnreachableTheRecordOnThisPc",
                kGoodDetails,
                {},
                {u"export", u"--details", u"d.txt"},
                {{u"S:\\hwid", "the drive 'S:' cannot be reached"}},
                {},
                1,
                {kLocalRecord},
                kPartHead + "Command=export\r\nError=" + unreachable + "\r\n",
                "mvhwid: " + unreachable + "\n" + onThisPc},
           Case{"RefusedAndShareUnreachable",
                "Product=\nName=\nEmail=\nPhone=\nShare=S:\\hwid\n",
                {},
                {u"export", u"--details", u"d.txt"},
                {{u"S:\\hwid", "the drive 'S:' cannot be reached"}},
                {},
                2,
                {kLocalRecord},
                kPartHead + "Command=export\r\nError=" + asShipped + "\r\n",
                "mvhwid: " + asShipped + "\n" + onThisPc},
           // The export reached the share and its record did not: the run failed, and the PC says what it did.
           Case{"RecordRefusedByTheShare",
                kGoodDetails,
                {},
                {u"export", u"--details", u"d.txt", u"--new-record"},
                {},
                {{kShareStem + u".collect.log", "Access denied (error 5)"}},
                1,
                {kShareStem + u".mvhwid", kShareStem + u".collect.log", kLocalRecord},
                exported,
                "mvhwid: cannot write 'S:\\hwid" + std::string(1, static_cast<char>(kSep[0])) +
                    "WERKSTATT-7.collect.log': Access denied (error 5)\n" + onThisPc},
           Case{"NeitherShareNorPcTakesTheRecord",
                kGoodDetails,
                {},
                {u"export", u"--details", u"d.txt"},
                {{u"S:\\hwid", "the drive 'S:' cannot be reached"},
                 {u"C:\\ProgramData\\Morvane\\HWID",
                  "cannot create the folder 'C:\\ProgramData\\Morvane': Access "
                  "denied (error 5)"}},
                {},
                1,
                {},
                "",
                "mvhwid: " + unreachable + "\nmvhwid: cannot write '" + kLocalRecordShown +
                    "': cannot create the folder 'C:\\ProgramData\\Morvane': Access denied (error 5)\n"},
       }) {
    // Prefixes every failure in this pass with the row's name, since all rows share one test.
    SCOPED_TRACE(c.name);
    // Error text empty, flag false, and the size matching the bytes, so the read itself succeeds.
    detailsFile_ = {"", false, c.details.size(), c.details};
    // Captures the row by reference, which stays valid only while the loop runs. The member is
    // reset to nullptr after the loop, so no later run calls it.
    platform_.readEnvironment = [&c](const std::u16string& name) {
      return name == u"SHARE" ? c.environment : std::nullopt;
    };
    folderFailures_ = c.folderFailures;
    writeFailures_ = c.writeFailures;
    // An empty disk, so no row appends its part to a record left by the row before.
    disk_.clear();
    const Outcome run = RunWith(c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.err, c.err);
    std::vector<std::u16string> written;
    // Only the paths are compared here, in order. The record's bytes are checked separately.
    for (const auto& [path, bytes] : run.files) written.push_back(path);
    EXPECT_EQ(written, c.files);
    // The last file written is the record, whether on the share or on this PC. Rows without one,
    // or with nothing written, skip the check.
    if (!c.record.empty() && !run.files.empty()) {
      EXPECT_EQ(run.files.back().second, c.record);
    }
  }
  platform_.readEnvironment = nullptr;
  folderFailures_.clear();
  writeFailures_.clear();
  // Without the computer's name there is no name for the files, nor for the record: nothing is written.
  for (const std::optional<std::string>& computer :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("..")}) {
    platform_.readComputerName = [computer] { return computer; };
    const std::string why = computer && !computer->empty() ? "the computer's name '..' is no file name"
                                                           : "the computer's name cannot be read";
    // Size 0 with non-empty bytes: the details are taken from the bytes.
    detailsFile_ = {"", false, 0, kGoodDetails};
    Outcome run = RunWith({u"report", u"--details", u"d.txt"});
    EXPECT_EQ(run.code, 1);
    // With a share named, the failure comes before any folder is made or file written.
    EXPECT_EQ(run.err, "mvhwid: cannot name the files in 'S:\\hwid': " + why + "\n");
    EXPECT_TRUE(run.files.empty());
    EXPECT_TRUE(run.folders.empty());
    // Without a share, the export's own usage error comes first. Then the record has no name on
    // this PC either, so the run still writes nothing.
    detailsFile_ = {"", false, 0, "Product=Tarnix J2534 PassThru\nName=Anna\n"};
    run = RunWith({u"export", u"--details", u"d.txt"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "mvhwid: " + noShare + "\nmvhwid: this run's record cannot be kept: " + why + "\n");
    EXPECT_TRUE(run.files.empty());
  }
  platform_.readComputerName = [] { return std::optional<std::string>("WERKSTATT-7"); };
  // No system drive gives no local record folder, and the record cannot be kept anywhere.
  platform_.localRecordFolder = [] { return std::optional<std::u16string>(); };
  const Outcome run = RunWith({u"export", u"--details", u"d.txt"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "mvhwid: " + noShare +
                         "\nmvhwid: this run's record cannot be kept on this PC: its system drive cannot be read\n");
  EXPECT_TRUE(run.files.empty());
}

// The recipe's run: its first command starts the record, each command adds its part in the order run, each
// part reads as a record of its own, and the next run starts it anew.
TEST_F(Commands, OneRecordPerRunWithEveryCommandsPart) {
  const std::string hwid = ExpectedHwid();
  const std::string exported = kPartHead + "Command=export\r\nFile=WERKSTATT-7.mvhwid\r\nHWID=" + hwid + "\r\n";
  const std::string reported = kPartHead + "Command=report\r\nFile=WERKSTATT-7.report.json\r\nHWID=" + hwid + "\r\n";
  const std::u16string record = kShareStem + u".collect.log";
  // One recipe: an export that starts the record, then a report that adds to it. The export reads
  // only the details file, because starting anew reads no record, and it makes the share folder
  // once.
  const auto runRecipe = [this] {
    EXPECT_EQ(RunWith({u"export", u"--new-record", u"--details", u"d.txt"}).code, 0) << run_.err;
    EXPECT_TRUE(run_.read.size() == 1) << "a run's first command reads no record";
    EXPECT_EQ(run_.folders, std::vector<std::u16string>{u"S:\\hwid"});
    EXPECT_EQ(RunWith({u"report", u"--details", u"d.txt"}).code, 0) << run_.err;
  };
  detailsFile_ = {"", false, 0, kGoodDetails};
  runRecipe();
  EXPECT_TRUE(disk_[kShareStem + u".mvhwid"].starts_with("Format=MVX-HWID-1\r\n"));
  EXPECT_TRUE(disk_[kShareStem + u".report.json"].starts_with("{\n  \"hwid\": "));
  // The report reads the record it adds to, bounded by kMaxCollectRecordSize.
  EXPECT_EQ(run_.read.back(), std::make_pair(record, kMaxCollectRecordSize));
  // Parts are joined by one empty line. The first part already ends in CR LF, so only one more CR
  // LF comes between them.
  EXPECT_EQ(disk_[record], exported + "\r\n" + reported);
  runRecipe();
  // The second recipe's export starts the record anew, so the record holds the same two parts
  // rather than four.
  EXPECT_EQ(disk_[record], exported + "\r\n" + reported) << "a later run replaces the record whole";

  // A refused run after a good one: the record says so alone.
  detailsFile_ = {"", false, 0, "Product=\nShare=S:\\hwid\n"};
  // A refused file still records the run. With --new-record, its error part replaces the good
  // parts before it.
  EXPECT_EQ(RunWith({u"export", u"--new-record", u"--details", u"d.txt"}).code, 2);
  EXPECT_EQ(disk_[record], kPartHead +
                               "Command=export\r\nError='d.txt': Product= has no value; write one of the "
                               "products: 'Nexolink J2534 PassThru', 'ORV4820 J2534 PassThru', 'Tarnix "
                               "J2534 PassThru'\r\n");

  // Commands run by hand, without the switch, add to whatever record is there.
  detailsFile_ = {"", false, 0, kGoodDetails};
  // A record left without a final line end, as a hand-made one might be.
  disk_[record] = "Time=x\r\nCommand=export";
  EXPECT_EQ(RunWith({u"report", u"--details", u"d.txt"}).code, 0);
  // The missing CR LF is supplied before the empty separator line: "...export" then "\r\n\r\n",
  // then the new part.
  EXPECT_EQ(disk_[record], "Time=x\r\nCommand=export\r\n\r\n" + reported);
  // One byte past the bound, which the fixture's reader reports as the record's size.
  disk_[record] = std::string(kMaxCollectRecordSize + 1, '#');
  EXPECT_EQ(RunWith({u"report", u"--details", u"d.txt"}).code, 0);
  // An over-large record is dropped, and the part is written as the whole record.
  EXPECT_EQ(disk_[record], reported) << "a record past its bound is started anew";
  disk_.erase(record);
  EXPECT_EQ(RunWith({u"report", u"--details", u"d.txt"}).code, 0);
  // A record that does not exist yet is created with just this part.
  EXPECT_EQ(disk_[record], reported);

  // A record that cannot be read cannot be added to: the PC keeps the part.
  readFailures_[record] = FileRead{"in use by another program", false, 0, ""};
  const Outcome run = RunWith({u"report", u"--details", u"d.txt"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "mvhwid: cannot write 'S:\\hwid" + std::string(1, static_cast<char>(kSep[0])) +
                         "WERKSTATT-7.collect.log': cannot read it to add to it: in use by another program\n"
                         "mvhwid: this run's record is on this PC, in '" +
                         kLocalRecordShown + "'\n");
  // The share's record keeps what the earlier run left. The new part went to this PC.
  EXPECT_EQ(disk_[record], reported);
}

// A value that reaches the record is shown as the error lines are: a computer's name that holds CR LF
// (possible outside Windows) forges no line of its own.
TEST_F(Commands, EveryValueInTheRecordIsShownOnItsLine) {
  // CR LF and ESC in the computer's name, which must not start a new key line or a terminal
  // sequence in the record.
  platform_.readComputerName = [] { return std::optional<std::string>("PC\r\nHWID=forged\x1b[2J"); };
  detailsFile_ = {"", false, 0, kGoodDetails};
  Outcome run = RunWith({u"export", u"--details", u"d.txt"});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.files.size(), 2u);
  // The file on the share is named with the raw computer name. Only shown text is escaped.
  EXPECT_EQ(run.files[0].first, u"S:\\hwid" + kSep + u"PC\r\nHWID=forged\x1b[2J.mvhwid") << "the file keeps its name";
  // In the record each control byte becomes \xNN, so the injected text stays inside the File=
  // line.
  EXPECT_EQ(run.files[1].second, kPartHead + "Command=export\r\nFile=PC\\x0d\\x0aHWID=forged\\x1b[2J.mvhwid\r\nHWID=" +
                                     ExpectedHwid() + "\r\n");

  detailsFile_ = {"", false, 0, "Product=Tarnix J2534 PassThru\nName=Anna\n"};
  run = RunWith({u"export", u"--details", u"d.txt"});
  // The one file written is the local record. The escaped name also appears in the stderr line
  // that shows its path.
  EXPECT_EQ(run.files.size(), 1u);
  EXPECT_EQ(run.err,
            "mvhwid: export needs --out FILE, or Share= in the details file\n"
            "mvhwid: this run's record is on this PC, in 'C:\\ProgramData\\Morvane\\HWID" +
                std::string(1, static_cast<char>(kSep[0])) + "PC\\x0d\\x0aHWID=forged\\x1b[2J.collect.log'\n");
}

// A report from a details file is a request: the desk issues from it without typing the details.
TEST_F(Commands, ReportFromDetailsCarriesItsRequest) {
  // The report without details, used as the base. It must end with a newline, a closing brace and
  // a newline.
  const std::string plain = RunWith({u"report"}).out;
  ASSERT_TRUE(plain.ends_with("\n}\n"));
  detailsFile_ = {"", false, 0, "Product=Tarnix J2534 PassThru\nName= Anna Berg \nPhone=+49 1\n"};
  Outcome run = RunWith({u"report", u"--details", u"d.txt"});
  EXPECT_EQ(run.code, 0) << run.err;
  // Dropping the last three characters, "\n}\n", leaves the last member open, and the "request"
  // object is appended after it. The name is trimmed and shown as "customer", an absent e-mail
  // address becomes "", and the phone number is left out.
  EXPECT_EQ(run.out, plain.substr(0, plain.size() - 3) +
                         ",\n  \"request\": {\n    \"product\": \"Tarnix J2534 PassThru\",\n    \"customer\": \"Anna "
                         "Berg\",\n    \"email\": \"\"\n  }\n}\n");
  // Longer than the vendor's program can show: mended in the file, not cut at the desk.
  detailsFile_ = {"", false, 0, "Product=Tarnix J2534 PassThru\nEmail=" + std::string(256, 'a') + "\n"};
  run = RunWith({u"report", u"--details", u"d.txt"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err,
            "mvhwid: 'd.txt': the e-mail address is longer than 255 bytes\n"
            "mvhwid: this run's record is on this PC, in '" +
                kLocalRecordShown + "'\n");
  // A refused report prints nothing, so no partial JSON reaches stdout.
  EXPECT_EQ(run.out, "");
}

// One line naming the file, and the line where there is one; exit 2, and nothing written anywhere.
TEST_F(Commands, DetailsThatCannotBeTakenWholeStopTheExport) {
  // One reader outcome, and the single stderr line it must produce.
  struct Case {
    FileRead read;
    std::string err;
  };
  // The details path as stderr shows it: quoted and converted to UTF-8.
  const std::string path = "'\\\\srv\\deploy\\M\xC3\xBCller\\details.txt'";
  // Used twice: the size bound fails whether the reader reports a large size or returns too many
  // bytes.
  const std::string bigger = "larger than " + std::to_string(kMaxDetailsFileSize) + " bytes\n";
  // Failures of the read (an error text, the flagged case, too large) read "cannot read". Failures
  // of the content name the path with a line number when there is one. With --out given, no record
  // is kept for any of them.
  for (const Case& c : {
           Case{{"no such file or folder", false, 0, ""}, "mvhwid: cannot read " + path + ": no such file or folder\n"},
           Case{{"a named pipe, not a file", true, 0, ""},
                "mvhwid: cannot read " + path + ": a named pipe, not a file\n"},
           Case{{"", false, kMaxDetailsFileSize + 1, ""}, "mvhwid: cannot read " + path + ": " + bigger},
           Case{{"", false, 0, std::string(kMaxDetailsFileSize + 1, '#')},
                "mvhwid: cannot read " + path + ": " + bigger},
           Case{{"", false, 17, "Name=A\r\nName=M\xFCller\r\n"}, "mvhwid: " + path + " line 2: " + kNotUtf8 + "\n"},
           Case{{"", false, 0, ""}, "mvhwid: " + path + ": " + kNoDetails + "\n"},
           Case{{"", false, 0, "Product=\nName=\n"},
                "mvhwid: " + path +
                    ": Product= has no value; write one of the products: 'Nexolink J2534 PassThru', 'ORV4820 J2534 "
                    "PassThru', 'Tarnix J2534 PassThru'\n"},
       }) {
    // The bytes and size of this row, with the size left as the row gives it.
    detailsFile_ = c.read;
    const Outcome run =
        RunWith({u"export", u"--out", u"x", u"--details", u"\\\\srv\\deploy\\M\u00fcller\\details.txt"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    // No row writes a file.
    EXPECT_TRUE(run.files.empty());
  }
}

// Without a product, the export uses the first product of the list. Without a Windows version, it
// writes zeros rather than leaving the line out.
TEST_F(Commands, ExportWithoutProductTakesTheFirstRowAndWithoutWindowsZeros) {
  platform_.readWindowsVersion = [] { return std::optional<WindowsVersion>(); };
  const Outcome run = RunWith({u"export", u"--out", u"x"});
  ASSERT_EQ(run.files.size(), 1u);
  const std::string& bytes = run.files[0].second;
  EXPECT_NE(bytes.find("\r\nProduct=Nexolink J2534 PassThru\r\nName=\r\nEmail=\r\nPhone=\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nWindows=Windows 0.0 build 0\r\n"), std::string::npos) << bytes;
}

// "-" is standard output; a report to a file takes the export's safe replace, so the shell never
// chooses its encoding.
TEST_F(Commands, OutputGoesToTheFileOrToStandardOutput) {
  // "-" prints the export to stdout and writes no file.
  Outcome run = RunWith({u"export", u"--out", u"-", u"--name", u"Anna"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(run.files.empty());
  EXPECT_TRUE(run.out.starts_with("Format=MVX-HWID-1\r\n")) << run.out;
  EXPECT_NE(run.out.find("\r\nName=Anna\r\n"), std::string::npos);

  // The report printed to stdout, used to check that the file gets exactly the same bytes.
  const std::string report = RunWith({u"report"}).out;
  run = RunWith({u"report", u"--out", u"S:\\hwid\\PC-7.report.json"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  ASSERT_EQ(run.files.size(), 1u);
  // The report file goes through writeExportFile like an export and holds exactly what stdout
  // would have shown.
  EXPECT_EQ(run.files[0], std::make_pair(std::u16string(u"S:\\hwid\\PC-7.report.json"), report));
  EXPECT_EQ(RunWith({u"report", u"--out", u"-"}).out, report);

  // From here every write fails with this reason. The reason is shown after the path as the writer
  // gave it.
  writeFailure_ = "it is a folder";
  run = RunWith({u"report", u"--out", u"S:\\hwid"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "mvhwid: cannot write 'S:\\hwid': it is a folder\n");
}

TEST_F(Commands, FailedWriteNamesThePathAndTheReason) {
  // Applies to every path, since none is listed in writeFailures_.
  writeFailure_ = "Access denied (error 5)";
  const Outcome run = RunWith({u"export", u"--out", u"C:\\M\u00fcller\\x.mvhwid"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  // The path is shown in UTF-8 (U+00FC as C3 BC) and in quotes, with the writer's reason after a
  // colon. The exit code is 1, not the usage code.
  EXPECT_EQ(run.err, "mvhwid: cannot write 'C:\\M\xC3\xBCller\\x.mvhwid': Access denied (error 5)\n");
}

}  // namespace
