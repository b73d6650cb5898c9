// Real files in the throwaway Wine prefix: a new file, a replaced one, refused targets, a file held by
// another process, a full disk and injected faults. Whatever happens, an existing target keeps its old
// content on failure and no temporary file stays behind.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "export_platform_win.h"
#include "test_files_win.h"

using namespace export_test;

namespace {

// Old content that is larger than any record, so a partly written or truncated export would show
// as a changed file.
const std::string kOld = "Format=MVX-HWID-1\r\nProduct=old\r\n" + std::string(4000, 'o');

// Every field is fixed, createdUtc included, so each call returns the same bytes and a second call
// can be compared with the file. It dereferences the encoded result, so the encoding must succeed
// for these values.
std::string Record() {
  HwidExportFields f;
  f.product = u"Orlek VX-Link Pro";
  f.name = u"J\u00fcrgen \U0001F697";
  f.hwid = u"3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a";
  f.windowsMajor = 10;
  f.windowsBuild = 19045;
  f.createdUtc = {2026, 1, 1, 0, 0, 0};
  return *EncodeExportUtf8(BuildExportRecord(f));
}

// Each test gets its own fresh folder from SetUp, and TearDown removes it, so leftovers from one
// case never reach another.
class ExportFiles : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder(L"files");
    target_ = folder_ + L"\\Morvane_J2534_HWID.mvhwid";
  }
  void TearDown() override { RemoveFolder(folder_); }

  // The target as it was, and nothing else in the folder.
  void ExpectUntouched(const std::string& old) {
    EXPECT_EQ(ReadBytes(target_), old);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
  }

  std::wstring folder_;
  std::wstring target_;
};

// ExpectUntouched with the new record checks the bytes and also that the folder holds only the
// target, so no temporary file stayed behind.
TEST_F(ExportFiles, NewFileHoldsExactlyTheRecord) {
  ASSERT_TRUE(WriteExportFile(target_, Record()));
  ExpectUntouched(Record());
  EXPECT_EQ(GetFileAttributesW(target_.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
}

TEST_F(ExportFiles, PathOutsideAsciiIsUsedUnchanged) {
  const std::wstring sub = folder_ + L"\\Kunde M\u00fcller \u65e5\u672c";
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  const std::wstring target = sub + L"\\\u00dcbersicht \U0001F697.txt";
  ASSERT_TRUE(WriteExportFile(target, Record()));
  EXPECT_EQ(ReadBytes(target), Record());
  EXPECT_EQ(ListFolder(sub), std::vector<std::wstring>{L"\u00dcbersicht \U0001F697.txt"});
}

TEST_F(ExportFiles, ExistingFileIsReplacedWhole) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  ASSERT_TRUE(WriteExportFile(target_, Record()));
  ExpectUntouched(Record());
}

// The loop adds components of at most 60 'd' characters until the folder reaches 230 characters.
// For a 50-character folder_ that is 111, then 172, then 233 characters. The file name then fills
// the target to exactly 259 characters, one short of MAX_PATH, so any longer temporary name beside
// it passes the plain limit.
TEST_F(ExportFiles, PathLongerThanThePlainFormOfItsTemporaryFile) {
  std::wstring deep = folder_;
  while (deep.size() < 230) {
    deep += L"\\" + std::wstring(std::min<std::size_t>(60, 240 - deep.size()), L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  const std::wstring target = deep + L"\\" + std::wstring(259 - deep.size() - 1, L'n');
  ASSERT_EQ(target.size(), 259u);
  ASSERT_TRUE(WriteExportFile(target, Record()));
  EXPECT_EQ(ReadBytes(target), Record());
  EXPECT_EQ(ListFolder(deep).size(), 1u);
}

// The export must not create the missing folder, so folder_ stays empty.
TEST_F(ExportFiles, MissingFolderFails) {
  EXPECT_FALSE(WriteExportFile(folder_ + L"\\absent\\x.mvhwid", Record()));
  EXPECT_TRUE(ListFolder(folder_).empty());
}

class RefusedTargets : public ExportFiles, public testing::WithParamInterface<DWORD> {};

// The first ASSERT makes sure the prefix really stored the attribute, so a refusal comes from the
// attribute and not from a plain file. The last check proves the export left the attribute in
// place.
TEST_P(RefusedTargets, FailAndKeepTheirContent) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  ASSERT_TRUE(SetFileAttributesW(target_.c_str(), GetParam()));
  ASSERT_EQ(GetFileAttributesW(target_.c_str()) & GetParam(), GetParam()) << "the prefix keeps the attribute";
  EXPECT_FALSE(WriteExportFile(target_, Record()));
  ExpectUntouched(kOld);
  EXPECT_EQ(GetFileAttributesW(target_.c_str()) & GetParam(), GetParam());
}

// The names are picked from the attribute value, so each case reads as ReadOnly, Hidden or System.
INSTANTIATE_TEST_SUITE_P(Attributes, RefusedTargets,
                         testing::Values(FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM),
                         [](const testing::TestParamInfo<DWORD>& p) {
                           return p.param == FILE_ATTRIBUTE_READONLY ? std::string("ReadOnly")
                                  : p.param == FILE_ATTRIBUTE_HIDDEN ? std::string("Hidden")
                                                                     : std::string("System");
                         });

// Another program (a scanner, an indexer, a sync client) holds the target open without sharing: for a
// moment, so that the export succeeds once it lets go, or for the whole export, so that it fails.
struct Hold {
  // Used both as the test's name suffix and by PrintTo.
  const char* name;
  const wchar_t* holdMs;  // null: until the export has returned
  // Whether the export is expected to succeed under this hold.
  bool saved;
};
// gtest prints the parameter through this, so failures show the case name instead of raw bytes.
void PrintTo(const Hold& h, std::ostream* os) { *os << h.name; }

class HeldTargets : public ExportFiles, public testing::WithParamInterface<Hold> {};

// The events carry this process's id, so runs of the suite side by side do not share them. The
// variables are set only around StartProcess, so the child inherits them and later children do
// not.
TEST_P(HeldTargets, AreReplacedOnlyOnceLetGo) {
  const Hold& hold = GetParam();
  ASSERT_TRUE(WriteBytes(target_, kOld));
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  // Both events are manual-reset and start unsignaled, so a signal stays seen however late the
  // wait begins.
  const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, (L"HwidExportHeld-" + tag).c_str());
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, (L"HwidExportRelease-" + tag).c_str());
  SetEnvironmentVariableW(L"HWID_EXPORT_HOLD", target_.c_str());
  SetEnvironmentVariableW(L"HWID_EXPORT_TAG", tag.c_str());
  SetEnvironmentVariableW(L"HWID_EXPORT_HOLD_MS", hold.holdMs);
  const PROCESS_INFORMATION child = StartProcess(ChildCommandLine(L"HoldFileWithoutSharing"));
  SetEnvironmentVariableW(L"HWID_EXPORT_HOLD", nullptr);
  SetEnvironmentVariableW(L"HWID_EXPORT_TAG", nullptr);
  SetEnvironmentVariableW(L"HWID_EXPORT_HOLD_MS", nullptr);
  ASSERT_NE(child.hProcess, nullptr);

  const HANDLE waits[] = {held, child.hProcess};
  // The wait also watches the child's process, so a child that dies before holding the file ends
  // the wait at once instead of after 60 seconds. Only WAIT_OBJECT_0 means the hold is in place.
  const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 60000);
  EXPECT_EQ(woke, WAIT_OBJECT_0) << "the child holds the file";
  if (woke == WAIT_OBJECT_0) {
    EXPECT_EQ(WriteExportFile(target_, Record()), hold.saved);
  }
  // The release is sent even when the export was skipped, so the Throughout child never sits out
  // its own 60-second wait.
  SetEvent(release);
  WaitForSingleObject(child.hProcess, 60000);
  DWORD code = ~0u;
  GetExitCodeProcess(child.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(child.hProcess);
  CloseHandle(held);
  CloseHandle(release);
  ExpectUntouched(hold.saved ? Record() : kOld);
}

// ForAMoment lets go after 300 ms, inside the export's retry window, so the save succeeds.
// Throughout passes null, which removes the variable, so the child holds the file until the
// release event.
INSTANTIATE_TEST_SUITE_P(Holds, HeldTargets,
                         testing::Values(Hold{"ForAMoment", L"300", true}, Hold{"Throughout", nullptr, false}),
                         [](const testing::TestParamInfo<Hold>& p) { return std::string(p.param.name); });

// Normal runs skip this case. It does its work only when HeldTargets starts it with the path in
// its environment.
TEST(ChildProcess, HoldFileWithoutSharing) {
  const std::wstring path = Environment(L"HWID_EXPORT_HOLD");
  if (path.empty()) GTEST_SKIP() << "runs only as the child of HeldTargets";
  const std::wstring tag = Environment(L"HWID_EXPORT_TAG");
  const std::wstring holdMs = Environment(L"HWID_EXPORT_HOLD_MS");
  // A share mode of 0 makes every other open of the file fail until this handle closes.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"HwidExportHeld-" + tag).c_str());
  const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (L"HwidExportRelease-" + tag).c_str());
  ASSERT_NE(held, nullptr);
  ASSERT_NE(release, nullptr);
  // The held event is signaled only after the file is open, so the parent never writes before the
  // hold exists.
  SetEvent(held);
  // With no duration the child waits for the release event. Otherwise it sleeps that many
  // milliseconds, so "300" becomes 300.
  if (holdMs.empty()) {
    EXPECT_EQ(WaitForSingleObject(release, 60000), WAIT_OBJECT_0);
  } else {
    Sleep(static_cast<DWORD>(std::wcstoul(holdMs.c_str(), nullptr, 10)));
  }
  CloseHandle(file);
  CloseHandle(held);
  CloseHandle(release);
}

// Writes half the bytes and still reports success, so the written count falls short. For a
// 300-byte record it writes 150.
BOOL WINAPI HalfWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  return WriteFile(file, data, size / 2, written, overlapped);
}

// A tmpfs of 16 KiB, already filled by the ctest fixture, reached through Z:. Where none could be
// mounted (not root: the fixture reports a skip), the write is cut short through the seam instead.
TEST_F(ExportFiles, FullDiskFailsAndKeepsTheOldFile) {
  // With a tmpfs, the fixture has already placed old.mvhwid on the full disk. Without one, the old
  // file goes in the usual folder and HalfWrite stands in for the full disk.
  const std::wstring tmpfs = FullDiskFolder();
  const bool mounted = !tmpfs.empty();
  const std::wstring folder = mounted ? tmpfs : folder_;
  const std::wstring target = mounted ? tmpfs + L"\\old.mvhwid" : target_;
  if (!mounted) {
    ASSERT_TRUE(WriteBytes(target, kOld));
  }
  const std::string old = ReadBytes(target);
  const std::vector<std::wstring> before = ListFolder(folder);

  // Only writeFile is replaced, and only when no tmpfs was mounted. Otherwise the real calls hit
  // the real full disk.
  FileApi api;
  if (!mounted) api.writeFile = HalfWrite;
  EXPECT_FALSE(WriteExportFile(target, Record(), api));
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(ListFolder(folder), before);
}

// ---- Faults through the seam, on real files --------------------------------------------------

struct FileFault {
  const char* name;
  bool shortWrite = false;
  bool writeFails = false;
  bool flushFails = false;
  bool createFails = false;
};
// The fault functions have the plain signatures of the Windows calls they replace, so their
// settings and counters live in globals.
FileFault gFault;
void PrintTo(const FileFault& f, std::ostream* os) { *os << f.name; }
// Compared with gClosed, this catches a handle left open on a failure path. It counts only creates
// that returned a handle.
int gCreated = 0;
int gClosed = 0;
// The move fails this many times with this error, then does what MoveFileExW does.
int gMoveFailures = 0;
DWORD gMoveError = ERROR_SUCCESS;
// Counts every move attempt, failed or not. FaultedApi resets it.
int gMoves = 0;
// Sum of the pauses the export asked for.
DWORD gWaitedMs = 0;

// Every temporary file must be opened exclusively and as new, never over an existing file. A
// create fault returns access denied without touching the disk.
HANDLE WINAPI CreateWithFault(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                              DWORD flags, HANDLE templateFile) {
  EXPECT_EQ(share, 0u);
  EXPECT_EQ(creation, static_cast<DWORD>(CREATE_NEW));
  if (gFault.createFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE h = CreateFileW(path, access, share, security, creation, flags, templateFile);
  if (h != INVALID_HANDLE_VALUE) ++gCreated;
  return h;
}
BOOL WINAPI WriteWithFault(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  // The export must reset the written count before each call. A stale count could hide a short
  // write.
  EXPECT_EQ(*written, 0u) << "the count starts at 0";
  if (gFault.writeFails) return FALSE;
  return WriteFile(file, data, gFault.shortWrite ? size / 2 : size, written, overlapped);
}
BOOL WINAPI FlushWithFault(HANDLE file) { return gFault.flushFails ? FALSE : FlushFileBuffers(file); }
BOOL WINAPI CloseCounted(HANDLE h) {
  ++gClosed;
  return CloseHandle(h);
}
// For failures = 2, calls 1 and 2 fail with gMoveError and call 3 really moves, leaving gMoves at
// 3.
BOOL WINAPI MoveWithFault(LPCWSTR from, LPCWSTR to, DWORD flags) {
  EXPECT_EQ(flags, static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  if (++gMoves <= gMoveFailures) {
    SetLastError(gMoveError);
    return FALSE;
  }
  return MoveFileExW(from, to, flags);
}
// Counts the time the export would have waited, without waiting.
void WINAPI WaitCounted(DWORD milliseconds) { gWaitedMs += milliseconds; }

// Resets the counters but not gFault, gMoveFailures or gMoveError, so tests set those before the
// call.
FileApi FaultedApi() {
  gCreated = gClosed = gMoves = 0;
  gWaitedMs = 0;
  FileApi api;
  api.createFile = CreateWithFault;
  api.writeFile = WriteWithFault;
  api.flushFileBuffers = FlushWithFault;
  api.closeHandle = CloseCounted;
  api.moveFileEx = MoveWithFault;
  api.sleep = WaitCounted;
  return api;
}

class FaultedWrites : public ExportFiles, public testing::WithParamInterface<FileFault> {};

// gMoveFailures is 0, so the move itself would work. Each failure must come from the create, write
// or flush before it, and it must leave the old file and no temporary one.
TEST_P(FaultedWrites, FailCleanly) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  gFault = GetParam();
  gMoveFailures = 0;
  EXPECT_FALSE(WriteExportFile(target_, Record(), FaultedApi()));
  EXPECT_EQ(gClosed, gCreated) << "every handle opened is closed";
  ExpectUntouched(kOld);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultedWrites,
                         testing::Values(FileFault{"ShortWrite", true}, FileFault{"WriteFails", false, true},
                                         FileFault{"FlushFails", false, false, true},
                                         FileFault{"CreateFails", false, false, false, true}),
                         [](const testing::TestParamInfo<FileFault>& p) { return std::string(p.param.name); });

// The replace refused `failures` times with `error`: the errors a scanner's open handle causes are
// waited out for about a second, any other ends the export at once.
struct MoveCase {
  const char* name;
  DWORD error;
  int failures;
  bool saved;
  int moves;
  DWORD waitedMs;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class RefusedMoves : public ExportFiles, public testing::WithParamInterface<MoveCase> {};

TEST_P(RefusedMoves, AreRetriedOnlyForAMomentAndOnlyWhenHeld) {
  const MoveCase& c = GetParam();
  ASSERT_TRUE(WriteBytes(target_, kOld));
  gFault = {"none"};
  gMoveFailures = c.failures;
  gMoveError = c.error;
  EXPECT_EQ(WriteExportFile(target_, Record(), FaultedApi()), c.saved);
  EXPECT_EQ(gMoves, c.moves);
  EXPECT_EQ(gWaitedMs, c.waitedMs);
  EXPECT_EQ(gClosed, gCreated) << "every handle opened is closed";
  ExpectUntouched(c.saved ? Record() : kOld);
}

// The numbers fit 50 ms per retry. Two failures mean 3 moves and 100 ms. Endless sharing or access
// errors stop after 21 moves, which is 20 waits adding up to 1000 ms. Disk full and a missing path
// get no retry and no wait.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedMoves,
                         testing::Values(MoveCase{"SharingViolationTwice", ERROR_SHARING_VIOLATION, 2, true, 3, 100},
                                         MoveCase{"AccessDeniedTwice", ERROR_ACCESS_DENIED, 2, true, 3, 100},
                                         MoveCase{"LockViolationTwice", ERROR_LOCK_VIOLATION, 2, true, 3, 100},
                                         MoveCase{"SharingViolationThroughout", ERROR_SHARING_VIOLATION, 1000, false,
                                                  21, 1000},
                                         MoveCase{"AccessDeniedThroughout", ERROR_ACCESS_DENIED, 1000, false, 21, 1000},
                                         MoveCase{"DiskFullOnce", ERROR_DISK_FULL, 1, false, 1, 0},
                                         MoveCase{"PathNotFoundOnce", ERROR_PATH_NOT_FOUND, 1, false, 1, 0}),
                         [](const testing::TestParamInfo<MoveCase>& p) { return std::string(p.param.name); });

// A folder where the file should go is refused before anything is written: no temporary file beside it,
// and no move over it, which Windows refuses as access denied and the export would wait out for a second.
TEST_F(ExportFiles, FolderAtTheTargetFailsAtOnce) {
  ASSERT_TRUE(CreateDirectoryW(target_.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(target_ + L"\\inside.txt", kOld));
  gFault = {"none"};
  gMoveFailures = 0;
  EXPECT_FALSE(WriteExportFile(target_, Record(), FaultedApi()));
  EXPECT_EQ(gCreated, 0) << "a temporary file was written";
  EXPECT_EQ(gMoves, 0);
  EXPECT_EQ(gWaitedMs, 0u);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
  EXPECT_EQ(ListFolder(target_), std::vector<std::wstring>{L"inside.txt"});
  EXPECT_EQ(ReadBytes(target_ + L"\\inside.txt"), kOld);
}

// The leftover takes the first temporary name this process would use, index 0. The export must
// pick another name, leave the leftover's content alone and remove its own, so the folder holds 2
// entries.
TEST_F(ExportFiles, LeftoverTemporaryNameIsPassedOver) {
  const std::wstring leftover = TemporaryPathBeside(target_, GetCurrentProcessId(), 0);
  ASSERT_TRUE(WriteBytes(leftover, "left over"));
  ASSERT_TRUE(WriteExportFile(target_, Record()));
  EXPECT_EQ(ReadBytes(target_), Record());
  EXPECT_EQ(ReadBytes(leftover), "left over");
  EXPECT_EQ(ListFolder(folder_).size(), 2u);
}

// ---- The whole flow on real controls and a real file, the dialog answered by the test ---------

TEST_F(ExportFiles, FlowReadsTheWindowAndWritesTheFile) {
  // The owner window stays hidden, so the controls exist and answer messages without being shown
  // on screen.
  const HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  const auto child = [owner](const wchar_t* windowClass, DWORD style, const wchar_t* text) {
    return CreateWindowExW(0, windowClass, text, WS_CHILD | style, 0, 0, 200, 200, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  };
  ExportControls controls;
  controls.productList = child(L"COMBOBOX", CBS_DROPDOWNLIST, L"");
  controls.customerName = child(L"EDIT", ES_AUTOHSCROLL, L"J\u00fcrgen M\u00fcller");
  controls.email = child(L"EDIT", ES_AUTOHSCROLL, L"");
  controls.phone = child(L"EDIT", ES_AUTOHSCROLL, L" +49 = 30 ");
  controls.hwid = child(L"EDIT", ES_READONLY, L"3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a");
  for (const wchar_t* row : {L"Orlek VX-Link Pro", L"Tavren T-Bridge"}) {
    SendMessageW(controls.productList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  }
  // Row 1 is the second row added, so the record must name Tavren T-Bridge.
  SendMessageW(controls.productList, CB_SETCURSEL, 1, 0);

  ExportPlatform platform = MakeExportPlatform(owner, controls);
  // The save dialog is replaced by a fixed path, so RunExport runs without any user.
  platform.chooseSavePath = [this] { return ToUtf16(target_); };
  EXPECT_EQ(RunExport(platform), ExportOutcome::kSaved);
  DestroyWindow(owner);

  // The Windows line is built with the same formatter from the same version, so it matches on any
  // host.
  const WindowsVersion v = ReadWindowsVersion();
  const std::string windows = *EncodeExportUtf8(FormatWindowsVersion(v.windowsMajor, v.windowsMinor, v.windowsBuild));
  const std::string bytes = ReadBytes(target_);
  const std::string head =
      "Format=MVX-HWID-1\r\nProduct=Tavren T-Bridge\r\nName=J\xC3\xBCrgen M\xC3\xBCller\r\nEmail=\r\n"
      "Phone= +49 = 30 \r\nHWID=3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855a\r\nWindows=" +
      windows + "\r\nCreated=";
  ASSERT_EQ(bytes.substr(0, head.size()), head);
  const std::string created = bytes.substr(head.size());
  // The created time has the form YYYY-MM-DDThh:mm:ssZ plus CRLF, which makes 22 bytes, with T at
  // index 10 and "Z\r\n" from index 19.
  ASSERT_EQ(created.size(), 22u) << created;
  EXPECT_EQ(created.substr(10, 1), "T");
  EXPECT_EQ(created.substr(19), "Z\r\n");
  // This last check confirms that the folder holds only the target.
  ExpectUntouched(bytes);
}

}  // namespace
