// The checker's decisions over files held in memory: its arguments, its exit codes, the CSV quoting,
// the progress line, --duplicates and --same. The real files and streams are the CLI test's part.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "checker.h"
#include "export_file_reader.h"

namespace {

// The fake disk, mapping each path to its bytes. Both `collectFiles` and `readFile` of
// `FakeSystem` look only here, and `SetUp` empties it before each test.
std::map<NativePath, std::string> gFiles;
// Everything the checker writes to stdout and stderr. `RunWith` clears both before each run, so a
// test after several runs sees only the last run's text.
std::string gOut;
std::string gErr;
// What `stderrIsTerminal` answers. The progress line depends on it.
bool gTerminal = false;
// The fake clock's current reading in milliseconds. `SetUp` resets it to 0.
std::uint64_t gNow = 0;
std::uint64_t gStep = 0;  // milliseconds each reading of the clock advances it

// Copies each char of the text into one path character, with no decoding of multi-byte text. Every
// path the tests use is plain ASCII, so the copy is exact.
NativePath Native(std::string_view text) { return NativePath(text.begin(), text.end()); }

// A path named on the command line as the checker prints it: with backslashes on Windows.
std::string Shown(std::string text) {
#ifdef _WIN32
  // On other platforms the text is returned unchanged, so expected messages are written once with
  // forward slashes.
  std::replace(text.begin(), text.end(), '/', '\\');
#endif
  return text;
}

// Builds a `CheckerSystem` whose every call goes to the globals above instead of the real disk,
// streams, terminal and clock.
CheckerSystem FakeSystem() {
  CheckerSystem system;
  system.collectFiles = [](const NativePath& argument, std::vector<FoundFile>& files) {
    // A "folder" is every file whose name starts with it and a slash.
    const NativePath folder = argument + PathChar('/');
    bool any = false;
    for (const auto& [path, bytes] : gFiles) {
      if (path == argument || path.starts_with(folder)) {
        // The last field is true only for an exact match, the file named on the command line
        // itself. Files found under a folder get false. The second field is the path as narrow
        // text for display.
        files.push_back({path, std::string(path.begin(), path.end()), {}, path == argument});
        any = true;
      }
    }
    // When nothing matched, "empty" adds no entry, so the checker sees an empty folder (the
    // EmptyFolder case). Any other argument becomes one named entry carrying an error, which the
    // MissingPath cases print as "no such file".
    if (!any && argument != Native("empty"))
      files.push_back({argument, std::string(argument.begin(), argument.end()), "no such file or folder", true});
  };
  // The size limit and flag are ignored. A path missing from `gFiles` gets the same error text
  // that `collectFiles` uses.
  system.readFile = [](const NativePath& path, std::size_t, bool) {
    FileRead read;
    const auto it = gFiles.find(path);
    if (it == gFiles.end()) {
      read.error = "no such file or folder";
    } else {
      read.bytes = it->second;
      // The size is set only on success and always equals the whole content, so no read is ever
      // cut short.
      read.size = read.bytes.size();
    }
    return read;
  };
  system.writeOut = [](std::string_view text) { gOut += text; };
  system.writeErr = [](std::string_view text) { gErr += text; };
  system.stderrIsTerminal = [] { return gTerminal; };
  // Each reading first advances the clock by `gStep`. With a step of 50, three readings give 50,
  // 100 and 150. With 0 the clock never moves and no run ever looks slow.
  system.milliseconds = [] { return gNow += gStep; };
  return system;
}

int RunWith(const std::vector<std::string>& texts) {
  std::vector<Argument> arguments;
  // Each text serves both as the argument as typed and as its native path.
  for (const std::string& text : texts) arguments.push_back({text, Native(text)});
  gOut.clear();
  gErr.clear();
  // Returns the checker's exit code. The output is left in `gOut` and `gErr`.
  return RunChecker(arguments, FakeSystem());
}

std::string Export(std::string_view name, std::string_view email, std::string_view hwid,
                   std::string_view windows = "Windows 10.0 build 19045",
                   std::string_view created = "2026-12-07T12:08:40Z") {
  return "Format=MVX-HWID-1\r\nProduct=Tarnix J2534 PassThru\r\nName=" + std::string(name) +
         "\r\nEmail=" + std::string(email) + "\r\nPhone=\r\nHWID=" + std::string(hwid) +
         "\r\nWindows=" + std::string(windows) + "\r\nCreated=" + std::string(created) + "\r\n";
}

// Four distinct 64-character HWIDs and two digests, each one character repeated, so any two are
// told apart at their first character.
const std::string kHwidA(64, 'a');
const std::string kHwidB(64, 'b');
const std::string kHwidC(64, 'c');
const std::string kHwidD(64, 'd');
const std::string kDigest1(64, '1');
const std::string kDigest2(64, '2');

// A report with the three components GUID, SYSUUID and CPU. Only the GUID digest and the CPU state
// vary. The object's last character is its closing brace, which the request test cuts off to add a
// field.
std::string Report(const std::string& hwid, const std::string& guidDigest, const std::string& cpuState = "read") {
  return R"({"hwid":")" + hwid + R"(","components":{"GUID":{"state":"read","digest":")" + guidDigest +
         R"("},"SYSUUID":{"state":"read","digest":")" + kDigest1 + R"("},"CPU":{"state":")" + cpuState +
         R"(","digest":")" + kDigest1 +
         R"("}},"windows":"Windows 10.0 build 19045","hypervisor":{"present":false,"vendor":null},)"
         R"("system":{"manufacturer":"Example","product":"Board"}})";
}

class Checker : public testing::Test {
 protected:
  // Each test starts from an empty disk, a stderr that is not a terminal, and a clock standing at
  // 0.
  void SetUp() override {
    gFiles.clear();
    gTerminal = false;
    gNow = 0;
    gStep = 0;
  }
};

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  // Compared with `RunChecker`'s return value.
  int exitCode;
  std::string_view out;  // a part of stdout
  std::string_view err;  // a part of stderr
};
// Lets googletest show just the case name instead of the struct's bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

// Each row runs against the four files set up in the test body. An empty expected part means that
// stream must stay empty. "--" ends the options, so a later "--json" is taken as a path.
// "EmptyFolder" still exits as if all gave an HWID, with only a warning on stderr.
const ArgumentsCase kArgumentsCases[] = {
    {"Nothing", {}, kExitUsage, "", "no file or folder given"},
    {"UnknownOption", {"--jsn", "mail"}, kExitUsage, "", "unknown option --jsn"},
    {"UnknownOptionEscaped", {"--\x1b[2J", "mail"}, kExitUsage, "", "unknown option --\\x1b[2J (see"},
    {"TwoOutputs", {"--json", "--csv", "mail"}, kExitUsage, "", "exclude each other"},
    {"TwoViews", {"--duplicates", "--customers", "mail"}, kExitUsage, "", "exclude each other"},
    {"SameWithOneFile", {"--same", "mail/a.mvhwid"}, kExitUsage, "", "exactly two files"},
    {"SameWithThreeFiles", {"--same", "mail/a.mvhwid", "mail/b.txt", "mail/c.txt"}, kExitUsage, "", "exactly two"},
    {"SameWithAnOutput", {"--same", "--json", "mail/a.mvhwid", "mail/b.txt"}, kExitUsage, "", "no other option"},
    {"DuplicatesAsCsv", {"--duplicates", "--csv", "mail"}, kExitUsage, "", "without --csv"},
    {"CustomersAsCsv", {"--customers", "--csv", "mail"}, kExitUsage, "", "without --csv"},
    {"AllWithoutDuplicates", {"--all", "mail"}, kExitUsage, "", "--all goes with --duplicates"},
    {"Help", {"--help"}, kExitAllGaveHwid, "usage: mvhwid-check", ""},
    {"ShortHelp", {"-h"}, kExitAllGaveHwid, "usage: mvhwid-check", ""},
    {"Version", {"--version"}, kExitAllGaveHwid, "mvhwid-check 1.", ""},
    {"AllGaveAnHwid", {"mail/a.mvhwid", "mail/b.txt"}, kExitAllGaveHwid, "mail/b.txt: readable: aaaa", ""},
    {"OneInvalid", {"mail"}, kExitSomeWithoutHwid, "mail/c.txt:6:9: invalid: the HWID has 3 characters", ""},
    {"NoHwidAlone", {"mail/d.mvhwid"}, kExitSomeWithoutHwid, "mail/d.mvhwid: readable: - (no HWID", ""},
    // A path that is not there is trouble on the desk's side, not a customer's bad file; its row still shows.
    {"MissingPath", {"mail/a.mvhwid", "nowhere"}, kExitUsage, "nowhere: invalid: no such file", ""},
    {"MissingPathBeatsAnInvalidFile", {"mail/c.txt", "nowhere"}, kExitUsage, "nowhere: invalid: no such file", ""},
    {"OptionsEnded", {"--", "--json"}, kExitUsage, "--json: invalid: no such file", ""},
    {"EmptyFolder",
     {"mail/a.mvhwid", "empty"},
     kExitAllGaveHwid,
     "mail/a.mvhwid: valid",
     "no *.mvhwid, *.json or *.txt files in empty"},
};

class CheckerArguments : public Checker, public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(CheckerArguments, GiveTheirExitCodeAndMessage) {
  // File a is a valid export. File b is the same text behind three leading bytes and is reported
  // "readable", not "valid". File c has a three-character HWID, and file d has none.
  gFiles[Native("mail/a.mvhwid")] = Export("Anna", "anna@example.com", kHwidA);
  gFiles[Native("mail/b.txt")] = "\xEF\xBB\xBF" + Export("Anna", "anna@example.com", kHwidA);
  gFiles[Native("mail/c.txt")] = Export("Bob", "bob@example.com", "abc");
  gFiles[Native("mail/d.mvhwid")] = Export("Dan", "dan@example.com", "");
  const ArgumentsCase& c = GetParam();
  EXPECT_EQ(RunWith(c.arguments), c.exitCode) << gErr;
  // `find` of an empty part returns 0, so these two checks always pass for empty parts. The checks
  // below then demand that the stream be empty.
  EXPECT_NE(gOut.find(c.out), std::string::npos) << gOut;
  EXPECT_NE(gErr.find(c.err), std::string::npos) << gErr;
  if (c.out.empty()) {
    EXPECT_EQ(gOut, "");
  }
  if (c.err.empty()) {
    EXPECT_EQ(gErr, "");
  }
}

// Each test is named after its row, so every name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Checker, CheckerArguments, testing::ValuesIn(kArgumentsCases),
                         [](const testing::TestParamInfo<ArgumentsCase>& row) { return row.param.name; });

TEST_F(Checker, ShowsProgressOnlyOnATerminalAndOnlyWhenSlow) {
  // Fifty one-byte files, "mail/100.txt" to "mail/149.txt", enough for the run to outlast the
  // clock's steps.
  for (int i = 0; i < 50; ++i) gFiles[Native("mail/" + std::to_string(100 + i) + ".txt")] = "x";
  struct {
    bool terminal;
    std::uint64_t step;
    bool shown;
  } const cases[] = {{true, 50, true}, {false, 50, false}, {true, 0, false}};
  for (const auto& c : cases) {
    gTerminal = c.terminal;
    gStep = c.step;
    RunWith({"--json", "mail"});
    // The leading carriage return means the line is rewritten in place on each update.
    EXPECT_EQ(gErr.find("\rchecked ") != std::string::npos, c.shown) << c.terminal << " " << c.step;
    EXPECT_EQ(gOut.find("checked"), std::string::npos) << "never in the output";
    if (c.shown) {
      EXPECT_NE(gErr.find(" of 50 files"), std::string::npos);
      EXPECT_EQ(gErr.back(), '\r') << "the line is cleared at the end";
    }
  }
}

// Like `Report`, but with a "computer" field and equal digests. The ternary puts a comma before
// every component except the first: the report then still ends in '{', so GUID gets none.
std::string ReportOf(const std::string& hwid, const std::string& computer) {
  std::string report = R"({"hwid":")" + hwid + R"(","components":{)";
  for (const char* key : {"GUID", "SYSUUID", "CPU"}) {
    report += std::string(report.back() == '{' ? "" : ",") + "\"" + key + R"(":{"state":"read","digest":")" +
              std::string(64, '1') + "\"}";
  }
  return report + R"(},"computer":")" + computer + "\"}";
}

TEST_F(Checker, DuplicatesSayWhyAnHwidTurnsUpMoreThanOnce) {
  // One e-mail address, two spellings of one name, both under the window's default name: one customer
  // whose one PC (for all the desk can tell) sent twice.
  gFiles[Native("mail/1/Morvane_J2534_HWID.mvhwid")] = Export("J\xC3\xBCrgen", "juergen@example.com", kHwidA);
  gFiles[Native("mail/2/morvane_j2534_hwid.mvhwid")] =
      Export("Juergen", "JUERGEN@example.com", kHwidA, "Windows 10.0 build 19045", "2026-12-08T09:00:00Z");
  gFiles[Native("mail/3.mvhwid")] = Export("Carl Dahl", "carl@example.com", kHwidB);
  gFiles[Native("mail/4.mvhwid")] = Export("Anna Berg", "anna@example.com", kHwidB);
  gFiles[Native("fleet/PC-1.json")] = ReportOf(kHwidD, "PC-1");  // a disk image cloned to two PCs
  gFiles[Native("fleet/PC-2.json")] = ReportOf(kHwidD, "PC-2");
  gFiles[Native("fleet/pc-2.mvhwid")] = Export("Werkstatt", "it@example.com", kHwidD);
  gFiles[Native("fleet/PC-3.json")] = ReportOf(kHwidC, "PC-3");  // a PC's report beside its export
  gFiles[Native("fleet/PC-3.mvhwid")] = Export("Werkstatt", "it@example.com", kHwidC);
  gFiles[Native("mail/7.mvhwid")] = Export("Fay", "fay@example.com", "");  // no HWID: nothing to share

  // mail/7.mvhwid has no HWID, which alone sets the exit code and is named on stderr rather than
  // listed.
  EXPECT_EQ(RunWith({"--duplicates", "mail", "fleet"}), kExitSomeWithoutHwid);
  EXPECT_NE(gErr.find("mail/7.mvhwid: no HWID"), std::string::npos) << gErr;
  // B is under two e-mail addresses, so it counts as two customers. D's three files count as two
  // computers because "PC-2.json" and "pc-2.mvhwid" are taken as one. An export's computer is its
  // file name without extension, as the pc-2 row shows.
  const std::vector<std::string> expected = {
      kHwidB + ": 2 files, 2 customers: one machine shared",
      kHwidD + ": 3 files, 2 computers: a disk image copied",
      "  fleet/PC-1.json  computer PC-1\n",
      "  fleet/pc-2.mvhwid  Werkstatt <it@example.com>  computer pc-2  2026-12-07T12:08:40Z\n",
  };
  for (const std::string& part : expected) EXPECT_NE(gOut.find(part), std::string::npos) << part << "\nin:\n" << gOut;
  // PCs sent twice need nothing of the desk: listed only with --all.
  EXPECT_EQ(gOut.find(kHwidA), std::string::npos) << gOut;
  EXPECT_EQ(gOut.find(kHwidC), std::string::npos) << gOut;
  EXPECT_EQ(RunWith({"--duplicates", "--all", "mail", "fleet"}), kExitSomeWithoutHwid);
  EXPECT_NE(gOut.find(kHwidA + ": 2 files, one computer, sent 2 times"), std::string::npos) << gOut;
  EXPECT_NE(gOut.find(kHwidC + ": 2 files, one computer, sent 2 times"), std::string::npos) << gOut;

  // With only two files, both carrying an HWID, the exit code is the clean one. The JSON object
  // starts at the very beginning of stdout.
  EXPECT_EQ(RunWith({"--duplicates", "--json", "mail/3.mvhwid", "mail/4.mvhwid"}), kExitAllGaveHwid);
  EXPECT_EQ(gOut.find(R"({"hwid":")" + kHwidB + R"(","customers":2,"files":[{"path":"mail/3.mvhwid")"), 0u) << gOut;
  EXPECT_NE(gOut.find(R"("case":"customers","computers":2})"), std::string::npos) << gOut;

  // B and A now turn up once each, so the run prints a single sentence in place of groups.
  EXPECT_EQ(RunWith({"--duplicates", "mail/3.mvhwid", "mail/1"}), kExitAllGaveHwid);
  EXPECT_EQ(gOut, "no HWID appears under two computers or customers\n");
}

TEST_F(Checker, CustomersListTheirHwidsOldestFirst) {
  // Created on 2026-12-09, two days after the default creation time that every other export here
  // gets.
  gFiles[Native("mail/new.mvhwid")] =
      Export("Juergen", "juergen@example.com", kHwidB, "Windows 10.0 build 19045", "2026-12-09T08:00:00Z");
  gFiles[Native("mail/old.mvhwid")] = Export("J\xC3\xBCrgen", "Juergen@Example.com", kHwidA);
  gFiles[Native("mail/other.mvhwid")] = Export("Anna", "anna@example.com", kHwidC);
  gFiles[Native("mail/eve.mvhwid")] = Export("Eve", "", kHwidD);  // known by name alone
  // Customers are grouped by e-mail regardless of case. The heading takes the oldest file's
  // address and lists each spelling of the name. The whole output is fixed, order included.
  EXPECT_EQ(RunWith({"--customers", "mail"}), kExitAllGaveHwid);
  EXPECT_EQ(gOut,
            "Anna <anna@example.com>: 1 HWID\n  " + kHwidC +
                "\n    mail/other.mvhwid  Anna <anna@example.com>  computer other  2026-12-07T12:08:40Z\n"
                "J\xC3\xBCrgen / Juergen <Juergen@Example.com>: 2 HWIDs\n  " +
                kHwidA +
                "\n    mail/old.mvhwid  J\xC3\xBCrgen <Juergen@Example.com>  computer old  2026-12-07T12:08:40Z\n  " +
                kHwidB + "\n    mail/new.mvhwid  Juergen <juergen@example.com>  computer new  2026-12-09T08:00:00Z\n" +
                "Eve: 1 HWID\n  " + kHwidD + "\n    mail/eve.mvhwid  Eve  computer eve  2026-12-07T12:08:40Z\n");
  // In JSON too, the oldest export comes first: A with its address spelled as there.
  EXPECT_EQ(RunWith({"--customers", "--json", "mail/new.mvhwid", "mail/old.mvhwid"}), kExitAllGaveHwid);
  EXPECT_EQ(
      gOut.find(R"({"email":"Juergen@Example.com","names":["J\u00fcrgen","Juergen"],"hwids":[{"hwid":")" + kHwidA), 0u)
      << gOut;
}

// A report names no customer: --customers files it under the one customer whose export of the same HWID
// names one, and among the files that name nobody where two customers exported it.
TEST_F(Checker, CustomersJoinAReportToTheOneCustomerOfItsHwid) {
  // Bert's case files the report under the group that names nobody, because the HWID has two
  // customers.
  struct {
    const char* name;
    std::string_view otherName;
    std::string_view otherEmail;
    std::string_view reportUnder;
  } const cases[] = {
      {"beside an export that names nobody", "", "", "Anna <anna@example.com>: 1 HWID"},
      {"beside another customer's export", "Bert", "bert@example.com", "without a name or e-mail address: 1 HWID"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty disk, since the previous case left its three files behind.
    gFiles.clear();
    gFiles[Native("mail/a.mvhwid")] = Export("Anna", "anna@example.com", kHwidA);
    gFiles[Native("mail/b.mvhwid")] = Export(c.otherName, c.otherEmail, kHwidA);
    gFiles[Native("mail/pc.json")] = Report(kHwidA, kDigest1);
    EXPECT_EQ(RunWith({"--customers", "mail"}), kExitAllGaveHwid) << c.name;
    // The group runs from its heading to the next line that is not indented.
    const std::size_t heading = gOut.find(c.reportUnder);
    ASSERT_NE(heading, std::string::npos) << c.name << "\n" << gOut;
    std::size_t end = heading;
    // Moves `end` past one line per pass and stops at the first line that does not start with a
    // space, or at the end of output.
    do {
      end = gOut.find('\n', end) + 1;
    } while (end < gOut.size() && gOut[end] == ' ');
    EXPECT_NE(gOut.substr(heading, end - heading).find("mail/pc.json"), std::string::npos) << c.name << "\n" << gOut;
  }
}

// What the vendor's program sends: a report with a request, saved as a file or pasted into a mail.
TEST_F(Checker, RequestsShowWhatTheyAskForAndAreFiledUnderTheirCustomer) {
  // The request's own closing brace plus one more close the report it is spliced into.
  const std::string request = R"(,"request":{"product":"Nexolink J2534 PassThru","customer":"Bert","email":""}})";
  // Dropping the report's last brace and appending the request, which starts with a comma, puts
  // "request" inside the report's top-level object.
  const std::string requested = Report(kHwidA, kDigest1).substr(0, Report(kHwidA, kDigest1).size() - 1) + request;
  gFiles[Native("mail/a.mvhwid")] = Export("Anna", "anna@example.com", kHwidA);
  gFiles[Native("mail/request.json")] = requested;
  // The same JSON inside mail text is only "readable", and the note says the text around it was
  // ignored.
  gFiles[Native("mail/mail.txt")] = "Hello,\r\nmy request:\r\n" + requested + "\r\nBest regards, Bert\r\n";
  EXPECT_EQ(RunWith({"mail/request.json", "mail/mail.txt"}), kExitAllGaveHwid);
  EXPECT_EQ(gOut, "mail/request.json: valid: " + kHwidA +
                      " (a report; a request for Nexolink J2534 PassThru by Bert (no e-mail))\n"
                      "mail/mail.txt: readable: " +
                      kHwidA +
                      " (a report; a request for Nexolink J2534 PassThru by Bert (no e-mail); text around the report "
                      "was ignored)\n");
  EXPECT_EQ(RunWith({"--csv", "mail/request.json"}), kExitAllGaveHwid);
  // The data row follows the header's CRLF. The request's empty e-mail and the columns after it
  // leave consecutive commas.
  EXPECT_NE(gOut.find("\r\nmail/request.json,valid,Nexolink J2534 PassThru,Bert,,,"), std::string::npos) << gOut;
  // Beside Anna's export of the same HWID, the request is Bert's: the HWID is under two customers.
  EXPECT_EQ(RunWith({"--customers", "mail/a.mvhwid", "mail/request.json"}), kExitAllGaveHwid);
  // Two customers share kHwidA here, Anna by her export and Bert by his request, so Bert gets a
  // group of his own.
  EXPECT_NE(gOut.find("Bert: 1 HWID\n  " + kHwidA + "\n    mail/request.json"), std::string::npos) << gOut;
}

struct SameCase {
  const char* name;
  std::string first;
  std::string second;
  int exitCode;
  // Each part is searched for after the previous one's start, so their order matters.
  std::vector<std::string> out;  // parts of stdout, in order
  std::string_view err = {};
  std::vector<std::string> notOut = {};  // what stdout must not hold
};
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

// Different HWIDs exit as "some without HWID", and unreadable input exits as usage. In
// "SameExport" the HWID in capitals behind leading bytes still counts as the same, so case is not
// compared. "ForgedLinesInAReport" shows that a state holding a newline is refused and printed
// escaped, rather than forging an "HWID: same" line.
const SameCase kSameCases[] = {
    {"SameExport",
     Export("Anna", "a@example.com", kHwidA),
     "\xEF\xBB\xBF" +
         Export("Anna", "a@example.com", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
     kExitAllGaveHwid,
     {"HWID: same " + kHwidA, "Windows: same, Windows 10.0 build 19045"}},
    {"ExportsAfterAReinstall",
     Export("Anna", "a@example.com", kHwidA),
     Export("Anna", "a@example.com", kHwidB, "Windows 10.0 build 22631"),
     kExitSomeWithoutHwid,
     {"HWID: different\n  A " + kHwidA + "\n  B " + kHwidB,
      "Windows: changed from Windows 10.0 build 19045 to Windows 10.0 build 22631", "upgraded or reinstalled",
      "cannot tell which component changed", "mvhwid report"}},
    {"ExportsAfterAHardwareChange",
     Export("Anna", "a@example.com", kHwidA),
     Export("Anna", "a@example.com", kHwidB),
     kExitSomeWithoutHwid,
     {"HWID: different", "Windows: same", "a reinstall of the same Windows build keeps it too",
      "cannot tell which component changed"}},
    {"ReportsAfterAReinstall",
     Report(kHwidA, kDigest1),
     Report(kHwidB, kDigest2),
     kExitSomeWithoutHwid,
     {"(report)", "HWID: different", "GUID: changed (read -> read): Windows was reinstalled", "SYSUUID: same (read)",
      "CPU: same (read)"}},
    {"ReportsAfterACpuSwapToAPlaceholder",
     Report(kHwidA, kDigest1),
     Report(kHwidB, kDigest1, "placeholder"),
     kExitSomeWithoutHwid,
     {"GUID: same", "CPU: changed (read -> placeholder): the processor was replaced"}},
    {"SameReports", Report(kHwidA, kDigest1), "\n " + Report(kHwidA, kDigest1), kExitAllGaveHwid, {"HWID: same"}},
    {"ReportAgainstExport",
     Report(kHwidA, kDigest1),
     Export("Anna", "a@example.com", kHwidA),
     kExitAllGaveHwid,
     {"(report)", "(export)", "HWID: same", "Windows: same"}},
    {"ReportAgainstAnotherExport",
     Report(kHwidA, kDigest1),
     Export("Anna", "a@example.com", kHwidB),
     kExitSomeWithoutHwid,
     {"HWID: different", "An export or an HWID cannot tell which component changed"}},
    // Where one file has no Windows line, nothing is said of Windows: there is nothing to compare.
    {"PastedHwidAgainstAnotherExport",
     kHwidB + "\r\n",
     Export("Anna", "a@example.com", kHwidA),
     kExitSomeWithoutHwid,
     {"(HWID)", "(export)", "HWID: different", "An export or an HWID cannot tell which component changed"},
     {},
     {"Windows:", "The Windows line"}},
    {"ExportAgainstAPastedHwid",
     Export("Anna", "a@example.com", kHwidA),
     kHwidA,
     kExitAllGaveHwid,
     {"(export)", "(HWID)", "HWID: same"},
     {},
     {"Windows:", "The Windows line"}},
    {"InvalidExport",
     Export("Anna", "a@example.com", "abc"),
     Export("Anna", "a@example.com", kHwidA),
     kExitUsage,
     {},
     "mail/a: not readable: line 6, column 9"},
    {"ExportWithoutHwid",
     Export("Anna", "a@example.com", kHwidA),
     Export("Anna", "a@example.com", ""),
     kExitUsage,
     {},
     "mail/b: no HWID: the customer's hashing provider failed"},
    {"NotJson", "{\"hwid\": ", Report(kHwidA, kDigest1), kExitUsage, {}, "mail/a: not readable: not valid JSON"},
    {"PastedHwidAgainstReport",
     "  " + kHwidA + "\r\n",
     Report(kHwidA, kDigest1),
     kExitAllGaveHwid,
     {"(HWID)", "HWID: same"}},
    {"ForgedLinesInAReport",
     Report(kHwidA, kDigest1),
     R"({"hwid":")" + kHwidB + R"(","components":{"GUID":{"state":"read\nHWID: same","digest":")" + kDigest1 +
         R"("},"SYSUUID":{"state":"read","digest":")" + kDigest1 + R"("},"CPU":{"state":"read","digest":")" + kDigest1 +
         R"("}},"windows":"x\u001b[1A\nHWID: same"})",
     kExitUsage,
     {},
     "has the unknown state \"read\\x0aHWID: same\""},
    {"ReportWithoutComponent",
     R"({"hwid":")" + kHwidA + R"(","components":{"GUID":{}}})",
     Report(kHwidA, kDigest1),
     kExitUsage,
     {},
     "lacks its state or digest"},
    {"ReportWithWrongTypes", R"({"hwid":42,"components":[]})", Report(kHwidA, kDigest1), kExitUsage, {}, "no HWID"},
};

class CheckerSame : public Checker, public testing::WithParamInterface<SameCase> {};

TEST_P(CheckerSame, ComparesTwoFiles) {
  const SameCase& c = GetParam();
  // The names carry no extension, so the checker has to tell an export, a report and a bare HWID
  // apart by content alone.
  gFiles[Native("mail/a")] = c.first;
  gFiles[Native("mail/b")] = c.second;
  EXPECT_EQ(RunWith({"--same", "mail/a", "mail/b"}), c.exitCode) << gOut << gErr;
  std::size_t at = 0;
  for (const std::string& part : c.out) {
    // Starts from the previous match, so a part found only before its predecessor fails the check.
    at = gOut.find(part, at);
    ASSERT_NE(at, std::string::npos) << part << "\nin:\n" << gOut;
  }
  for (const std::string& part : c.notOut) EXPECT_EQ(gOut.find(part), std::string::npos) << part << "\nin:\n" << gOut;
  // The table names the file as typed; a path at the start of the message is printed as Windows spells it.
  const std::string_view path = c.err.substr(0, c.err.find(':'));
  const std::string err = c.err.starts_with("mail/") ? Shown(std::string(path)) + std::string(c.err.substr(path.size()))
                                                     : std::string(c.err);
  EXPECT_NE(gErr.find(err), std::string::npos) << gErr;
  // A usage failure prints nothing on stdout, not even the half of the table that was readable.
  if (c.exitCode == kExitUsage) {
    EXPECT_EQ(gOut, "");
  }
}

TEST_F(Checker, SameRefusesAMissingFile) {
  gFiles[Native("mail/a")] = Export("Anna", "a@example.com", kHwidA);
  // A missing file in a comparison is a usage error, not a file without an HWID.
  EXPECT_EQ(RunWith({"--same", "mail/a", "mail/gone"}), kExitUsage);
  EXPECT_NE(gErr.find(Shown("mail/gone") + ": no such file"), std::string::npos) << gErr;
}

// Named by rows as `CheckerArguments` is, so these names must also be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Checker, CheckerSame, testing::ValuesIn(kSameCases),
                         [](const testing::TestParamInfo<SameCase>& row) { return row.param.name; });

}  // namespace
