// Fault drills: every fault the tool is meant to survive, made for real in the throwaway Wine prefix
// where it can be (the registry, files, the clipboard, a full disk) and through the seams where it
// cannot (a missing key, the firmware table, the hashing provider). Each drill checks what the user
// saw and what remained on disk, and adds its row to the table printed at the end of the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/tool_driver_win.h"
#include "drill_table.h"
#include "export/test_files_win.h"
#include "export_platform_win.h"
#include "hwid_derivation.h"
#include "identity_sources.h"
#include "platform_win.h"
#include "support/machine_values_win.h"

using namespace drills;
using namespace export_test;
using namespace std::chrono_literals;

namespace {

// Converts in two passes: the first call, with no buffer, returns the byte count needed, and the
// second fills a string of exactly that size. Lengths are passed explicitly, so no terminator is
// counted and the result has no trailing NUL. Empty input returns early because a zero-length
// conversion reports 0 bytes.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

// ---- Fingerprint: the HWID the window would show --------------------------------------------

// What the rules demand for a fingerprint text: SHA-256 over it, "|" and the salt.
std::string HwidFor(const std::string& fingerprint) { return Sha256Hex(fingerprint + "|QUVRA-T6083-PLMB"); }

// Runs the same collect, compose and derive path as the tool, but through the given sources, so a
// drill can replace exactly one source with a failing seam and keep the other two real.
std::string HwidFrom(const IdentitySources& sources) {
  const IdentityValues v = CollectIdentityValues(sources);
  return DeriveHwid(ComposeFingerprintText(v.machineGuid, v.systemUuid, v.cpuBrand));
}

// Only the first 12 characters go into the table, to keep rows short. An empty HWID, as the
// hashing drills produce, gets its own wording.
std::string DescribeHwid(const std::string& hwid, const std::string& note) {
  if (hwid.empty()) return "empty HWID field";
  return "HWID " + hwid.substr(0, 12) + "... (" + note + ")";
}

// Put into the seam as the key-opening call, it reports the key as not found without touching the
// registry. The query and close calls stay the real registry functions.
LSTATUS WINAPI OpenKeyMissing(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY) { return ERROR_FILE_NOT_FOUND; }
std::string GuidWithKeyMissing() { return ReadMachineGuidWith({OpenKeyMissing, RegQueryValueExW, RegCloseKey}); }

// Fails the way a firmware-table query reports failure: it returns 0 with the reason left in the
// last error.
UINT WINAPI NoFirmwareTable(DWORD, DWORD, PVOID, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}
// A failed fetch yields an empty UUID, which the drill expects to appear as SYSUUID=NA in the
// fingerprint text.
std::string UuidWithoutFirmwareTable() {
  std::vector<std::uint8_t> table;
  if (!FetchSmbiosTableWith(NoFirmwareTable, table)) return {};
  return FindSystemUuid(table);
}

// Only the GUID source fails. The expected HWID is rebuilt by hand from the healthy UUID and CPU,
// with GUID=NA in the composed text. It must also differ from the machine's real HWID, which shows
// that the fault really changed the input.
TEST(FingerprintDrills, RegistryKeyMissing) {
  const IdentityValues healthy = CollectIdentityValues();
  const std::string hwid = HwidFrom({GuidWithKeyMissing, ReadCpuBrandString, ReadSystemUuid});
  AddRow("registry key missing (seam)", DescribeHwid(hwid, "GUID=NA"), "nothing written");
  EXPECT_EQ(hwid, HwidFor("GUID=NA;SYSUUID=" + healthy.systemUuid + ";CPU=" + healthy.cpuBrand));
  EXPECT_NE(hwid, ComputeMachineHwid());
}

// Same shape as the registry drill, with the UUID source as the one that fails and the GUID and
// CPU left healthy.
TEST(FingerprintDrills, FirmwareTableUnavailable) {
  const IdentityValues healthy = CollectIdentityValues();
  const std::string hwid = HwidFrom({ReadMachineGuid, ReadCpuBrandString, UuidWithoutFirmwareTable});
  AddRow("firmware table unavailable (seam)", DescribeHwid(hwid, "SYSUUID=NA"), "nothing written");
  EXPECT_EQ(hwid, HwidFor("GUID=" + healthy.machineGuid + ";SYSUUID=NA;CPU=" + healthy.cpuBrand));
}

// Every failing hashing seam below returns this status.
const NTSTATUS kNotFound = static_cast<NTSTATUS>(0xC0000225L);
NTSTATUS WINAPI OpenProviderFails(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG) { return kNotFound; }
NTSTATUS WINAPI CreateHashFails(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG) {
  return kNotFound;
}
NTSTATUS WINAPI FinishHashFails(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG) { return kNotFound; }

// Each case copies the real function table and replaces exactly one entry, so a failure at each
// stage (open, create, finish) is tested on its own. Every case must yield an empty string, never
// a partial or wrong digest.
TEST(FingerprintDrills, HashingProviderFails) {
  const IdentityValues healthy = CollectIdentityValues();
  const std::string input =
      ComposeFingerprintText(healthy.machineGuid, healthy.systemUuid, healthy.cpuBrand) + "|QUVRA-T6083-PLMB";
  struct Case {
    const char* fault;
    BcryptApi api;
  };
  // The real pointers in `real` point into this loaded module, so it is held for the whole test.
  const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll");
  const BcryptApi real = FindBcryptFunctions(bcrypt.get());
  Case cases[3];
  cases[0] = {"hashing provider cannot open (seam)", real};
  cases[0].api.openAlgorithmProvider = OpenProviderFails;
  cases[1] = {"hash object cannot be made (seam)", real};
  cases[1].api.createHash = CreateHashFails;
  cases[2] = {"hash cannot be finished (seam)", real};
  cases[2].api.finishHash = FinishHashFails;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string hwid = Sha256HexWith(c.api, input);
    AddRow(c.fault, DescribeHwid(hwid, ""), "nothing written");
    EXPECT_EQ(hwid, "");
  }
}

// ---- Fingerprint: the prefix's real registry, read by the real tool --------------------------

struct StoredValue {
  bool present = false;
  DWORD type = REG_NONE;
  DWORD bytes = 0;
  std::wstring text;  // REG_SZ only
};

// Opens the 64-bit registry view, so the value read is the one the drills change with reg.exe. The
// 1024-character zero-filled buffer (2048 bytes) holds the 600-byte drill value. On success,
// `bytes` holds the stored size, and `text` is filled only for REG_SZ values.
StoredValue ReadStoredGuid() {
  StoredValue stored;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return stored;
  }
  std::vector<wchar_t> data(1024, L'\0');
  DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  stored.present = RegQueryValueExW(key, L"MachineGuid", nullptr, &stored.type, reinterpret_cast<BYTE*>(data.data()),
                                    &bytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  // The size is kept even when the value is missing, but callers compare it only when `present` is
  // true.
  stored.bytes = bytes;
  if (stored.present && stored.type == REG_SZ) stored.text = data.data();
  return stored;
}

class RegistryDrills : public testing::Test {
 protected:
  void SetUp() override {
    original_ = ReadStoredGuid();
    // The GUID is captured before any case changes it, so TearDown has a value to write back.
    ASSERT_TRUE(original_.present && original_.type == REG_SZ) << "the prefix has its MachineGuid";
  }
  // Other test programs share the prefix and expect its own GUID back.
  void TearDown() override {
    // Writes the captured GUID back with reg.exe after every test, whatever state the cases left,
    // and then checks it by reading it back.
    EXPECT_EQ(test_support::RunReg(test_support::RegAddMachineGuid(L"REG_SZ", original_.text)), 0u);
    EXPECT_EQ(ReadStoredGuid().text, original_.text);
  }
  StoredValue original_;
};

// Each case makes its fault through reg.exe and first checks that the registry now holds exactly
// that fault, so the test cannot pass on a fault that was never made. Sizes follow from the data:
// 16 hex digits give 8 bytes, a DWORD gives 4, and 299 wide characters plus the terminator give
// 600. The cases run in order, and each /f write overwrites the one before.
TEST_F(RegistryDrills, BadMachineGuidCountsAsAbsent) {
  struct Case {
    const char* fault;
    std::wstring regArguments;
    bool present;
    DWORD type;
    DWORD bytes;
  };
  const Case cases[] = {
      {"MachineGuid value missing (reg delete)",
       L"delete \"HKLM\\SOFTWARE\\Microsoft\\Cryptography\" /v MachineGuid /f", false, REG_NONE, 0},
      {"MachineGuid is REG_BINARY (reg add)", test_support::RegAddMachineGuid(L"REG_BINARY", L"3600660031006300"), true,
       REG_BINARY, 8},
      {"MachineGuid is REG_DWORD (reg add)", test_support::RegAddMachineGuid(L"REG_DWORD", L"42"), true, REG_DWORD, 4},
      {"MachineGuid of 600 bytes (reg add)", test_support::RegAddMachineGuid(L"REG_SZ", std::wstring(299, L'a')), true,
       REG_SZ, 600},
  };
  const IdentityValues healthy = CollectIdentityValues();
  // Every case expects this one HWID: any of these bad forms must count as an absent GUID.
  const std::string expected = HwidFor("GUID=NA;SYSUUID=" + healthy.systemUuid + ";CPU=" + healthy.cpuBrand);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(test_support::RunReg(c.regArguments), 0u);
    const StoredValue stored = ReadStoredGuid();
    ASSERT_EQ(stored.present, c.present) << "the drill made the fault it names";
    if (c.present) {
      ASSERT_EQ(stored.type, c.type);
      ASSERT_EQ(stored.bytes, c.bytes);
    }
    // Runs the real tool executable and reads the HWID from its window. The empty wide literal
    // joined with the macro makes the path a wide string.
    const std::string shown = Utf8(tool_driver::HwidShownByTool(L"" HWID_TOOL_EXE));
    AddRow(c.fault, DescribeHwid(shown, "GUID=NA, in the tool's window"), "nothing written; GUID restored after");
    // The library in this process and the tool's window must agree: no GUID, and the same HWID.
    EXPECT_EQ(ReadMachineGuid(), "");
    EXPECT_EQ(ComputeMachineHwid(), expected);
    EXPECT_EQ(shown, expected);
  }
}

// ---- Clipboard held by another process, through the real tool window -------------------------

TEST(ClipboardDrill, CopyWhileAnotherProcessHoldsTheClipboard) {
  // A hidden window owned by this process, used as the clipboard owner for the drill.
  const HWND driver = CreateWindowExW(0, L"STATIC", L"driver", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const std::wstring kHeld = L"held";
  // The clipboard starts with a known text, so the test can tell whether Copy replaced it.
  ASSERT_TRUE(tool_driver::PutOnClipboard(driver, kHeld));

  const tool_driver::StartedProgram tool = tool_driver::StartProgram(L"" HWID_TOOL_EXE);
  ASSERT_NE(tool.process, nullptr);
  const HWND window = tool_driver::WaitForVisibleWindow(tool.processId, L"HWID_Tool", 20s);
  EXPECT_NE(window, nullptr);
  std::wstring after = L"<no window>";
  if (window != nullptr) {
    // The driver opens the clipboard and keeps it open across the click, so every attempt the tool
    // makes to open it fails.
    EXPECT_TRUE(tool_driver::OpenClipboardSoon(driver));
    // Sent, not posted, so that Copy has run when the call returns; the tool gives up after a bounded wait.
    DWORD_PTR result = 1;
    // The button's id is sent with BN_CLICKED, as a click would send it. SMTO_ABORTIFHUNG and the
    // 5000 ms limit keep a hung tool from stalling the test, and a non-zero return means the
    // message was handled.
    EXPECT_NE(SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(2002, BN_CLICKED), 0, SMTO_ABORTIFHUNG, 5000, &result),
              0);
    // The clipboard is released only after Copy has returned, and only then is it read.
    CloseClipboard();
    after = tool_driver::ClipboardText();
  }
  AddRow("clipboard held by another process", "nothing; clipboard still \"" + Utf8(after) + "\"", "nothing written");
  EXPECT_EQ(after, kHeld);
  DWORD exitCode = 1;
  // If there is no window or the tool does not close cleanly, it is killed. exitCode then stays 1,
  // so the expectation below fails.
  if (window == nullptr || !tool_driver::CloseAndWait(window, tool.process.get(), exitCode)) {
    TerminateProcess(tool.process.get(), 1);
  }
  EXPECT_EQ(exitCode, 0u);
  DestroyWindow(driver);
}

// The clipboard is held only briefly here, so Copy must wait and succeed, leaving the window's
// HWID on the clipboard.
TEST(ClipboardDrill, CopyWhileAnotherProcessHoldsTheClipboardForAMoment) {
  const HWND driver = CreateWindowExW(0, L"STATIC", L"driver", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(tool_driver::PutOnClipboard(driver, L"before"));

  const tool_driver::StartedProgram tool = tool_driver::StartProgram(L"" HWID_TOOL_EXE);
  ASSERT_NE(tool.process, nullptr);
  const HWND window = tool_driver::WaitForVisibleWindow(tool.processId, L"HWID_Tool", 20s);
  EXPECT_NE(window, nullptr);
  std::wstring after = L"<no window>";
  std::wstring hwid;
  if (window != nullptr) {
    // The HWID shown in the window is read first, to compare with the clipboard afterwards.
    hwid = tool_driver::ReadText(GetDlgItem(window, 1001));
    // This manual-reset event keeps the click from being sent before the holder thread has tried
    // to open the clipboard. It is set even when that open fails, so the wait never stalls, and
    // the thread then returns at once.
    const HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Clipboard history or a remote session's sync: another thread opens the clipboard for 50 ms.
    std::thread holder([opened] {
      // Opened with no owner window and closed on the same thread, as the clipboard requires.
      const bool held = tool_driver::OpenClipboardSoon(nullptr);
      SetEvent(opened);
      if (!held) return;
      Sleep(50);
      CloseClipboard();
    });
    EXPECT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
    DWORD_PTR result = 1;
    EXPECT_NE(SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(2002, BN_CLICKED), 0, SMTO_ABORTIFHUNG, 5000, &result),
              0);
    // The thread is joined before the event handle it captured is closed and before the clipboard
    // is read.
    holder.join();
    CloseHandle(opened);
    after = tool_driver::ClipboardText();
  }
  AddRow("clipboard held for 50 ms by another process",
         after == hwid ? "the HWID on the clipboard" : "clipboard \"" + Utf8(after) + "\"", "nothing written");
  EXPECT_EQ(after, hwid);
  DWORD exitCode = 1;
  if (window == nullptr || !tool_driver::CloseAndWait(window, tool.process.get(), exitCode)) {
    TerminateProcess(tool.process.get(), 1);
  }
  EXPECT_EQ(exitCode, 0u);
  DestroyWindow(driver);
}

// ---- Export: the real Windows layer, the dialog's answer and the message box through seams ---

struct MessageShown {
  std::wstring text;
  std::wstring caption;
  UINT type;
};
// A global, because the message-box seam is a plain function pointer with no context.
// RunExportDrill clears it before each export.
std::vector<MessageShown> gMessages;

// Records the message and answers IDOK, as a user pressing OK would, without showing any window.
int WINAPI RecordMessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  gMessages.push_back({text, caption, type});
  return IDOK;
}

// Writes only half the bytes (a size of 5 writes 2) and passes on the real result. The call
// therefore succeeds with a short count, as on a full disk, and the export must notice that fewer
// bytes were written.
BOOL WINAPI HalfWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  return WriteFile(file, data, size / 2, written, overlapped);
}

using SavePathChooser = std::function<std::optional<std::u16string>()>;
using FileWriter = std::function<bool(const std::u16string&, std::string_view)>;

// Runs one export as the Export button would and returns what the user saw.
std::string RunExportDrill(const SavePathChooser& choose, const FileWriter& write = nullptr) {
  // Builds the real Windows platform, then replaces the chooser, fixes the HWID at 64 'a'
  // characters, and replaces the writer only when one is given. Messages come back quoted and
  // comma-separated, for example "A", "B", or the word nothing.
  ExportPlatform platform = MakeExportPlatform(nullptr, {});
  platform.chooseSavePath = choose;
  platform.readHwid = [] { return std::u16string(64, u'a'); };
  if (write) platform.writeFile = write;
  gMessages.clear();
  ShowExportOutcome(nullptr, RunExport(platform), RecordMessageBox);
  if (gMessages.empty()) return "nothing";
  std::string saw;
  for (const MessageShown& m : gMessages) saw += (saw.empty() ? "\"" : ", \"") + Utf8(m.text) + "\"";
  return saw;
}

// The ASSERT stops only this helper, so callers go on to their disk checks even when the message
// count is wrong.
void ExpectOneFailureMessage() {
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].text, L"Could not save HWID export.");
  EXPECT_EQ(gMessages[0].caption, L"Morvane HWID");
  EXPECT_EQ(gMessages[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

// The old content begins with the same header a new record has, so only a full comparison tells
// them apart. The padding makes any truncated or partial overwrite compare unequal.
const std::string kOld = "Format=MVX-HWID-1\r\nProduct=old\r\n" + std::string(4000, 'o');

// The target's state and the folder's names, as found.
std::string DescribeDisk(const std::wstring& folder, const std::wstring& target, const std::string& old) {
  // The order of checks matters. A missing folder comes first, then the "<missing>" result from
  // ReadBytes, then an exact match with the old content, and only then the header prefix test
  // (rfind at 0). The folder listing is added so that stray files left behind show in the row.
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return "folder gone";
  const std::string bytes = ReadBytes(target);
  std::string what = bytes == "<missing>"                           ? "no file"
                     : bytes == old                                 ? "old content kept"
                     : bytes.rfind("Format=MVX-HWID-1\r\n", 0) == 0 ? "a new record"
                                                                    : "other content";
  what += "; folder: ";
  const std::vector<std::wstring> names = ListFolder(folder);
  if (names.empty()) what += "empty";
  for (std::size_t i = 0; i < names.size(); ++i) what += (i > 0 ? ", " : "") + Utf8(names[i]);
  return what;
}

class ExportDrills : public testing::Test {
 protected:
  // Each test gets a fresh folder with a fixed target name, and TearDown removes the folder.
  void SetUp() override {
    folder_ = MakeTestFolder(L"drill");
    target_ = folder_ + L"\\Morvane_J2534_HWID.mvhwid";
  }
  void TearDown() override { RemoveFolder(folder_); }

  // The lambda captures its own UTF-16 copy of the path, so it does not depend on the fixture.
  SavePathChooser Target() const {
    return [target = ToUtf16(target_)] { return std::optional<std::u16string>(target); };
  }
  // Passes only if the old bytes are untouched and no other file, such as a leftover temporary, is
  // in the folder.
  void ExpectOnlyOldTarget() const {
    EXPECT_EQ(ReadBytes(target_), kOld);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
  }

  std::wstring folder_;
  std::wstring target_;
};

// An empty optional stands for a cancelled dialog: nothing may be shown, and nothing may be
// created.
TEST_F(ExportDrills, Cancelled) {
  const std::string saw = RunExportDrill([] { return std::optional<std::u16string>(); });
  AddRow("export cancelled", saw, DescribeDisk(folder_, target_, kOld));
  EXPECT_TRUE(gMessages.empty());
  EXPECT_TRUE(ListFolder(folder_).empty());
}

// The chooser removes the still-empty folder after the dialog answers but before the write, so the
// export must fail without creating the folder again.
TEST_F(ExportDrills, FolderGoneBetweenDialogAndWrite) {
  const std::wstring folder = folder_;
  const std::string saw = RunExportDrill([this, folder] {
    RemoveDirectoryW(folder.c_str());
    return std::optional<std::u16string>(ToUtf16(target_));
  });
  AddRow("folder gone between dialog and write", saw, DescribeDisk(folder_, target_, kOld));
  ExpectOneFailureMessage();
  EXPECT_EQ(GetFileAttributesW(folder_.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing made the folder again";
}

TEST_F(ExportDrills, ReadOnlyTarget) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string saw = RunExportDrill(Target());
  AddRow("read-only target", saw, DescribeDisk(folder_, target_, kOld));
  ExpectOneFailureMessage();
  ExpectOnlyOldTarget();
}

// Share mode 0 makes every other open of the file fail while this handle is alive. It is released
// before the disk is inspected, because ReadBytes must open the file.
TEST_F(ExportDrills, TargetLockedWithoutSharing) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  // Sharing is checked between handles: this process can be the other program.
  tool_driver::UniqueHandle held(CreateFileW(target_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                                 CloseHandle);
  ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
  const std::string saw = RunExportDrill(Target());
  held.reset();
  AddRow("target locked (share 0)", saw, DescribeDisk(folder_, target_, kOld));
  ExpectOneFailureMessage();
  ExpectOnlyOldTarget();
}

// The handle is released after 300 ms, so the export succeeds only if it keeps retrying past that.
// Success must leave a new record and no extra files.
TEST_F(ExportDrills, TargetHeldForAMoment) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  tool_driver::UniqueHandle held(CreateFileW(target_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                                 CloseHandle);
  ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
  // A scanner's look at the file: another thread lets go of it after 300 ms, while the export waits.
  std::thread scanner([&held] {
    Sleep(300);
    held.reset();
  });
  const std::string saw = RunExportDrill(Target());
  scanner.join();
  AddRow("target held for 300 ms (share 0)", saw, DescribeDisk(folder_, target_, kOld));
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].text, L"HWID export saved.");
  EXPECT_EQ(ReadBytes(target_).rfind("Format=MVX-HWID-1\r\n", 0), 0u);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
}

TEST_F(ExportDrills, DiskFull) {
  // A 16 KiB tmpfs filled to the last byte by the ctest fixture; without it, a write cut short.
  const char* unixFolder = std::getenv("HWID_EXPORT_FULL_DISK");
  const std::wstring tmpfs =
      unixFolder != nullptr ? tool_driver::ToWindowsPath(std::wstring(unixFolder, unixFolder + std::strlen(unixFolder)))
                            : std::wstring();
  const bool mounted =
      !tmpfs.empty() && GetFileAttributesW((tmpfs + L"\\old.mvhwid").c_str()) != INVALID_FILE_ATTRIBUTES;
  if (mounted) {
    const std::wstring target = tmpfs + L"\\old.mvhwid";
    // The old content and the listing are taken first, so the check afterwards is an exact
    // before-and-after comparison.
    const std::string old = ReadBytes(target);
    const std::vector<std::wstring> before = ListFolder(tmpfs);
    const std::string saw = RunExportDrill([&target] { return std::optional<std::u16string>(ToUtf16(target)); });
    AddRow("disk full (16 KiB tmpfs, filled)", saw, DescribeDisk(tmpfs, target, old));
    ExpectOneFailureMessage();
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_EQ(ListFolder(tmpfs), before);
  } else {
    ASSERT_TRUE(WriteBytes(target_, kOld));
    // Without the full disk, the writer calls WriteExportFile with HalfWrite as its write call, so
    // the export must detect the short write and keep the old target.
    const std::string saw = RunExportDrill(Target(), [](const std::u16string& path, std::string_view bytes) {
      FileApi api;
      api.writeFile = HalfWrite;
      return WriteExportFile(ToWide(path), bytes, api);
    });
    AddRow("disk full (seam: write cut short)", saw, DescribeDisk(folder_, target_, kOld));
    ExpectOneFailureMessage();
    ExpectOnlyOldTarget();
  }
}

}  // namespace
