// The ledger's lines as a desk keeps them for years: every change to a written line shows by its number,
// and a line that a crash cut off is told apart from one that another run is writing.
#include "ledger.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hwid_derivation.h"

namespace {

// The key id written into the header line, which the reader returns as state.keyId.
const std::string kKey = "0123456789abcdef";

// Only identity, file and customer depend on the arguments. Two calls with different digits
// therefore give distinct identities that share one hwid and one source file hash.
LedgerLicence Licence(char digit, std::string customer) {
  LedgerLicence licence;
  licence.identity = std::string(64, digit);
  licence.file = "/desk/licences/pc-" + std::string(1, digit) + ".mvlicence";
  licence.product = "Nexolink J2534 PassThru";
  licence.customer = std::move(customer);
  licence.email = "anna@example.com";
  licence.computer = "PC-1";
  licence.hwid = std::string(64, 'c');
  licence.match = "exact";
  licence.features = {"flash"};
  licence.issued = "2026-12-07T12:08:40Z";
  licence.expires = "never";
  licence.from = {{"mailbox/anna/PC-1.mvhwid", std::string(64, 'f')}};
  return licence;
}

// A week's lines: two licences for one file, the second correcting the first.
std::vector<std::string> Week() {
  // The five lines are the header, licence 'a', the file received for 'a', licence 'b', and 'b'
  // superseding 'a'. Each line after the first carries the SHA-256 of the full previous line,
  // newline included.
  std::vector<std::string> lines = {LedgerHeaderLine(kKey, "2026-12-07T08:00:00Z")};
  const auto add = [&lines](const std::function<std::string(const std::string&)>& line) {
    // The hash is taken of lines.back() before the new line is pushed, so each line names exactly
    // its predecessor.
    lines.push_back(line(LedgerLineSha256(lines.back())));
  };
  add([](const std::string& previous) { return LedgerLicenceLine(Licence('a', "Anna Berg"), previous); });
  add([](const std::string& previous) {
    return LedgerReceivedLine({{"mailbox/anna/PC-1.mvhwid", std::string(64, 'f')}, std::string(64, 'a'), ""}, previous);
  });
  add([](const std::string& previous) { return LedgerLicenceLine(Licence('b', "Anna Berg GmbH"), previous); });
  add([](const std::string& previous) {
    return LedgerSupersededLine({std::string(64, 'a'), std::string(64, 'b'), "correction", "/desk/superseded/a"},
                                previous);
  });
  return lines;
}

// Lines already end in their own newline, so plain concatenation gives the file's bytes.
std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  return bytes;
}

// A line that names the one before it as a writer would, holding what no writer writes.
std::string Chained(const std::vector<std::string>& lines, const std::string& record) {
  // The record is correctly chained, so any error it causes comes from its content and not from
  // the chain.
  return "{" + record + ",\"prev\":\"" + LedgerLineSha256(lines.back()) + "\"}\n";
}

TEST(Ledger, AWholeLedgerGivesEachLicenceItsStateAndEachFileItsLicence) {
  // The second argument is false, so a cut-off last line counts as an error. The last argument is
  // the reader's thread count.
  const LedgerReading reading = ReadLedger(Joined(Week()), false, 1);
  ASSERT_EQ(reading.error, "");
  EXPECT_EQ(reading.lines, 5U);
  EXPECT_EQ(reading.state.keyId, kKey);
  ASSERT_EQ(reading.state.licences.size(), 2U);
  // Licence 'a' is no longer current because the superseded line names it as replaced by 'b'.
  EXPECT_FALSE(reading.state.Current(reading.state.licences[0]));
  EXPECT_TRUE(reading.state.Current(reading.state.licences[1]));
  EXPECT_EQ(reading.state.licences[1].customer, "Anna Berg GmbH");
  EXPECT_EQ(reading.state.licences[1].from[0].sha256, std::string(64, 'f'));
  // Received files are keyed by the file's SHA-256, 64 'f's, and point to the identity of the
  // licence they were answered with.
  EXPECT_EQ(reading.state.received.at(std::string(64, 'f')).licence, std::string(64, 'a'));
  // What is read back is what was written, so a writer's state and a reader's agree.
  LedgerState applied;
  // Applying the lines one by one without the reader's checks must give the same state, so writer
  // and reader cannot drift apart.
  for (const std::string& line : Week()) ApplyLedgerLine(line, applied);
  EXPECT_EQ(applied.licences.size(), 2U);
  EXPECT_EQ(applied.supersededBy, reading.state.supersededBy);
}

struct Fault {
  const char* name;
  std::function<void(std::vector<std::string>&)> change;
  // Compared as a prefix, so the tail of the message can give detail without breaking the test.
  const char* error;  // the start of what the reader says
};

const Fault kFaults[] = {
    {"edited", [](auto& lines) { lines[1].replace(lines[1].find("Anna Berg"), 9, "Anna Borg"); },
     "line 3 does not follow line 2: line 2 was edited"},
    {"deleted", [](auto& lines) { lines.erase(lines.begin() + 2); }, "line 3 does not follow line 2"},
    {"moved", [](auto& lines) { std::swap(lines[2], lines[3]); }, "line 3 does not follow line 2"},
    {"first line deleted", [](auto& lines) { lines.erase(lines.begin()); }, "line 1 is not the ledger's first line"},
    {"a first line naming one before it",
     [](auto& lines) { lines[0].insert(lines[0].size() - 2, ",\"prev\":\"" + std::string(64, 'e') + "\""); },
     "line 1 is not the ledger's first line"},
    {"line end of Windows", [](auto& lines) { lines[2].insert(lines[2].size() - 1, "\r"); },
     "line 4 does not follow line 3"},
    {"not JSON", [](auto& lines) { lines.push_back(Chained(lines, "\"record\":")); },
     "line 6 is not one of the ledger's records"},
    {"a flag of another type",
     [](auto& lines) {
       std::string line = LedgerLicenceLine(Licence('d', "Dora"), LedgerLineSha256(lines.back()));
       // The boolean flag is written as a text, so the line keeps its chain but fails the type
       // check.
       line.replace(line.find("\"test\":false"), 12, "\"test\":\"no\"");
       lines.push_back(line);
     },
     "line 6 is not one of the ledger's records"},
    {"a text of another type",
     [](auto& lines) {
       std::string line = LedgerLicenceLine(Licence('d', "Dora"), LedgerLineSha256(lines.back()));
       line.replace(line.find("\"Dora\""), 6, "42");
       lines.push_back(line);
     },
     "line 6 is not one of the ledger's records"},
    {"a feature of another type",
     [](auto& lines) {
       std::string line = LedgerLicenceLine(Licence('d', "Dora"), LedgerLineSha256(lines.back()));
       line.replace(line.find("[\"flash\"]"), 9, "[7]");
       lines.push_back(line);
     },
     "line 6 is not one of the ledger's records"},
    {"sources given as texts",
     [](auto& lines) {
       LedgerLicence dora = Licence('d', "Dora");
       dora.from.clear();
       std::string line = LedgerLicenceLine(dora, LedgerLineSha256(lines.back()));
       // Sources must be objects with a name and a hash. A bare text in the list makes the record
       // invalid.
       line.replace(line.find("\"from\":[]"), 9, "\"from\":[\"mailbox/dora.mvhwid\"]");
       lines.push_back(line);
     },
     "line 6 is not one of the ledger's records"},
    {"a source with a key of no kind",
     [](auto& lines) {
       std::string line = LedgerLicenceLine(Licence('d', "Dora"), LedgerLineSha256(lines.back()));
       line.replace(line.find("\"sha256\""), 8, "\"sha\"");
       lines.push_back(line);
     },
     "line 6 is not one of the ledger's records"},
    {"a first line of another form",
     [](auto& lines) {
       lines.resize(1);
       // With only the header left, replacing the key id with text of the wrong form makes the
       // first line itself invalid.
       lines[0].replace(lines[0].find(kKey), kKey.size(), "not a key");
     },
     "line 1 is not the ledger's first line"},
    {"a file's licence unknown",
     [](auto& lines) {
       // A received file must name a licence already in the ledger. 64 '9's names none.
       lines.push_back(Chained(lines, "\"record\":\"received\",\"name\":\"x\",\"sha256\":\"" + std::string(64, 'e') +
                                          "\",\"licence\":\"" + std::string(64, '9') + "\",\"refusal\":\"\""));
     },
     "line 6 is not one of the ledger's records"},
    {"a count in a list",
     [](auto& lines) { lines.push_back(Chained(lines, "\"record\":\"set-aside\",\"file\":\"x\",\"bytes\":[5]")); },
     "line 6 is not one of the ledger's records"},
    {"a list in place of a record", [](auto& lines) { lines.insert(lines.end() - 1, "[7,true,\"x\"]"); },
     "line 5 is not one of the ledger's records"},
    {"a record of no kind", [](auto& lines) { lines.push_back(Chained(lines, "\"record\":\"revoked\"")); },
     "line 6 is not one of the ledger's records"},
    {"a licence recorded twice",
     [](auto& lines) { lines.push_back(LedgerLicenceLine(Licence('a', "Anna"), LedgerLineSha256(lines.back()))); },
     "line 6 is not one of the ledger's records"},
    {"cut off", [](auto& lines) { lines.back().resize(lines.back().size() / 2); }, "line 5 is cut off"},
    {"empty", [](auto& lines) { lines.clear(); }, "the ledger is empty"},
};

class LedgerFaults : public testing::TestWithParam<Fault> {};

TEST_P(LedgerFaults, AreFoundByTheLineTheyAreIn) {
  std::vector<std::string> lines = Week();
  GetParam().change(lines);
  const LedgerReading reading = ReadLedger(Joined(lines), false, 1);
  // rfind with position 0 returns 0 only when the error starts with the expected text.
  EXPECT_EQ(reading.error.rfind(GetParam().error, 0), 0U) << reading.error;
  // cutOff is set only for the halved last line. Every other fault must leave it false.
  EXPECT_EQ(reading.cutOff, std::string(GetParam().name) == "cut off");
}

INSTANTIATE_TEST_SUITE_P(Ledger, LedgerFaults, testing::ValuesIn(kFaults), [](const auto& row) {
  std::string name = row.param.name;
  // Test names may hold only letters, digits and '_'. The cast keeps isalnum defined for bytes
  // above 0x7F.
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST(Ledger, AReaderBesideAWriterReadsUpToTheLastWholeLine) {
  std::vector<std::string> lines = Week();
  const std::size_t whole = Joined(lines).size() - lines.back().size();
  lines.back().resize(10);
  // With the second argument true, a last line without its newline is taken as one still being
  // written. The reader stops before it with no error and cutOff false.
  const LedgerReading reading = ReadLedger(Joined(lines), true, 1);
  EXPECT_EQ(reading.error, "");
  EXPECT_FALSE(reading.cutOff);
  EXPECT_EQ(reading.lines, 4U);
  EXPECT_EQ(reading.wholeBytes, whole);
  // The correction is not read yet: the first licence is still the current one.
  EXPECT_TRUE(reading.state.Current(reading.state.licences[0]));
}

// A year's lines: licences of many customers, more lines than are read in one piece. Made once: under
// Wine each hash costs a millisecond or more.
std::vector<std::string> MakeYear() {
  // One Sha256Series serves all 4000 hashes, two per licence. The cost is paid once because Year()
  // caches the result.
  Sha256Series series;
  std::vector<std::string> lines = {LedgerHeaderLine(kKey, "2026-01-05T08:00:00Z")};
  for (int i = 0; i < 2000; ++i) {
    LedgerLicence licence = Licence('a', "Customer " + std::to_string(i));
    // Hashing the decimal text of i gives each of the 2000 licences a distinct identity, so none
    // is refused as recorded twice.
    licence.identity = series.Hex(std::to_string(i));
    // 2000 licence lines after the header give 2001 lines in all.
    lines.push_back(LedgerLicenceLine(licence, LedgerLineSha256(lines.back(), series)));
  }
  return lines;
}

const std::vector<std::string>& Year() {
  // A function-local static is built on first use and shared by every test after that.
  static const std::vector<std::string> year = MakeYear();
  return year;
}

// However many threads read it.
class LedgerYear : public testing::TestWithParam<unsigned> {};

TEST_P(LedgerYear, ReadsAsItsLinesAppliedOneByOne) {
  const std::vector<std::string>& lines = Year();
  // The result must not depend on the thread count, whether 1 or 3. The reading must match
  // applying the lines in order, including each licence's position and the identity index.
  const LedgerReading reading = ReadLedger(Joined(lines), false, GetParam());
  ASSERT_EQ(reading.error, "");
  EXPECT_EQ(reading.lines, lines.size());
  EXPECT_EQ(reading.wholeBytes, Joined(lines).size());
  EXPECT_EQ(reading.lastLineSha256, LedgerLineSha256(lines.back()));
  LedgerState applied;
  for (const std::string& line : lines) ApplyLedgerLine(line, applied);
  ASSERT_EQ(reading.state.licences.size(), applied.licences.size());
  for (std::size_t i = 0; i < applied.licences.size(); ++i) {
    EXPECT_EQ(reading.state.licences[i].customer, applied.licences[i].customer);
  }
  EXPECT_EQ(reading.state.byIdentity, applied.byIdentity);
}

// However far apart the faults, the first in the ledger's order is the one named.
TEST_P(LedgerYear, NamesTheFirstFaultWhereverLaterOnesAre) {
  // Only the 'C' of "Customer" becomes 'K', which is enough to change that line's hash.
  const auto edited = [](std::string line) { return line.replace(line.find("Customer"), 1, "K"); };
  const struct {
    const char* name;
    std::vector<std::pair<std::size_t, bool>> faults;  // a line's index, and whether it is no JSON at all
    const char* error;
  } cases[] = {
      {"an edit late in the year", {{1700, false}}, "line 1702 does not follow line 1701"},
      {"a late edit before an early one", {{1900, false}, {600, false}}, "line 602 does not follow line 601"},
      {"a broken line before a later edit", {{1200, true}, {1500, false}}, "line 1201 is not one of the"},
      {"an edit before a later broken line", {{1500, true}, {3, false}}, "line 5 does not follow line 4"},
  };
  for (const auto& row : cases) {
    std::vector<std::string> lines = Year();
    // The broken text still ends in a newline, so it is a whole line that fails JSON parsing and
    // is not a cut-off one.
    for (const auto& [index, broken] : row.faults) lines[index] = broken ? "{\"record\":\n" : edited(lines[index]);
    const LedgerReading reading = ReadLedger(Joined(lines), false, GetParam());
    // The order of the fault list does not matter. The fault earliest in the ledger is named, even
    // when 3 threads read pieces of the file separately.
    EXPECT_EQ(reading.error.rfind(row.error, 0), 0U) << row.name << ": " << reading.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, LedgerYear, testing::Values(1U, 3U));

TEST(Ledger, TextThatIsNoUtf8StaysOneReadableLine) {
  LedgerLicence licence = Licence('a', "Anna");
  // The file name holds a byte 0xFF that is not valid UTF-8, and a raw newline.
  licence.file = "/desk/\xff\nname";
  const std::string line = LedgerLicenceLine(licence, std::string(64, '0'));
  // The only newline left is the line's terminator, so the raw newline was escaped.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  // The invalid byte is written as U+FFFD, bytes EF BF BD, and the newline as the two characters
  // backslash and n.
  EXPECT_NE(line.find("/desk/\xEF\xBF\xBD\\nname"), std::string::npos);
}

}  // namespace
