// The licence's home over files of this test: the name's rules, installing, checking and removing, and a
// clock set back, with the clock and every file call in the test's hands.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "home_calls.h"
#include "licence_signing.h"

namespace {

// The product that Install and Check pass. Licence() signs this name by default, so a licence made
// with any other name comes back as MVHWID_LICENCE_OTHER_PRODUCT.
constexpr const char* kProduct = "Tarnix J2534 PassThru";
// The home is named relative to the data folder. Because the fake dataFolder returns
// C:\ProgramData, the library should build exactly kHomeFolder from it, and kInstalled and
// kHomeMark are files inside that folder.
constexpr const char* kHome = "Nexolink\\J2534 PassThru";
constexpr const char* kHomeFolder = "C:\\ProgramData\\Nexolink\\J2534 PassThru";
constexpr const char* kInstalled = "C:\\ProgramData\\Nexolink\\J2534 PassThru\\licence.mvlicence";
constexpr const char* kHomeMark = "C:\\ProgramData\\Nexolink\\J2534 PassThru\\clock.mark";
// A second copy of the clock mark in another folder under the data folder. The tests expect both
// copies to hold the same line, and either one alone to be enough to restore the other.
constexpr const char* kSecondMark = "C:\\ProgramData\\Morvane HWID\\Nexolink\\J2534 PassThru\\clock.mark";
// The file the caller chose to install from. Install writes the licence text here in the fake
// before the library reads it.
constexpr const char* kChosen = "D:\\Mail\\licence.mvlicence";

constexpr UtcTime kIssued = {2026, 1, 15, 10, 0, 0};
constexpr UtcTime kExpires = {2026, 6, 30, 0, 0, 0};
constexpr UtcTime kToday = {2026, 3, 10, 12, 0, 0};
// Three days before kToday, which is well past the 48-hour allowance, so it counts as a clock set
// back once kToday has been kept.
constexpr UtcTime kThreeDaysBack = {2026, 3, 7, 12, 0, 0};
constexpr UtcTime kHourBack = {2026, 3, 10, 11, 0, 0};
// One second more than 48 hours before kToday. This is the first time the rule counts as set back,
// while kJust48Back, one second later, still holds.
constexpr UtcTime kJustOver48Back = {2026, 3, 8, 11, 59, 59};
constexpr UtcTime kJust48Back = {2026, 3, 8, 12, 0, 0};

// The clock that Machine() reports. It is read each time readUtcTime is called, so SetUp resets it
// between tests, Check sets it, and a test sets it directly to install at another time.
UtcTime gNow = kToday;

// Every source and string is fixed, so the report's HWID and digests are the same on each call and
// only the time follows gNow.
MachinePlatform Machine() {
  MachinePlatform platform;
  platform.sources = {[] { return std::string("6f1c3b7e-2d4a-4c8b-9e0f-1a2b3c4d5e6f"); },
                      [] { return std::string("Example CPU @ 3.00GHz"); },
                      [] { return std::string("4C4C4544-0042-3510-8048-B4C04F4E3732"); }};
  platform.cpuid = [](std::uint32_t) { return CpuidRegisters{}; };
  platform.readSystemStrings = [] { return SmbiosSystemStrings{"Acme", std::nullopt}; };
  platform.readWindowsVersion = [] { return std::optional<WindowsVersion>({10, 0, 19045}); };
  platform.readUtcTime = [] { return gNow; };
  platform.readComputerName = [] { return std::optional<std::string>("WERKSTATT-7"); };
  return platform;
}

// The key pair is made once per test binary. Every licence here is signed with it, and its public
// PEM is what Install and Check verify against.
const LicenceKeyPair& Keys() {
  static const LicenceKeyPair keys = GenerateLicenceKeyPair().value();
  return keys;
}

// Builds a licence for the machine that Machine() reports, signed with Keys(). Each argument can
// override one field: nullopt for a licence that never ends, another product, a HWID that is not
// this machine's, or another issue time.
std::string Licence(std::optional<UtcTime> expires = kExpires, const char* product = kProduct,
                    const char* hwid = nullptr, UtcTime issued = kIssued) {
  const MachineReport report = BuildMachineReport(Machine()).value();
  LicenceFields f;
  f.product = product;
  f.customer = "Pia N\u00f8rgaard";
  // Only the HWID is replaced. The component digests below still come from this machine's report.
  f.hwid = hwid != nullptr ? hwid : report.hwid;
  f.match = MatchRule::kExact;
  f.guid = report.guid.digest;
  f.systemUuid = report.systemUuid.digest;
  f.cpu = report.cpu.digest;
  f.issued = issued;
  f.expires = expires;
  f.features = {"flash"};
  f.keyId = LicenceKeyId(*ReadPublicKeyPem(Keys().publicKeyPem));
  // The fields are first turned into the text that is signed, then signed with the private key,
  // then formatted together with the signature. A failing step throws through value() and fails
  // the test.
  const LicenceSignature signature = SignLicenceText(SignedText(f).value(), Keys().privateKeyPem).value();
  return FormatLicence(f, signature).value();
}

// A machine's files in memory, each call of which a test can make fail.
struct Files {
  // Maps a full path to its contents. The chosen licence, the installed licence and both clock
  // marks all live here.
  std::map<std::string, std::string> files;
  // Folders that have been made. A path's folder exists only if it is in this set, except for the
  // data folder itself, which makeFolder accepts as a parent without it.
  std::set<std::string> folders;
  // Each flag makes one call fail: dataFolder returns nullopt, readFile and removeFile return
  // kFailed, and replaceFile and lock refuse.
  bool noDataFolder = false, readFails = false, replaceFails = false, removeFails = false, lockFails = false;
  // Counts the locks handed out. A test expects zero to show that a refused argument stopped the
  // library before any file call.
  int locks = 0;

  // The lambdas capture this and read the flags on each call. A flag set between two calls
  // therefore takes effect on the next one, and this Files object must outlive every system it
  // returns.
  HomeFileSystem System() {
    HomeFileSystem system;
    system.dataFolder = [this]() -> std::optional<std::string> {
      if (noDataFolder) return std::nullopt;
      return "C:\\ProgramData";
    };
    // Copies at most limit bytes, so a longer file reads back cut. An absent path is kNone, which
    // is distinct from a failed read (kFailed).
    system.readFile = [this](const std::string& path, std::size_t limit, std::string& bytes) {
      if (readFails) return FileRead::kFailed;
      const auto found = files.find(path);
      if (found == files.end()) return FileRead::kNone;
      bytes = found->second.substr(0, limit);
      return FileRead::kRead;
    };
    // Succeeds only when the parent is the data folder or a folder already made, so the home's
    // folders must be made outermost first. The home's second folder needs its first one in
    // folders, and the first needs nothing.
    system.makeFolder = [this](const std::string& path) {
      const std::size_t slash = path.rfind('\\');
      if (path.substr(0, slash) != "C:\\ProgramData" && folders.count(path.substr(0, slash)) == 0) return false;
      folders.insert(path);
      return true;
    };
    // Refuses while the path's folder has not been made, so a write before makeFolder fails as it
    // would on disk. A success replaces the whole contents.
    system.replaceFile = [this](const std::string& path, std::string_view bytes) {
      if (replaceFails || folders.count(path.substr(0, path.rfind('\\'))) == 0) return false;
      files[path] = std::string(bytes);
      return true;
    };
    // One erased entry is kRead and an absent path is kNone. The tests expect Remove to turn these
    // into MVHWID_OK and MVHWID_LICENCE_NONE.
    system.removeFile = [this](const std::string& path) {
      if (removeFails) return FileRead::kFailed;
      return files.erase(path) == 1 ? FileRead::kRead : FileRead::kNone;
    };
    // A lock is granted only inside a folder that has been made, and each grant increments locks.
    system.lock = [this](const std::string& path) -> std::unique_ptr<HeldLock> {
      if (lockFails || folders.count(path.substr(0, path.rfind('\\'))) == 0) return nullptr;
      ++locks;
      return std::make_unique<HeldLock>();
    };
    return system;
  }
};

class Home : public testing::Test {
 protected:
  // gNow is shared by every test in the namespace, so it is reset here. info.size is set to the
  // full struct so that the library fills every field, latest_seen included.
  void SetUp() override {
    gNow = kToday;
    info.size = sizeof info;
  }

  // The licence is put at kChosen first and then installed from that path. Each call takes a fresh
  // Machine() and files.System(), so flags set earlier in the test apply.
  int Install(const std::string& licence, const char* home = kHome) {
    files.files[kChosen] = licence;
    return InstallLicenceWith(Machine(), SystemLicenceVerifier(), files.System(), home, kChosen,
                              Keys().publicKeyPem.c_str(), kProduct, &info);
  }
  // gNow is set before the call, so both the check and any mark it writes use this time.
  int Check(UtcTime now = kToday) {
    gNow = now;
    return CheckInstalledWith(Machine(), SystemLicenceVerifier(), files.System(), kHome, Keys().publicKeyPem.c_str(),
                              kProduct, &info);
  }
  int Remove() { return RemoveLicenceWith(files.System(), kHome); }

  // Owned by the fixture, so installed files and folders carry over from one Install, Check or
  // Remove call to the next within a test.
  Files files;
  mvhwid_licence_info info = {};
};

// ---- The home's name ------------------------------------------------------------------------------

TEST(HomeName, IsFoldersBelowTheDataFolder) {
  // Either separator splits the name, and each part becomes one folder below the data folder.
  EXPECT_EQ(HomeFolders("Nexolink\\J2534 PassThru"), (std::vector<std::string>{"Nexolink", "J2534 PassThru"}));
  EXPECT_EQ(HomeFolders("Nexolink/J2534 PassThru"), (std::vector<std::string>{"Nexolink", "J2534 PassThru"}));
  EXPECT_EQ(HomeFolders("N\u00f8rgaard ApS\\Tool v2.1"), (std::vector<std::string>{"N\u00f8rgaard ApS", "Tool v2.1"}));
  // Names that only begin as a device does.
  EXPECT_EQ(HomeFolders("CONSOLE\\COM10\\LPT\\COM-"), (std::vector<std::string>{"CONSOLE", "COM10", "LPT", "COM-"}));
  // A single folder of 160 characters is accepted. The loop below shows that 161 is refused.
  EXPECT_TRUE(HomeFolders(std::string(160, 'a')));
}

TEST(HomeName, RefusesWhatLeavesTheDataFolderOrWindowsRefuses) {
  // Covers empty, rooted, drive-relative and network paths, dot segments, empty segments, device
  // names alone or with an extension or a trailing space, characters that Windows refuses, a
  // trailing dot or space, and a stream colon.
  const char* const refused[] = {
      "",
      "\\Nexolink",
      "/Nexolink",
      "C:\\Nexolink",
      "C:Nexolink",
      "\\\\server\\share",
      "Nexolink\\..\\..\\Windows",
      "..",
      ".",
      "a\\.\\b",
      "Nexolink\\",
      "Nexolink\\\\x",
      "NUL",
      "con.txt\\x",
      "x\\COM1",
      "lpt9",
      "AUX ",
      "COM\u00b9",
      "CONOUT$",
      "a<b",
      "a>b",
      "a|b",
      "a*b",
      "a?b",
      "a\"b",
      "a\tb",
      "trailing.",
      "trailing ",
      "\xff",
      "x:stream",
  };
  // Streaming the name into the failure message shows which entry was wrongly accepted.
  for (const char* home : refused) EXPECT_FALSE(HomeFolders(home)) << home;
  EXPECT_FALSE(HomeFolders(std::string(161, 'a')));
}

// ---- The clock mark and its rule ------------------------------------------------------------------

TEST(ClockMark, IsOneLineThatReadsBack) {
  // A mark is one line: a version tag, a UTC time ending in Z, and a newline. Formatting the value
  // read back gives the same line again.
  EXPECT_EQ(FormatClockMark(kToday), "MVHWID-CLOCK-1 2026-03-10T12:00:00Z\n");
  const std::optional<UtcTime> read = ReadClockMark("MVHWID-CLOCK-1 2026-03-10T12:00:00Z\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(FormatClockMark(*read), FormatClockMark(kToday));
  // Each edit is refused: the newline missing, month 13, another version tag, no time, and an
  // empty file.
  for (const char* edited : {"MVHWID-CLOCK-1 2026-03-10T12:00:00Z", "MVHWID-CLOCK-1 2026-13-10T12:00:00Z\n",
                             "MVHWID-CLOCK-2 2026-03-10T12:00:00Z\n", "MVHWID-CLOCK-1 \n", ""}) {
    EXPECT_FALSE(ReadClockMark(edited)) << edited;
  }
}

// The first argument is the present time and the second is the latest time kept. With nothing
// kept, no time counts as set back.
TEST(ClockRule, CountsMoreThan48HoursBackOnly) {
  EXPECT_FALSE(IsClockSetBack(kThreeDaysBack, std::nullopt));
  // Exactly 48 hours back still holds, while one second more (the next line) counts as set back.
  EXPECT_FALSE(IsClockSetBack(kJust48Back, kToday));
  EXPECT_TRUE(IsClockSetBack(kJustOver48Back, kToday));
  EXPECT_TRUE(IsClockSetBack(kThreeDaysBack, kToday));
  // A present time after the kept one is never set back.
  EXPECT_FALSE(IsClockSetBack(kToday, kThreeDaysBack));
}

// ---- Installing, checking, removing ---------------------------------------------------------------

TEST_F(Home, InstallsWhatHoldsAndKeepsItThroughARefusal) {
  // Before any install there is no licence file, so the check reports none rather than an error.
  EXPECT_EQ(Check(), MVHWID_LICENCE_NONE);
  const std::string first = Licence();
  ASSERT_EQ(Install(first), MVHWID_LICENCE_VALID);
  EXPECT_EQ(files.files[kInstalled], first);
  EXPECT_TRUE(files.folders.count(kHomeFolder));
  // A licence for another product is refused, but info still carries the product name it read.
  EXPECT_EQ(Install(Licence(kExpires, "Nexolink J2534 PassThru")), MVHWID_LICENCE_OTHER_PRODUCT);
  EXPECT_STREQ(info.product, "Nexolink J2534 PassThru");
  // Text that is no licence is malformed. The next line shows that neither refusal replaced the
  // installed file.
  EXPECT_EQ(Install("Dear support"), MVHWID_LICENCE_MALFORMED);
  EXPECT_EQ(files.files[kInstalled], first);
  ASSERT_EQ(Check(), MVHWID_LICENCE_VALID);
  EXPECT_STREQ(info.customer, "Pia N\u00f8rgaard");
  EXPECT_STREQ(info.expires, "2026-06-30");
  // latest_seen is the time held in the marks, that is, the mark's time without its newline.
  EXPECT_STREQ(info.latest_seen, "2026-03-10T12:00:00Z");
  EXPECT_EQ(LicenceHasFeature(&info, "flash"), 1);
  EXPECT_EQ(Remove(), MVHWID_OK);
  // The file is already gone, so the second removal reports that there is no licence.
  EXPECT_EQ(Remove(), MVHWID_LICENCE_NONE);
  EXPECT_EQ(Check(), MVHWID_LICENCE_NONE);
  // info.result mirrors the code the last call returned.
  EXPECT_EQ(info.result, MVHWID_LICENCE_NONE);
}

TEST_F(Home, AChosenFileThatIsNoLicenceIsMalformed) {
  files.files.erase(kChosen);
  // A chosen path that cannot be found is treated as malformed input, not as a failure of the
  // home.
  EXPECT_EQ(InstallLicenceWith(Machine(), SystemLicenceVerifier(), files.System(), kHome, "D:\\missing",
                               Keys().publicKeyPem.c_str(), kProduct, &info),
            MVHWID_LICENCE_MALFORMED);
  // A licence with a tail past the largest licence: never cut back to one that holds.
  EXPECT_EQ(Install(Licence() + std::string(kMaxLicenceFileSize, '\n')), MVHWID_LICENCE_MALFORMED);
  // Neither refused install created the installed file.
  EXPECT_EQ(files.files.count(kInstalled), 0U);
}

TEST_F(Home, FailingFilesAreTheHomesErrorAndChangeNothing) {
  const std::string first = Licence();
  ASSERT_EQ(Install(first), MVHWID_LICENCE_VALID);
  files.replaceFails = true;
  // A licence that never ends differs from the installed one, so finding the old text afterwards
  // proves nothing was written.
  EXPECT_EQ(Install(Licence(std::nullopt)), MVHWID_ERROR_HOME);
  EXPECT_EQ(files.files[kInstalled], first);
  files.replaceFails = false;
  files.removeFails = true;
  // The flags stay set from here on, so each of the following calls fails through the flag just
  // set.
  EXPECT_EQ(Remove(), MVHWID_ERROR_HOME);
  files.readFails = true;
  EXPECT_EQ(Check(), MVHWID_ERROR_HOME);
  files.readFails = false;
  files.noDataFolder = true;
  // Without a data folder there is no home to read, install into or remove from, and each of the
  // three calls reports MVHWID_ERROR_HOME.
  EXPECT_EQ(Check(), MVHWID_ERROR_HOME);
  EXPECT_EQ(Install(first), MVHWID_ERROR_HOME);
  EXPECT_EQ(Remove(), MVHWID_ERROR_HOME);
}

TEST_F(Home, ArgumentsAreRefusedBeforeAnyFileIsTouched) {
  const std::string key = Keys().publicKeyPem;
  // A single system is shared by every call, so any folder made or lock taken by one refused call
  // would still show in the checks at the end.
  const HomeFileSystem system = files.System();
  EXPECT_EQ(
      InstallLicenceWith(Machine(), SystemLicenceVerifier(), system, nullptr, kChosen, key.c_str(), kProduct, &info),
      MVHWID_ERROR_ARGUMENT);
  // The result is written even when an argument is refused, because info itself is valid.
  EXPECT_EQ(info.result, MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(
      InstallLicenceWith(Machine(), SystemLicenceVerifier(), system, kHome, nullptr, key.c_str(), kProduct, nullptr),
      MVHWID_ERROR_ARGUMENT);
  // A full path is refused as a home name, just like a name that climbs out of the data folder or
  // a network path.
  EXPECT_EQ(InstallLicenceWith(Machine(), SystemLicenceVerifier(), system, "C:\\ProgramData\\x", kChosen, key.c_str(),
                               kProduct, nullptr),
            MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(CheckInstalledWith(Machine(), SystemLicenceVerifier(), system, "..\\x", key.c_str(), kProduct, nullptr),
            MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(CheckInstalledWith(Machine(), SystemLicenceVerifier(), system, kHome, nullptr, kProduct, nullptr),
            MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(CheckInstalledWith(Machine(), SystemLicenceVerifier(), system, kHome, key.c_str(), nullptr, nullptr),
            MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(RemoveLicenceWith(system, nullptr), MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(RemoveLicenceWith(system, "\\\\server\\share"), MVHWID_ERROR_ARGUMENT);
  // Nothing was made and nothing was locked, which shows that each refusal came before any file
  // call.
  EXPECT_TRUE(files.folders.empty());
  EXPECT_EQ(files.locks, 0);
}

// A caller built against the first struct passes its size: nothing past it is written.
TEST_F(Home, AFirstVersionStructGetsNoLatestTime) {
  // The struct is filled with 'x', so any byte the library does not write still reads as 'x'
  // afterwards.
  std::memset(&info, 'x', sizeof info);
  info.size = 1136;
  ASSERT_EQ(Check(), MVHWID_LICENCE_NONE);
  EXPECT_EQ(std::string(info.latest_seen, sizeof info.latest_seen), std::string(sizeof info.latest_seen, 'x'));
  info.size = 1135;
  // One byte below the first version's size is refused.
  EXPECT_EQ(Check(), MVHWID_ERROR_ARGUMENT);
  // result still holds NONE from the previous check, which shows that this refusal wrote nothing
  // into info.
  EXPECT_EQ(info.result, MVHWID_LICENCE_NONE);
}

// ---- A clock set back -----------------------------------------------------------------------------

TEST_F(Home, AClockSetBackIsSeenForALicenceThatEnds) {
  ASSERT_EQ(Install(Licence()), MVHWID_LICENCE_VALID);
  // Installing also writes the present time as a mark, identical in both places.
  EXPECT_EQ(files.files[kHomeMark], "MVHWID-CLOCK-1 2026-03-10T12:00:00Z\n");
  EXPECT_EQ(files.files[kSecondMark], files.files[kHomeMark]);
  // Three days back from the kept time is beyond 48 hours, so the check reports the clock. info
  // still carries the licence's details, but no feature is granted.
  EXPECT_EQ(Check(kThreeDaysBack), MVHWID_LICENCE_CLOCK_SET_BACK);
  EXPECT_STREQ(info.latest_seen, "2026-03-10T12:00:00Z");
  EXPECT_STREQ(info.expires, "2026-06-30");
  EXPECT_EQ(LicenceHasFeature(&info, "flash"), 0);
  // The time kept only moves forward.
  EXPECT_EQ(files.files[kHomeMark], "MVHWID-CLOCK-1 2026-03-10T12:00:00Z\n");
  // The mark still holds kToday, so one second over 48 hours back is set back, exactly 48 hours
  // back holds, and so do an hour back and the present.
  EXPECT_EQ(Check(kJustOver48Back), MVHWID_LICENCE_CLOCK_SET_BACK);
  EXPECT_EQ(Check(kJust48Back), MVHWID_LICENCE_VALID);
  EXPECT_EQ(Check(kHourBack), MVHWID_LICENCE_VALID);
  EXPECT_EQ(Check(kToday), MVHWID_LICENCE_VALID);
  // Installing at a clock set back installs nothing.
  const std::string installed = files.files[kInstalled];
  // Install takes no time of its own, so the clock is set directly.
  gNow = kThreeDaysBack;
  // Even a licence that ends later is not installed while the clock reads set back, and the
  // earlier file stays in place.
  EXPECT_EQ(Install(Licence({{2026, 7, 31, 0, 0, 0}})), MVHWID_LICENCE_CLOCK_SET_BACK);
  EXPECT_EQ(files.files[kInstalled], installed);
}

TEST_F(Home, ALicenceThatNeverEndsIsNotAffected) {
  // A licence with no end date is never refused for the clock. The next lines show its kept time
  // is still reported.
  ASSERT_EQ(Install(Licence(std::nullopt)), MVHWID_LICENCE_VALID);
  EXPECT_EQ(Check(kThreeDaysBack), MVHWID_LICENCE_VALID);
  EXPECT_STREQ(info.latest_seen, "2026-03-10T12:00:00Z");
}

// After the machine, before the dates: another machine's licence says so, an expired one or one issued
// in the future names the clock.
TEST_F(Home, TheClockComesAfterTheMachineAndBeforeTheDates) {
  gNow = {2026, 8, 10, 0, 0, 0};
  // No licence is installed, yet this check keeps its time as a mark. The checks below compare
  // against that time.
  EXPECT_EQ(Check(gNow), MVHWID_LICENCE_NONE);
  // Nine days before the kept time, well over 48 hours, and after kExpires.
  const UtcTime back = {2026, 8, 1, 0, 0, 0};
  files.files[kInstalled] =
      Licence(kExpires, kProduct, "0000000000000000000000000000000000000000000000000000000000000000");
  // A licence for another HWID is reported as another machine even with the clock set back, so the
  // machine is checked first.
  EXPECT_EQ(Check(back), MVHWID_LICENCE_OTHER_MACHINE);
  files.files[kInstalled] = Licence();
  // This licence has already expired by the back time, yet it is reported as a clock set back
  // rather than as expired.
  EXPECT_EQ(Check(back), MVHWID_LICENCE_CLOCK_SET_BACK);
  // Issued after the back time and ending later. The check reports the clock, not a licence issued
  // in the future.
  files.files[kInstalled] = Licence({{2026, 12, 31, 0, 0, 0}}, kProduct, nullptr, {2026, 8, 5, 0, 0, 0});
  EXPECT_EQ(Check(back), MVHWID_LICENCE_CLOCK_SET_BACK);
  // Set right, the expired licence is expired again, and the one issued since holds.
  EXPECT_EQ(Check({2026, 8, 10, 0, 0, 0}), MVHWID_LICENCE_VALID);
  files.files[kInstalled] = Licence();
  EXPECT_EQ(Check({2026, 8, 10, 0, 0, 0}), MVHWID_LICENCE_EXPIRED);
}

TEST_F(Home, EitherMarkAloneIsEnoughAndIsWrittenBackToTheOther) {
  ASSERT_EQ(Install(Licence()), MVHWID_LICENCE_VALID);
  files.files.erase(kHomeMark);
  EXPECT_EQ(Check(kThreeDaysBack), MVHWID_LICENCE_CLOCK_SET_BACK);
  // The check restored the deleted home mark from the second one.
  EXPECT_EQ(files.files[kHomeMark], "MVHWID-CLOCK-1 2026-03-10T12:00:00Z\n");
  files.files.erase(kSecondMark);
  EXPECT_EQ(Check(kThreeDaysBack), MVHWID_LICENCE_CLOCK_SET_BACK);
  EXPECT_EQ(files.files[kSecondMark], "MVHWID-CLOCK-1 2026-03-10T12:00:00Z\n");
  // The later of two differing marks counts.
  files.files[kHomeMark] = "MVHWID-CLOCK-1 2026-03-01T00:00:00Z\n";
  // The home mark now holds an earlier time, but the second mark still holds kToday. The later of
  // the two counts, so three days back is still set back.
  EXPECT_EQ(Check(kThreeDaysBack), MVHWID_LICENCE_CLOCK_SET_BACK);
  // Both deleted, or edited into no mark: the library starts again from the present time.
  files.files.erase(kHomeMark);
  // Without its newline this line is no mark, and the home mark is gone, so nothing is kept.
  files.files[kSecondMark] = "MVHWID-CLOCK-1 2026-03-10T12:00:00";
  // With nothing kept, three days back is taken as the present: the check holds, that time becomes
  // the latest, and it is written back.
  EXPECT_EQ(Check(kThreeDaysBack), MVHWID_LICENCE_VALID);
  EXPECT_STREQ(info.latest_seen, "2026-03-07T12:00:00Z");
  EXPECT_EQ(files.files[kSecondMark], "MVHWID-CLOCK-1 2026-03-07T12:00:00Z\n");
}

// Without the lock the marks are read, never written: two checks could otherwise move one backward.
TEST_F(Home, MarksAreWrittenOnlyUnderTheLock) {
  ASSERT_EQ(Install(Licence()), MVHWID_LICENCE_VALID);
  // Every lock now fails, so the check may read the marks but must not write them.
  files.lockFails = true;
  // A later time still passes, but the next line shows the mark kept its earlier time.
  EXPECT_EQ(Check({2026, 3, 20, 0, 0, 0}), MVHWID_LICENCE_VALID);
  EXPECT_EQ(files.files[kHomeMark], "MVHWID-CLOCK-1 2026-03-10T12:00:00Z\n");
  // Because the mark did not move, three days back from it is still detected as set back.
  EXPECT_EQ(Check(kThreeDaysBack), MVHWID_LICENCE_CLOCK_SET_BACK);
}

}  // namespace
