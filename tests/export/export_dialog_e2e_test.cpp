// The export as a person meets it: the tool started as its own process under Wine, its fields typed,
// Export HWID pressed, and the tool's own save dialog, replace prompt and message box answered from
// here through messages. Every wait is bounded; a tool left with a dialog open is ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/tool_driver_win.h"
#include "export_platform_win.h"
#include "export_record.h"
#include "test_files_win.h"

using namespace export_test;
using namespace std::chrono_literals;

namespace {

constexpr int kExportButton = 2003;
const std::wstring kName = L"J\u00fcrgen M\u00fcller \U0001F697";
const std::wstring kEmail = L"j.mueller@example.de";
const std::wstring kPhone = L" +49 = 30 1234 ";
const std::string kOld = "Format=MVX-HWID-1\r\nProduct=old\r\n" + std::string(4000, 'o');

// "2026-12-07T12:08:40Z", written here without the tool's formatter.
std::string Iso8601(const SYSTEMTIME& t) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return text;
}

struct Shown {
  std::wstring caption;
  std::wstring text;
};

// ---- One tool process per case ------------------------------------------------------------------

class ExportDialogE2e : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder(L"dialog");
    target_ = folder_ + L"\\Morvane_J2534_HWID.mvhwid";
    tool_ = tool_driver::StartProgram(L"" HWID_TOOL_EXE);
    ASSERT_NE(tool_.process, nullptr) << "could not start " << HWID_TOOL_EXE;
    window_ = tool_driver::WaitForVisibleWindow(tool_.processId, L"HWID_Tool", 20s);
    ASSERT_NE(window_, nullptr) << "no visible HWID_Tool window";
  }

  void TearDown() override {
    if (tool_.process != nullptr && WaitForSingleObject(tool_.process.get(), 0) != WAIT_OBJECT_0) {
      DWORD exitCode = 0;
      // After a failure a dialog may still be open and the window disabled: end the tool outright.
      if (HasFailure() || !tool_driver::CloseAndWait(window_, tool_.process.get(), exitCode)) {
        TerminateProcess(tool_.process.get(), 1);
        WaitForSingleObject(tool_.process.get(), 10000);
      }
    }
    RemoveFolder(folder_);
  }

  LRESULT Send(HWND window, UINT message, WPARAM wParam, const void* lParam) const {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, reinterpret_cast<LPARAM>(lParam), SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
  }

  // Types the contact fields and picks the third product row, as a user would before exporting.
  void FillWindow() {
    Send(GetDlgItem(window_, 1003), WM_SETTEXT, 0, kName.c_str());
    Send(GetDlgItem(window_, 1004), WM_SETTEXT, 0, kEmail.c_str());
    Send(GetDlgItem(window_, 1005), WM_SETTEXT, 0, kPhone.c_str());
    Send(GetDlgItem(window_, 1002), CB_SETCURSEL, 2, nullptr);
  }

  // Presses Export HWID (posted: the dialog is modal) and returns the save dialog, null if none came.
  HWND OpenSaveDialog() {
    PostMessageW(window_, WM_COMMAND, MAKEWPARAM(kExportButton, BN_CLICKED), 0);
    return tool_driver::WaitForWindow([this] { return tool_driver::OwnedDialog(window_); }, 30s);
  }

  bool NamePath(HWND dialog, const std::wstring& path) {
    HWND field = tool_driver::FileNameEdit(dialog);
    if (field == nullptr) return false;
    Send(field, WM_SETTEXT, 0, path.c_str());
    return tool_driver::ReadText(field) == path;
  }

  // Saves to `path` through the dialog, says Yes to the replace prompt when one must come, and
  // returns what the closing message box showed, after closing it.
  Shown ExportTo(const std::wstring& path, bool replacePrompt) {
    GetSystemTime(&before_);
    const HWND dialog = OpenSaveDialog();
    if (dialog == nullptr) {
      ADD_FAILURE() << "no save dialog owned by the main window";
      return {};
    }
    EXPECT_TRUE(NamePath(dialog, path)) << "file name field 0x47C";
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    if (replacePrompt) {
      const HWND prompt = tool_driver::WaitForWindow([dialog] { return tool_driver::OwnedDialog(dialog); }, 20s);
      if (prompt == nullptr) {
        ADD_FAILURE() << "no replace prompt owned by the save dialog";
        return {};
      }
      PostMessageW(prompt, WM_COMMAND, IDYES, 0);
    }
    if (!tool_driver::WaitUntilGone(dialog, 20s)) {
      ADD_FAILURE() << "the save dialog stayed open";
      return {};
    }
    const HWND box = tool_driver::WaitForWindow([this] { return tool_driver::OwnedDialog(window_); }, 20s);
    if (box == nullptr) {
      ADD_FAILURE() << "no message box owned by the main window";
      return {};
    }
    GetSystemTime(&after_);
    const Shown shown{tool_driver::ReadText(box), tool_driver::MessageText(box)};
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(tool_driver::WaitUntilGone(box, 10s)) << "the message box stayed open";
    return shown;
  }

  std::wstring ShownHwid() const { return tool_driver::ReadText(GetDlgItem(window_, 1001)); }

  // The record's bytes up to "Created=", for the values typed and the HWID the tool shows.
  std::string ExpectedHead() const {
    HwidExportFields fields;
    fields.product = u"Tarnix J2534 PassThru";
    fields.name = ToUtf16(kName);
    fields.email = ToUtf16(kEmail);
    fields.phone = ToUtf16(kPhone);
    fields.hwid = ToUtf16(ShownHwid());
    const WindowsVersion version = ReadWindowsVersion();
    fields.windowsMajor = version.windowsMajor;
    fields.windowsMinor = version.windowsMinor;
    fields.windowsBuild = version.windowsBuild;
    const std::string bytes = EncodeExportUtf8(BuildExportRecord(fields)).value_or("");
    return bytes.substr(0, bytes.rfind("Created=") + 8);
  }

  // The whole file is the record: every line as typed, then a creation time of the right shape.
  void ExpectRecordIn(const std::wstring& path) const {
    EXPECT_EQ(ShownHwid().size(), 64u);
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.rfind("Format=MVX-HWID-1\r\nProduct=Tarnix J2534 PassThru\r\nName=J\xC3\xBCrgen M\xC3\xBCller "
                          "\xF0\x9F\x9A\x97\r\n",
                          0),
              0u)
        << bytes;
    const std::string head = ExpectedHead();
    ASSERT_GE(bytes.size(), head.size()) << bytes;
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // The tests run far from UTC: a local time would fall outside the UTC times around the export.
    const std::string created = bytes.substr(head.size());
    EXPECT_LE(Iso8601(before_) + "\r\n", created);
    EXPECT_GE(Iso8601(after_) + "\r\n", created);
    EXPECT_EQ(created.size(), 22u) << created;
  }

  void ExpectFailureShown(const Shown& shown) const {
    EXPECT_EQ(shown.caption, L"Morvane HWID");
    EXPECT_EQ(shown.text, L"Could not save HWID export.");
  }

  void ExpectOnlyTargetWithOldContent() const {
    EXPECT_EQ(ReadBytes(target_), kOld);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
  }

  tool_driver::StartedProgram tool_;
  SYSTEMTIME before_ = {};
  SYSTEMTIME after_ = {};
  HWND window_ = nullptr;
  std::wstring folder_;
  std::wstring target_;
};

// ctest runs this program with TZ=Asia/Tokyo, which Wine takes for the Windows time zone.
TEST(ExportClock, RunsFarFromUtc) {
  TIME_ZONE_INFORMATION zone = {};
  GetTimeZoneInformation(&zone);
  EXPECT_EQ(zone.Bias, -540) << "minutes from local time to UTC";
}

TEST_F(ExportDialogE2e, NewFileHoldsTheRecordOfTheWindow) {
  FillWindow();
  const Shown shown = ExportTo(target_, false);
  EXPECT_EQ(shown.caption, L"Morvane HWID");
  EXPECT_EQ(shown.text, L"HWID export saved.");
  ExpectRecordIn(target_);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
  EXPECT_EQ(tool_driver::ReadText(GetDlgItem(window_, 1003)), kName) << "the fields keep their contents";
  EXPECT_TRUE(IsWindowEnabled(window_));
}

TEST_F(ExportDialogE2e, PathOutsideAsciiIsUsedUnchanged) {
  const std::wstring sub = folder_ + L"\\Kunde M\u00fcller \u65e5\u672c";
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  const std::wstring name = L"\u00dcbersicht \U0001F697.mvhwid";
  FillWindow();
  EXPECT_EQ(ExportTo(sub + L"\\" + name, false).text, L"HWID export saved.");
  ExpectRecordIn(sub + L"\\" + name);
  EXPECT_EQ(ListFolder(sub), std::vector<std::wstring>{name});
}

TEST_F(ExportDialogE2e, ExistingFileIsReplacedWholeAfterThePrompt) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  FillWindow();
  EXPECT_EQ(ExportTo(target_, true).text, L"HWID export saved.");
  ExpectRecordIn(target_);
  EXPECT_EQ(ListFolder(folder_), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
}

TEST_F(ExportDialogE2e, CancelWritesNothingAndShowsNothing) {
  FillWindow();
  const HWND dialog = OpenSaveDialog();
  ASSERT_NE(dialog, nullptr) << "no save dialog owned by the main window";
  EXPECT_TRUE(NamePath(dialog, target_));
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(tool_driver::WaitUntilGone(dialog, 20s)) << "the save dialog stayed open";
  EXPECT_EQ(tool_driver::WaitForWindow([this] { return tool_driver::OwnedDialog(window_); }, 1s), nullptr)
      << "a message box appeared";
  EXPECT_TRUE(ListFolder(folder_).empty());
  EXPECT_TRUE(IsWindowEnabled(window_));
}

TEST_F(ExportDialogE2e, ReadOnlyTargetFailsAndKeepsItsContent) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
  FillWindow();
  ExpectFailureShown(ExportTo(target_, true));
  ExpectOnlyTargetWithOldContent();
  EXPECT_NE(GetFileAttributesW(target_.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(tool_driver::ReadText(GetDlgItem(window_, 1003)), kName) << "the fields keep their contents";
}

TEST_F(ExportDialogE2e, TargetHeldWithoutSharingFailsAndKeepsItsContent) {
  ASSERT_TRUE(WriteBytes(target_, kOld));
  // Sharing is checked between handles, so this process can be the other program.
  const HANDLE held = CreateFileW(target_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  tool_driver::UniqueHandle hold(held, CloseHandle);
  FillWindow();
  ExpectFailureShown(ExportTo(target_, true));
  hold.reset();
  ExpectOnlyTargetWithOldContent();
}

// A tmpfs of 16 KiB, filled to the last byte by the ctest fixture, reached through Z:. The tool runs
// as its own process, out of reach of the file seam: without a tmpfs (not root, where the fixture
// reports a skip) this case skips too.
TEST_F(ExportDialogE2e, FullDiskFailsAndKeepsTheOldFile) {
  const std::wstring folder = FullDiskFolder();
  if (folder.empty()) GTEST_SKIP() << "no tmpfs could be mounted";
  const std::wstring target = folder + L"\\old.mvhwid";
  const std::string old = ReadBytes(target);
  const std::vector<std::wstring> before = ListFolder(folder);
  FillWindow();
  ExpectFailureShown(ExportTo(target, true));
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(ListFolder(folder), before);
}

}  // namespace
