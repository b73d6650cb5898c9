// The desk's runs on a disk that fails them: a licence that cannot be written, a ledger that cannot be
// appended to (nothing written, or half a line), and a run killed while it writes a licence, renames it,
// appends its record or moves the old one aside. Each row makes a mailbox, runs `issue` with the fault,
// then the runs a desk would make after it with the fault gone, and holds what every run printed, what
// is on the disk and what the ledger says: every PC licensed once, no unfinished file left, every
// licence named in a send-to line, and `ledger check --files` whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hwid_derivation.h"
#include "ledger.h"
#include "licence_signing.h"
#include "licence_tool.h"

namespace {

// Thrown where the run is killed: nothing after the point happens, and the disk stays as it was then.
struct Killed {};

enum class Fault {
  kNone,
  kWriteFails,         // the licence's file: the disk is full
  kAppendFails,        // the ledger: nothing written, the disk is full
  kAppendHalf,         // the ledger: half the bytes written, then the disk is full
  kKillAtWrite,        // the licence's temporary file half written
  kKillAtRename,       // the temporary file whole, not yet under its name
  kKillAtAppend,       // half a line of the ledger written
  kKillAtAppendStart,  // the first bytes of a line of the ledger written, too few to say what it was
  kKillAfterMove,      // a correction: the old licence moved aside, nothing else
};

// The disk: files by their full path, and the faults to meet.
struct Disk {
  std::map<NativePath, std::string> files;
  std::set<NativePath> folders;
  Fault fault = Fault::kNone;
  int faultAt = 0;  // the how-manieth write, append or move meets the fault (1 is the first)
  int writes = 0;
  int appends = 0;
  int moves = 0;
  std::string out;
  std::string err;
  UtcTime now{2026, 12, 7, 12, 0, 0};
};
Disk* disk = nullptr;

// A path below this system's root, "desk/mail" as "/desk/mail" or "C:\\desk\\mail".
#ifdef _WIN32
constexpr PathChar kSeparator = L'\\';
const NativePath kRoot = L"C:\\";
#else
constexpr PathChar kSeparator = '/';
const NativePath kRoot = "/";
#endif

// A name or an end of one, in this system's spelling.
NativePath Native(std::string_view text) {
  NativePath native;
  for (const char c : text) native += c == '/' ? kSeparator : PathChar(c);
  return native;
}

NativePath P(std::string_view path) { return kRoot + Native(path); }

NativePath FolderOf(const NativePath& path) { return path.substr(0, path.rfind(kSeparator) + 1); }

const NativePath kTemporaryName = Native(".~mvhwid-licence-4242-0.tmp");

bool Meets(Fault fault, int count) { return disk->fault == fault && count == disk->faultAt; }

class DiskLedgerFile : public LedgerFile {
 public:
  explicit DiskLedgerFile(NativePath at) : path(std::move(at)) {}
  std::string Append(std::string_view bytes) override {
    const int count = ++disk->appends;
    if (Meets(Fault::kAppendFails, count)) return "No space left on device";
    if (Meets(Fault::kAppendHalf, count) || Meets(Fault::kKillAtAppend, count)) {
      disk->files[path].append(bytes.substr(0, bytes.size() / 2));
      if (disk->fault == Fault::kKillAtAppend) throw Killed{};
      return "No space left on device";
    }
    if (Meets(Fault::kKillAtAppendStart, count)) {
      disk->files[path].append(bytes.substr(0, 5));
      throw Killed{};
    }
    disk->files[path].append(bytes);
    return {};
  }
  std::string CutTo(std::uint64_t size) override {
    disk->files[path].resize(size);
    return {};
  }

 private:
  NativePath path;
};

LicenceToolSystem DiskSystem() {
  LicenceToolSystem system = MakeLicenceToolSystem();
  system.collectFiles = [](const NativePath& argument, std::vector<FoundFile>& files) {
    for (const auto& [path, bytes] : disk->files) {
      const bool named = path == argument;
      if (!named && (!path.starts_with(argument) || !path.ends_with(Native(".mvhwid")))) continue;
      files.push_back({path, ShownPath(path), {}, named});
    }
  };
  system.readFile = [](const NativePath& path, std::size_t /*limit*/, bool /*followLink*/) {
    const auto found = disk->files.find(path);
    if (found == disk->files.end()) return FileRead{"No such file or directory", false, 0, {}};
    return FileRead{{}, false, found->second.size(), found->second};
  };
  system.writeOut = [](std::string_view text) { disk->out += text; };
  system.writeErr = [](std::string_view text) { disk->err += text; };
  system.utcNow = [] { return disk->now; };
  system.pathExists = [](const NativePath& path) {
    return disk->files.count(path) != 0 || disk->folders.count(path) != 0;
  };
  system.writeNewFile = [](const NativePath& path, std::string_view bytes, bool /*ownerOnly*/) -> std::string {
    const int count = ++disk->writes;
    if (Meets(Fault::kWriteFails, count)) return "No space left on device";
    if (Meets(Fault::kKillAtWrite, count)) {
      disk->files[FolderOf(path) + kTemporaryName] = bytes.substr(0, 10);
      throw Killed{};
    }
    if (Meets(Fault::kKillAtRename, count)) {
      disk->files[FolderOf(path) + kTemporaryName] = bytes;
      throw Killed{};
    }
    if (disk->files.count(path) != 0) return "it already exists";
    disk->files[path] = bytes;
    return {};
  };
  system.removeFile = [](const NativePath& path) { disk->files.erase(path); };
  system.ensureFolder = [](const NativePath& path) -> std::string {
    disk->folders.insert(path);
    return {};
  };
  system.openLedger = [](const NativePath& path, LedgerAccess access) {
    LedgerOpening opening;
    const auto found = disk->files.find(path);
    if (found == disk->files.end()) {
      opening.missing = true;
      opening.error = "no such file";
      return opening;
    }
    opening.bytes = found->second;
    if (access == LedgerAccess::kWrite) opening.file = std::make_unique<DiskLedgerFile>(path);
    return opening;
  };
  system.moveFile = [](const NativePath& from, const NativePath& to) -> std::string {
    if (disk->files.count(to) != 0) return "it already exists";
    disk->files[to] = disk->files[from];
    disk->files.erase(from);
    if (Meets(Fault::kKillAfterMove, ++disk->moves)) throw Killed{};
    return {};
  };
  system.absolutePath = [](const NativePath& path) { return path; };
  // Process 4242 was killed: its files are left over.
  system.removeLeftovers = [](const NativePath& folder) {
    std::size_t removed = 0;
    for (auto it = disk->files.begin(); it != disk->files.end();) {
      const bool leftover = FolderOf(it->first) == folder && it->first.ends_with(kTemporaryName);
      it = leftover ? disk->files.erase(it) : std::next(it);
      removed += leftover ? 1 : 0;
    }
    return removed;
  };
  return system;
}

// The file `name` sends from her PC, or from the PC `pc` where she has another.
std::string Export(std::string_view name, std::string_view pc = {}) {
  std::string text;
  for (const std::string& line :
       {std::string("Format=MVX-HWID-1"), std::string("Product=Nexolink J2534 PassThru"), "Name=" + std::string(name),
        "Email=" + std::string(name) + "@example.com", std::string("Phone=1"),
        "HWID=" + Sha256Hex("the PC of " + std::string(pc.empty() ? name : pc)),
        std::string("Windows=Windows 10.0 build 19045"), std::string("Created=2026-12-07T12:08:40Z")}) {
    text += line + "\r\n";
  }
  return text;
}

const std::vector<std::string> kCustomers = {"anna", "bert", "carl"};

// mvhwid-licence with its arguments, each a path where it names one.
int Tool(std::vector<std::string> arguments) {
  std::vector<Argument> parsed;
  for (const std::string& argument : arguments) {
    const bool path = argument.starts_with("desk/");
    parsed.push_back({path ? ShownPath(P(argument)) : argument, path ? P(argument) : NativePathOf(argument)});
  }
  try {
    return RunLicenceTool(parsed, DiskSystem());
  } catch (const Killed&) {
    return -1;
  }
}

// The licence files on the disk, outside superseded/, by name.
std::vector<NativePath> Licences() {
  std::vector<NativePath> found;
  for (const auto& [path, bytes] : disk->files) {
    if (path.ends_with(Native(".mvlicence")) && path.find(Native("/superseded/")) == NativePath::npos) {
      found.push_back(path);
    }
  }
  return found;
}

bool Leftovers() {
  return std::any_of(disk->files.begin(), disk->files.end(),
                     [](const auto& file) { return file.first.ends_with(Native(".tmp")); });
}

struct FaultRow {
  const char* name;
  Fault fault;
  int at;
  int firstExit;
};

// A desk with a key, its ledger, and a mailbox with each customer's file.
class Desk : public testing::Test {
 protected:
  void SetUp() override {
    disk = &state;
    ASSERT_EQ(Tool({"keygen", "--out", "desk/vendor"}), 0) << state.err;
    for (const std::string& customer : kCustomers)
      state.files[P("desk/mail/" + customer + ".mvhwid")] = Export(customer);
  }
  void TearDown() override { disk = nullptr; }

  // The runs after the fault, with the disk mended: set-aside where the ledger was cut off.
  void RunsAfter() {
    state.fault = Fault::kNone;
    if (Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail"}) == 2) {
      EXPECT_EQ(Tool({"ledger", "set-aside", "--key", "desk/vendor.key"}), 0) << state.err;
      EXPECT_EQ(Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail"}), 0) << state.out << state.err;
    }
  }

  void ExpectWhole() {
    EXPECT_EQ(Licences().size(), kCustomers.size()) << state.out << state.err;
    EXPECT_FALSE(Leftovers()) << state.out;
    for (const NativePath& licence : Licences()) {
      EXPECT_NE(state.out.find("send to "), std::string::npos);
      const std::string shown = ShownPath(licence);
      bool named = false;
      for (std::size_t at = state.out.find("send to "); at != std::string::npos;
           at = state.out.find("send to ", at + 1)) {
        named = named || state.out.substr(at, state.out.find('\n', at) - at).find(shown) != std::string::npos;
      }
      EXPECT_TRUE(named) << shown << " is named in no send-to line:\n" << state.out;
    }
    state.out.clear();
    EXPECT_EQ(Tool({"ledger", "check", "--key", "desk/vendor.key", "--files"}), 0) << state.out << state.err;
    EXPECT_NE(state.out.find("3 of 3 current licences match their files"), std::string::npos) << state.out;
    const LedgerReading reading = ReadLedger(state.files[P("desk/vendor.ledger")], false, 1);
    std::size_t current = 0;
    for (const LedgerLicence& licence : reading.state.licences) current += reading.state.Current(licence) ? 1 : 0;
    EXPECT_EQ(current, kCustomers.size());
    // A refusal recorded for trouble of ours would keep the file from ever being licensed.
    for (const auto& [sha256, received] : reading.state.received) EXPECT_EQ(received.refusal, "") << sha256;
  }

  // The licences current for `email`, as the ledger on the disk says.
  std::vector<LedgerLicence> CurrentOf(const std::string& email) {
    const LedgerReading reading = ReadLedger(state.files[P("desk/vendor.ledger")], false, 1);
    std::vector<LedgerLicence> current;
    for (const LedgerLicence& licence : reading.state.licences) {
      if (licence.email == email && reading.state.Current(licence)) current.push_back(licence);
    }
    return current;
  }

  // Runs `command` with the fault gone, after set-aside where the faulty run cut the ledger off.
  void AgainAfter(const std::vector<std::string>& command) {
    state.fault = Fault::kNone;
    if (Tool(command) == 2) {
      EXPECT_EQ(Tool({"ledger", "set-aside", "--key", "desk/vendor.key"}), 0) << state.err;
      Tool(command);
    }
  }

  Disk state;
};

class DeskFaults : public Desk, public testing::WithParamInterface<FaultRow> {};

TEST_P(DeskFaults, TheNextRunsLicenceEveryPcOnceAndNameEveryLicence) {
  state.fault = GetParam().fault;
  state.faultAt = GetParam().at;
  EXPECT_EQ(Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail"}), GetParam().firstExit)
      << state.out << state.err;
  // What failed is said; what was taken back is not on the disk under its name.
  if (GetParam().firstExit > 0) EXPECT_NE(state.err, "");
  RunsAfter();
  ExpectWhole();
}

// keygen writes the key, its public half and the ledger: the licences are writes 4 to 6, and each
// licence's record is one append.
INSTANTIATE_TEST_SUITE_P(Issue, DeskFaults,
                         testing::Values(FaultRow{"the_second_licence_meets_a_full_disk", Fault::kWriteFails, 5, 1},
                                         FaultRow{"the_ledger_is_full_at_the_second_record", Fault::kAppendFails, 2, 2},
                                         FaultRow{"the_ledger_takes_half_the_second_record", Fault::kAppendHalf, 2, 2},
                                         FaultRow{"killed_writing_the_second_licence", Fault::kKillAtWrite, 5, -1},
                                         FaultRow{"killed_renaming_the_second_licence", Fault::kKillAtRename, 5, -1},
                                         FaultRow{"killed_appending_the_second_record", Fault::kKillAtAppend, 2, -1},
                                         FaultRow{"killed_appending_the_first_record", Fault::kKillAtAppend, 1, -1},
                                         FaultRow{"killed_as_the_second_record_began", Fault::kKillAtAppendStart, 2,
                                                  -1},
                                         FaultRow{"killed_appending_the_checkpoint", Fault::kKillAtAppend, 4, -1}),
                         [](const testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

class DeskCorrectionFaults : public DeskFaults {};

// Bert wanted the other product: the correction moves his licence aside, writes the new one and records
// both. Killed at each step, the next run leaves one current licence for his PC, on the disk.
TEST_P(DeskCorrectionFaults, LeaveOneCurrentLicenceForThePc) {
  ASSERT_EQ(Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail"}), 0) << state.err;
  state.fault = GetParam().fault;
  state.faultAt = state.fault == Fault::kKillAfterMove ? 1 : GetParam().at;
  state.writes = 0;
  state.appends = 0;
  EXPECT_EQ(Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail/bert.mvhwid", "--product",
                  "Tarnix J2534 PassThru"}),
            GetParam().firstExit)
      << state.out << state.err;
  // Trouble, not a kill: the run puts his licence back as it ends.
  if (GetParam().firstExit > 0) EXPECT_EQ(Licences().size(), kCustomers.size()) << state.out;
  RunsAfter();
  state.out.clear();
  state.err.clear();
  EXPECT_EQ(Tool({"list", "--key", "desk/vendor.key", "--customer", "bert"}), 0) << state.err;
  EXPECT_EQ(std::count(state.out.begin(), state.out.end(), '\n'), 1) << state.out;
  EXPECT_EQ(state.err, "");
  EXPECT_FALSE(Leftovers());
  EXPECT_EQ(Licences().size(), kCustomers.size());
  // Where the next run finished the correction, it is recorded as one.
  EXPECT_EQ(state.files[P("desk/vendor.ledger")].find("\"why\":\"renewal\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Correction, DeskCorrectionFaults,
                         testing::Values(FaultRow{"killed_after_moving_the_old_one_aside", Fault::kKillAfterMove, 1,
                                                  -1},
                                         FaultRow{"killed_renaming_the_new_one", Fault::kKillAtRename, 1, -1},
                                         FaultRow{"killed_appending_its_records", Fault::kKillAtAppend, 1, -1},
                                         FaultRow{"the_new_one_meets_a_full_disk", Fault::kWriteFails, 1, 1}),
                         [](const testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

class DeskRenewalFaults : public DeskFaults {};

// Anna's licence renewed: the old one moves aside, the new one is written and both recorded. Whatever
// failed, the next runs leave her one current licence, on the disk, with the new last day where the
// renewal was made again.
TEST_P(DeskRenewalFaults, LeaveOneCurrentLicenceOnTheDisk) {
  ASSERT_EQ(Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail"}), 0) << state.err;
  state.fault = GetParam().fault;
  state.faultAt = GetParam().at;
  state.writes = 0;
  state.appends = 0;
  state.moves = 0;
  const std::vector<std::string> renew = {"renew",     "--key",     "desk/vendor.key", "--customer", "anna@example.com",
                                          "--expires", "2030-06-30"};
  EXPECT_EQ(Tool(renew), GetParam().firstExit) << state.out << state.err;
  AgainAfter(renew);
  state.out.clear();
  state.err.clear();
  EXPECT_EQ(Tool({"list", "--key", "desk/vendor.key", "--customer", "anna"}), 0) << state.err;
  EXPECT_EQ(state.err, "");
  EXPECT_EQ(std::count(state.out.begin(), state.out.end(), '\n'), 1) << state.out;
  EXPECT_NE(state.out.find("2030-06-30"), std::string::npos) << state.out;
  // Recorded as the renewal it was, also where the next run finished it.
  const std::string& ledger = state.files[P("desk/vendor.ledger")];
  EXPECT_NE(ledger.find("\"why\":\"renewal\""), std::string::npos);
  EXPECT_EQ(ledger.find("\"why\":\"correction\""), std::string::npos);
  EXPECT_FALSE(Leftovers());
  state.out.clear();
  EXPECT_EQ(Tool({"ledger", "check", "--key", "desk/vendor.key", "--files"}), 0) << state.out << state.err;
}

INSTANTIATE_TEST_SUITE_P(Renewal, DeskRenewalFaults,
                         testing::Values(FaultRow{"the_new_one_meets_a_full_disk", Fault::kWriteFails, 1, 1},
                                         FaultRow{"the_ledger_is_full", Fault::kAppendFails, 1, 2},
                                         FaultRow{"killed_after_moving_the_old_one_aside", Fault::kKillAfterMove, 1,
                                                  -1},
                                         FaultRow{"killed_renaming_the_new_one", Fault::kKillAtRename, 1, -1},
                                         FaultRow{"killed_appending_its_records", Fault::kKillAtAppend, 1, -1}),
                         [](const testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

class DeskMoveFaults : public DeskFaults {};

// Anna's PC died and her seat moves to her new one: the new licence is written beside the old, the old
// moves aside and one record says both. Whatever failed, the move made again leaves her one current
// licence, the new PC's, on the disk and named for sending, and the old one retired.
TEST_P(DeskMoveFaults, LeaveHerOneCurrentLicenceForTheNewPc) {
  ASSERT_EQ(Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail"}), 0) << state.err;
  ASSERT_EQ(CurrentOf("anna@example.com").size(), 1U);
  const std::string old = CurrentOf("anna@example.com").front().identity;
  state.files[P("desk/new/anna.mvhwid")] = Export("anna", "her new PC");
  state.fault = GetParam().fault;
  state.faultAt = GetParam().at;
  state.writes = 0;
  state.appends = 0;
  state.moves = 0;
  state.out.clear();
  const std::vector<std::string> move = {"move", "--key",  "desk/vendor.key",     "--licence",
                                         old,    "--from", "desk/new/anna.mvhwid"};
  EXPECT_EQ(Tool(move), GetParam().firstExit) << state.out << state.err;
  AgainAfter(move);
  const std::vector<LedgerLicence> current = CurrentOf("anna@example.com");
  ASSERT_EQ(current.size(), 1U) << state.out << state.err;
  EXPECT_EQ(current.front().hwid, Sha256Hex("the PC of her new PC"));
  // Recorded as the move it was: her seat's chain, and the limits, count it.
  const LedgerReading reading = ReadLedger(state.files[P("desk/vendor.ledger")], false, 1);
  ASSERT_EQ(reading.state.moves.size(), 1U);
  EXPECT_EQ(reading.state.moves.front().old, old);
  EXPECT_EQ(reading.state.moves.front().newIdentity, current.front().identity);
  const std::string file = ShownPath(P("desk/" + current.front().file));
  EXPECT_NE(state.out.find("send to anna@example.com: " + file), std::string::npos) << state.out;
  EXPECT_FALSE(Leftovers());
  EXPECT_EQ(Licences().size(), kCustomers.size());
  state.out.clear();
  EXPECT_EQ(Tool({"ledger", "check", "--key", "desk/vendor.key", "--files"}), 0) << state.out << state.err;
}

// Writes 1 and appends 1 are the move's; its one move is the old licence's.
INSTANTIATE_TEST_SUITE_P(Move, DeskMoveFaults,
                         testing::Values(FaultRow{"the_new_one_meets_a_full_disk", Fault::kWriteFails, 1, 1},
                                         FaultRow{"the_ledger_is_full", Fault::kAppendFails, 1, 2},
                                         FaultRow{"killed_writing_the_new_one", Fault::kKillAtWrite, 1, -1},
                                         FaultRow{"killed_renaming_the_new_one", Fault::kKillAtRename, 1, -1},
                                         FaultRow{"killed_after_moving_the_old_one_aside", Fault::kKillAfterMove, 1,
                                                  -1},
                                         FaultRow{"killed_appending_its_records", Fault::kKillAtAppend, 1, -1},
                                         FaultRow{"killed_as_its_records_began", Fault::kKillAtAppendStart, 1, -1}),
                         [](const testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

class DeskRetireFaults : public DeskFaults {};

// Bert gave his PC up: his licence's file moves aside and a record says so. Whatever failed, the
// retirement made again leaves him no current licence and his file aside, never back in its place.
TEST_P(DeskRetireFaults, LeaveHisLicenceRetired) {
  ASSERT_EQ(Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail"}), 0) << state.err;
  ASSERT_EQ(CurrentOf("bert@example.com").size(), 1U);
  const std::string licence = CurrentOf("bert@example.com").front().identity;
  state.fault = GetParam().fault;
  state.faultAt = GetParam().at;
  state.appends = 0;
  state.moves = 0;
  const std::vector<std::string> retire = {"retire", "--key",    "desk/vendor.key", "--licence",
                                           licence,  "--reason", "given up"};
  EXPECT_EQ(Tool(retire), GetParam().firstExit) << state.out << state.err;
  // Trouble, not a kill: the run puts his file back as it ends.
  if (GetParam().firstExit > 0) EXPECT_EQ(Licences().size(), kCustomers.size()) << state.out;
  AgainAfter(retire);
  EXPECT_TRUE(CurrentOf("bert@example.com").empty()) << state.out << state.err;
  EXPECT_EQ(Licences().size(), kCustomers.size() - 1);
  EXPECT_FALSE(Leftovers());
  state.out.clear();
  EXPECT_EQ(Tool({"ledger", "check", "--key", "desk/vendor.key", "--files"}), 0) << state.out << state.err;
  EXPECT_NE(state.out.find("2 of 2 current licences match their files"), std::string::npos) << state.out;
}

INSTANTIATE_TEST_SUITE_P(Retire, DeskRetireFaults,
                         testing::Values(FaultRow{"the_ledger_is_full", Fault::kAppendFails, 1, 2},
                                         FaultRow{"killed_after_moving_the_file_aside", Fault::kKillAfterMove, 1, -1},
                                         FaultRow{"killed_appending_its_record", Fault::kKillAtAppend, 1, -1}),
                         [](const testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

// The vendor's limit counts a seat's moves in the 365 days before a move, and a licence this desk did not
// issue is named as such, never taken for one of its own.
TEST_F(Desk, AMoveCountsAgainstItsSeatForAYear) {
  ASSERT_EQ(Tool({"issue", "--key", "desk/vendor.key", "--from", "desk/mail"}), 0) << state.err;
  ASSERT_EQ(Tool({"ledger", "limits", "--key", "desk/vendor.key", "--moves-per-year", "1"}), 0) << state.err;
  state.files[P("desk/new/anna-2.mvhwid")] = Export("anna", "PC 2");
  state.files[P("desk/new/anna-3.mvhwid")] = Export("anna", "PC 3");
  const auto move = [this](const std::string& to) {
    return Tool({"move", "--key", "desk/vendor.key", "--licence", CurrentOf("anna@example.com").front().identity,
                 "--from", to});
  };
  EXPECT_EQ(move("desk/new/anna-2.mvhwid"), 0) << state.err;
  state.now = {2027, 6, 25, 12, 0, 0};
  state.err.clear();
  EXPECT_EQ(move("desk/new/anna-3.mvhwid"), 1);
  EXPECT_NE(state.err.find("the vendor's limit of 1 move in 365 days is reached"), std::string::npos) << state.err;
  EXPECT_NE(state.err.find("the next move is allowed on 2027-12-07"), std::string::npos) << state.err;
  state.now = {2027, 12, 7, 12, 0, 0};
  EXPECT_EQ(move("desk/new/anna-3.mvhwid"), 0) << state.err;
  EXPECT_EQ(CurrentOf("anna@example.com").front().hwid, Sha256Hex("the PC of PC 3"));

  // Bert's licence as another desk made it: its signed text is none this ledger holds.
  std::string other = state.files[Licences()[1]];
  other.replace(other.find("bert@example.com"), 4, "bart");
  state.files[P("desk/other.mvlicence")] = other;
  state.err.clear();
  EXPECT_EQ(Tool({"retire", "--key", "desk/vendor.key", "--licence", "desk/other.mvlicence", "--reason", "x"}), 1);
  EXPECT_NE(state.err.find("is not in '" + ShownPath(P("desk/vendor.ledger")) + "': this desk did not issue it"),
            std::string::npos)
      << state.err;
  // A name of no file is no identity to look for either: the file is what is missing.
  state.err.clear();
  EXPECT_EQ(Tool({"retire", "--key", "desk/vendor.key", "--licence", "desk/gone.mvlicence", "--reason", "x"}), 2);
  EXPECT_EQ(state.err, "mvhwid-licence: cannot read '" + ShownPath(P("desk/gone.mvlicence")) +
                           "': No such file or directory (see mvhwid-licence --help)\n");
}

}  // namespace
