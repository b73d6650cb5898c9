// The one rule by which both vendor tools tell PCs and customers apart: a file's computer and customer,
// and when the files of one HWID are clones.
#include "machines.h"

#include <gtest/gtest.h>

namespace {

// Sets only the kind and, where one is given, the computer the file names. ComputerOf gets the
// path separately, so the rows need nothing else.
ReceivedFile Kind(ReceivedKind kind, std::string computer = {}) {
  ReceivedFile file;
  file.kind = kind;
  file.computer = std::move(computer);
  return file;
}

struct ComputerRow {
  const char* name;
  ReceivedFile file;
  const char* path;
  const char* computer;
};
// gtest prints a parameter through this overload, so a failing row shows its name rather than its
// raw bytes.
void PrintTo(const ComputerRow& row, std::ostream* os) { *os << row.name; }

// The rows pin down the rule. A trailing " (n)" of digits and a ".txt" after .mvhwid are dropped,
// so "mail/PC-7 (10).mvhwid" gives "PC-7", while "PC (7a)" keeps its brackets. The default file
// name in any letter case, and "-", give no computer. A report's own computer wins over its path,
// and a pasted HWID has none.
const ComputerRow kComputerRows[] = {
    {"ExportNamedForItsPc", Kind(ReceivedKind::kExport), "S:\\hwid\\PC-7.mvhwid", "PC-7"},
    {"ExportInAFolder", Kind(ReceivedKind::kExport), "share/PC-7.mvhwid", "PC-7"},
    {"SavedAgainByAnEditor", Kind(ReceivedKind::kExport), "share/PC-7.mvhwid.txt", "PC-7"},
    {"DownloadedTwice", Kind(ReceivedKind::kExport), "mail/PC-7 (1).mvhwid", "PC-7"},
    {"DownloadedTenTimes", Kind(ReceivedKind::kExport), "mail/PC-7 (10).mvhwid", "PC-7"},
    {"BracketsOfLettersAfterDigits", Kind(ReceivedKind::kExport), "mail/PC (7a).mvhwid", "PC (7a)"},
    {"BracketsOfItsOwn", Kind(ReceivedKind::kExport), "mail/PC (Lager).mvhwid", "PC (Lager)"},
    {"TheWindowsDefaultName", Kind(ReceivedKind::kExport), "mail/anna/Morvane_J2534_HWID.mvhwid", ""},
    {"TheDefaultNameInAnotherCase", Kind(ReceivedKind::kExport), "mail/morvane_j2534_hwid.MVHWID", ""},
    {"TheDefaultNameDownloadedTwice", Kind(ReceivedKind::kExport), "mail/Morvane_J2534_HWID (2).mvhwid", ""},
    {"StandardInput", Kind(ReceivedKind::kExport), "-", ""},
    {"AReportSaysItself", Kind(ReceivedKind::kReport, "WERKSTATT-7"), "share/PC-7.report.json", "WERKSTATT-7"},
    {"APastedHwid", Kind(ReceivedKind::kHwid), "mail/PC-7.txt", ""},
};

class FileComputer : public testing::TestWithParam<ComputerRow> {};

TEST_P(FileComputer, IsTheReportsOrTheExportsNameUnlessTheWindowChoseIt) {
  EXPECT_EQ(ComputerOf(GetParam().file, GetParam().path), GetParam().computer);
}

// The row's name becomes the test's name, so each name must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, FileComputer, testing::ValuesIn(kComputerRows),
                         [](const testing::TestParamInfo<ComputerRow>& row) { return row.param.name; });

// The e-mail decides when present, letter case aside, so different names with one address are one
// customer. Without an address, the name decides in the same way, and two empty values give an
// empty customer.
TEST(Customer, IsTheEmailAddressOrElseTheNameLetterCaseAside) {
  EXPECT_EQ(CustomerOf("J\u00fcrgen", "Juergen@Example.com"), CustomerOf("Juergen", "juergen@example.com"));
  // Both ends of the alphabet.
  EXPECT_EQ(CustomerOf("Zoe", "ZOE@AZ.EXAMPLE"), CustomerOf("zoe", "zoe@az.example"));
  EXPECT_TRUE(SameComputer("PC-AZ", "pc-az"));
  EXPECT_FALSE(SameComputer("PC-7", "PC-8"));
  // Two empty names are not one computer, so files whose computer is unknown are never joined by
  // name alone.
  EXPECT_FALSE(SameComputer("", ""));
  EXPECT_NE(CustomerOf("Anna", "anna@example.com"), CustomerOf("Anna", "anna@example.org"));
  EXPECT_EQ(CustomerOf("Werkstatt Nord", ""), CustomerOf("werkstatt nord", ""));
  EXPECT_EQ(CustomerOf("", ""), "");
}

struct SpreadRow {
  const char* name;
  std::vector<Sender> files;
  const char* reason;  // part of CloneReason; empty for one PC
};
void PrintTo(const SpreadRow& row, std::ostream* os) { *os << row.name; }

// Customers are made through CustomerOf, so the rows hold them in the form the real ones take.
const std::string kAnna = CustomerOf("Anna", "anna@example.com");
const std::string kCarl = CustomerOf("Carl", "carl@example.com");
const char* const kMonday = "2026-12-07T12:08:40Z";

// Each sender is three strings: a computer, a customer and a time, with the last two empty in rows
// standing for a report. Case-folded names, an unnamed export beside a named one, and one export
// under a second name at the same second all count as one PC. Two names, two customers at one
// second, or two customers at different times each give a reason.
const SpreadRow kSpreadRows[] = {
    {"AReportBesideItsExport", {{"PC-7", "", ""}, {"pc-7", kAnna, kMonday}}, ""},
    {"OneExportSentTwice", {{"", kAnna, kMonday}, {"", kAnna, "2026-12-08T09:00:00Z"}}, ""},
    {"AReportWithAnExportOfNoName", {{"PC-7", "", ""}, {"", kAnna, kMonday}}, ""},
    {"OneExportUnderTwoNames", {{"PC-7", kAnna, kMonday}, {"PC-7 - Copy", kAnna, kMonday}}, ""},
    {"TwoPcsOfAnImage", {{"PC-3", "", ""}, {"PC-4", "", ""}, {"PC-3", kAnna, kMonday}}, "2 computers"},
    {"TwoExportsAtOneSecondOnTwoPcs", {{"PC-3", kAnna, kMonday}, {"PC-4", kCarl, kMonday}}, "2 customers"},
    {"TwoCustomers", {{"", kAnna, kMonday}, {"", kCarl, "2026-12-08T09:00:00Z"}}, "2 customers: one machine shared"},
};

class HwidSpreadOf : public testing::TestWithParam<SpreadRow> {};

TEST_P(HwidSpreadOf, NamesClonesAndSharedMachines) {
  const std::string reason = CloneReason(SpreadOf(GetParam().files));
  // An empty expectation means one PC and needs an empty reason. Otherwise only the given part
  // must appear, so the wording around it may change.
  if (std::string_view(GetParam().reason).empty()) {
    EXPECT_EQ(reason, "");
  } else {
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HwidSpreadOf, testing::ValuesIn(kSpreadRows),
                         [](const testing::TestParamInfo<SpreadRow>& row) { return row.param.name; });

}  // namespace
