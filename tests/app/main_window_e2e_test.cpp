// The tool as a person meets it: started as its own process under Wine on the virtual screen, its
// window found, read and driven from here through messages, the clipboard and the process's exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "expected_layout.h"
#include "hwid_derivation.h"
#include "support/machine_values_win.h"
#include "tool_driver_win.h"

namespace {

using namespace std::chrono_literals;

// ---- The clipboard, seen from this process ---------------------------------------------------

struct ClipboardText {
  // Whether CF_UNICODETEXT data was on the clipboard at all, so that an empty copy differs from no
  // copy.
  bool present = false;
  std::wstring text;
  // The global block's size from GlobalSize, null included: the Copy test expects 130 for a
  // 64-character HWID, that is 65 wide characters of 2 bytes.
  SIZE_T blockBytes = 0;
};

// Opens the clipboard with no owner window, copies the text up to its first null but never past
// the block's end, and closes it again; a clipboard that cannot be opened gives present false.
ClipboardText ReadClipboard() {
  ClipboardText result;
  if (!tool_driver::OpenClipboardSoon(nullptr)) return result;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    result.present = true;
    result.blockBytes = GlobalSize(data);
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      result.text.assign(text, wcsnlen(text, result.blockBytes / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

using UniqueEvent = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)>;

// A window of this process to own what it puts on the clipboard.
HWND DriverWindow() {
  // Created on the first call and kept for the whole run; with no WS_VISIBLE style it never shows.
  static HWND window = CreateWindowExW(0, L"STATIC", L"driver", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  return window;
}

// An ASSERT in a void helper returns from the helper only, but its failure still fails the running
// test.
void PutOnClipboard(const std::wstring& text) { ASSERT_TRUE(tool_driver::PutOnClipboard(DriverWindow(), text)); }

// ---- One tool process per test ---------------------------------------------------------------

std::wstring Lower(std::wstring s) {
  // Lets class names be compared without regard to case, since the reported name may be cased
  // differently from the table's.
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Turns a control's screen rectangle into its parent's client coordinates; a count of 2 makes
// MapWindowPoints treat the RECT as its two corner points.
RECT ClientRectOf(HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

class MainWindowE2e : public testing::Test {
 protected:
  // Each test gets a fresh tool process; L"" in front of the build's path macro makes it a wide
  // literal, and the window must be visible within 20 seconds.
  void SetUp() override {
    tool_driver::LetWineDrawTheFrame(L"MorvaneHwidTool.exe");
    tool = tool_driver::StartProgram(L"" HWID_TOOL_EXE);
    ASSERT_NE(tool.process, nullptr) << "could not start " << HWID_TOOL_EXE;
    window = tool_driver::WaitForVisibleWindow(tool.processId, expected::kClass, 20s);
    ASSERT_NE(window, nullptr) << "no visible HWID_Tool window";
  }

  // Skips a process that never started or has already ended, as after the closing tests; otherwise
  // it asks the window to close and kills the process if that fails.
  void TearDown() override {
    if (tool.process == nullptr || WaitForSingleObject(tool.process.get(), 0) == WAIT_OBJECT_0) return;
    DWORD exitCode = 0;
    if (!tool_driver::CloseAndWait(window, tool.process.get(), exitCode)) TerminateProcess(tool.process.get(), 1);
  }

  HWND Control(int id) const { return GetDlgItem(window, id); }

  // SendMessageW waits until the tool has handled the command, so its effects, such as the
  // clipboard's content, can be checked right after it returns.
  LRESULT Command(WPARAM wParam, LPARAM lParam = 0) const { return SendMessageW(window, WM_COMMAND, wParam, lParam); }

  tool_driver::StartedProgram tool;
  HWND window = nullptr;
};

TEST_F(MainWindowE2e, IsAFixedSizeWindowWithCaptionAndCloseBoxOnly) {
  EXPECT_EQ(tool_driver::ClassNameOf(window), expected::kClass);
  EXPECT_EQ(tool_driver::ReadText(window), expected::kTitle);
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  // Windows adds WS_CLIPSIBLINGS to every top-level window; WS_VISIBLE comes from ShowWindow.
  EXPECT_EQ(style & ~static_cast<DWORD>(WS_VISIBLE | WS_CLIPSIBLINGS), expected::kStyle) << std::hex << style;
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  RECT rect = {};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, expected::kWidth);
  EXPECT_EQ(rect.bottom - rect.top, expected::kHeight);
  // Neither a parent nor an owner: a top-level window of its own.
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
}

TEST_F(MainWindowE2e, ShowsTwelveControlsInCreationOrder) {
  std::vector<HWND> children;
  // GW_CHILD and then GW_HWNDNEXT walk the children in sibling z-order, which the test takes as
  // the order kControls lists them in.
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  ASSERT_EQ(children.size(), expected::kControls.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const expected::Control& want = expected::kControls[i];
    HWND child = children[i];
    SCOPED_TRACE(testing::Message() << "control " << i + 1);
    EXPECT_EQ(Lower(tool_driver::ClassNameOf(child)), Lower(want.className));
    EXPECT_EQ(GetDlgCtrlID(child), want.id);
    // The edit control takes WS_BORDER off its window style and draws the border itself.
    const DWORD shownStyle =
        Lower(want.className) == L"edit" ? want.style & ~static_cast<DWORD>(WS_BORDER) : want.style;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)), shownStyle)
        << std::hex << GetWindowLongW(child, GWL_STYLE);
    const RECT rect = ClientRectOf(child);
    EXPECT_EQ(rect.left, want.x);
    EXPECT_EQ(rect.top, want.y);
    EXPECT_EQ(rect.right - rect.left, want.width);
    // 1002 is the product combo box, whose listed height of 120 holds only for its dropped-down
    // list, so it is checked there.
    if (want.id == 1002) {
      // A drop-down list stands as high as its selection field; dropped down it stays within its
      // 120 pixels (Windows trims it to whole rows) and has room for all three rows.
      RECT dropped = {};
      SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
      MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&dropped), 2);
      const auto row = static_cast<int>(SendMessageW(child, CB_GETITEMHEIGHT, 0, 0));
      EXPECT_EQ(dropped.top, want.y);
      EXPECT_LE(dropped.bottom - dropped.top, want.height);
      // For instance, a selection field 24 high with rows 16 high needs a list at least 24 + 3 ×
      // 16 = 72 pixels high.
      EXPECT_GE(dropped.bottom - dropped.top, (rect.bottom - rect.top) + 3 * row);
    } else {
      EXPECT_EQ(rect.bottom - rect.top, want.height);
    }
    // The combo box and the HWID field show the selection and the derived HWID rather than their
    // creation text; their own tests check those.
    if (want.id != 1002 && want.id != 1001) {
      EXPECT_EQ(tool_driver::ReadText(child), want.text);
    }
  }
}

TEST_F(MainWindowE2e, ListsTheThreeProductsWithTheFirstSelected) {
  HWND list = Control(1002);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
  for (int row = 0; row < 3; ++row) {
    // The combo box's row text is marshalled across processes like WM_GETTEXT.
    wchar_t text[128] = {};
    // Checking the length first keeps CB_GETLBTEXT from writing past the 128-character buffer.
    ASSERT_LT(SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0), 128);
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, expected::kProducts[static_cast<std::size_t>(row)]) << "row " << row;
  }
  // Row 0 must be selected, and the combo box's own text must show that row.
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(tool_driver::ReadText(list), expected::kProducts[0]);
}

TEST_F(MainWindowE2e, HwidFieldHoldsTheMachinesHwid) {
  const std::wstring shown = tool_driver::ReadText(Control(1001));
  // 64 characters, the length of a SHA-256 digest written in hex.
  EXPECT_EQ(shown.size(), 64u);
  // Compared with the value test_support works out on the same machine, not with anything the tool
  // reports.
  const std::string expected = test_support::IndependentMachineHwid();
  EXPECT_EQ(shown, std::wstring(expected.begin(), expected.end()));
}

TEST_F(MainWindowE2e, TypingChangesTheContactFieldsButNotTheHwid) {
  const std::wstring hwid = tool_driver::ReadText(Control(1001));
  for (const int id : {1003, 1004, 1005}) {
    // WM_CHAR with a repeat count of 1 types one character, as a key press would.
    SendMessageW(Control(id), WM_CHAR, L'x', 1);
    EXPECT_EQ(tool_driver::ReadText(Control(id)), L"x") << "field " << id;
  }
  HWND field = Control(1001);
  // Selects the whole HWID, so that each edit below would replace or remove it if the field took
  // edits.
  SendMessageW(field, EM_SETSEL, 0, -1);
  // Typing, backspace, Delete, cut and paste are each tried in turn; the field must come through
  // all of them unchanged.
  for (const wchar_t typed : {L'x', L'\b', L'7'}) SendMessageW(field, WM_CHAR, typed, 1);
  SendMessageW(field, WM_KEYDOWN, VK_DELETE, 1);
  SendMessageW(field, WM_CUT, 0, 0);
  SendMessageW(field, WM_PASTE, 0, 0);
  EXPECT_EQ(tool_driver::ReadText(field), hwid);
}

TEST_F(MainWindowE2e, CopyPutsTheFieldTextOnTheClipboard) {
  struct Case {
    const char* name;
    std::wstring fieldText;  // empty name: keep the HWID the tool derived
    std::wstring copied;
    SIZE_T blockBytes;
  };
  const std::wstring longText(300, L'a');
  const std::wstring hwid = tool_driver::ReadText(Control(1001));
  // Block sizes count the null: 64 + 1 characters make 130 bytes, an empty text 2, and 254 + 1
  // make 510.
  const Case cases[] = {
      {"hwid", hwid, hwid, 130},
      {"empty", L"", L"", 2},
      {"only the first 254 characters", longText, longText.substr(0, 254), 510},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // WM_SETTEXT puts the text into the field directly, without going through the keyboard.
    SendMessageW(Control(1001), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.fieldText.c_str()));
    // Known text goes on the clipboard first, so a Copy that puts nothing there leaves "before"
    // and the check fails.
    PutOnClipboard(L"before");
    EXPECT_EQ(Command(2002), 0);
    const ClipboardText clipboard = ReadClipboard();
    ASSERT_TRUE(clipboard.present);
    EXPECT_EQ(clipboard.text, c.copied);
    EXPECT_EQ(clipboard.blockBytes, c.blockBytes);
  }
}

// Another program opens the clipboard for a moment (clipboard history, remote-desktop sync) or keeps
// it open: a thread of this process holds it for `holdMs` while the tool's Copy is pressed.
TEST_F(MainWindowE2e, CopyWhileTheClipboardIsHeldWaitsForAMomentOnly) {
  struct Case {
    DWORD holdMs;
    bool copies;
  };
  // A 50 ms hold is short enough for Copy's wait to outlast it; a 2000 ms hold is not, so the
  // clipboard must still hold "held" afterwards.
  const Case cases[] = {{50, true}, {2000, false}};
  const std::wstring hwid = tool_driver::ReadText(Control(1001));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "held for " << c.holdMs << " ms");
    PutOnClipboard(L"held");
    // A manual-reset event that starts unsignalled; the main thread waits on it until the holder
    // has tried to open the clipboard.
    const UniqueEvent opened(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
    std::atomic<bool> held = false;
    std::atomic<bool> released = false;
    std::thread holder([&] {
      // The clipboard belongs to the thread that opened it; only that thread can close it.
      held = tool_driver::OpenClipboardSoon(nullptr);
      // Signalled whether opening worked or not, so the main thread never sits out the whole
      // timeout after a failed open.
      SetEvent(opened.get());
      if (!held) return;
      Sleep(c.holdMs);
      // Set before the clipboard is closed, so a Copy that returns while this is still false
      // returned during the hold.
      released = true;
      CloseClipboard();
    });
    ASSERT_EQ(WaitForSingleObject(opened.get(), 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(held);
    EXPECT_EQ(Command(2002), 0);
    // Read as soon as Copy returns and before the join, which waits out the rest of the hold.
    const bool returnedWhileHeld = !released;
    holder.join();
    EXPECT_EQ(ReadClipboard().text, c.copies ? hwid : L"held");
    // Not copying is right only if Copy gave up during the hold, not after the holder had let go.
    if (!c.copies) {
      EXPECT_TRUE(returnedWhileHeld) << "Copy gives up instead of waiting for the holder";
    }
  }
}

TEST_F(MainWindowE2e, OnlyTheLowWordOfACommandChoosesCopy) {
  struct Case {
    WPARAM wParam;
    bool copies;
  };
  // Id 2002 must copy whatever the high word holds, even with the top bit of WPARAM set;
  // notifications from other controls and id 2001 must not.
  const Case cases[] = {
      {MAKEWPARAM(2002, BN_CLICKED), true},     {MAKEWPARAM(2002, BN_DOUBLECLICKED), true},
      {MAKEWPARAM(2002, 0xFFFF), true},         {(WPARAM{1} << (8 * sizeof(WPARAM) - 1)) | 2002, true},
      {MAKEWPARAM(1002, CBN_SELCHANGE), false}, {MAKEWPARAM(1001, EN_SETFOCUS), false},
      {MAKEWPARAM(1003, EN_CHANGE), false},     {MAKEWPARAM(1005, EN_UPDATE), false},
      {MAKEWPARAM(2001, BN_CLICKED), false},
  };
  const std::wstring hwid = tool_driver::ReadText(Control(1001));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wParam 0x" << std::hex << c.wParam);
    PutOnClipboard(L"untouched");
    const int id = LOWORD(c.wParam);
    // The sending control's handle goes in lParam, as a real notification carries it; ids with no
    // control in the window get null.
    HWND from = (id >= 1001 && id <= 1005) ? Control(id) : nullptr;
    EXPECT_EQ(Command(c.wParam, reinterpret_cast<LPARAM>(from)), 0);
    EXPECT_EQ(ReadClipboard().text, c.copies ? hwid : L"untouched");
  }
  // None of these commands may change the product selection.
  EXPECT_EQ(SendMessageW(Control(1002), CB_GETCURSEL, 0, 0), 0);
}

TEST_F(MainWindowE2e, ClosingEndsTheProcessWithExitCodeZero) {
  DWORD exitCode = 1;
  // Starting exitCode at 1 makes the check fail unless CloseAndWait reports a real exit code of 0.
  ASSERT_TRUE(tool_driver::CloseAndWait(window, tool.process.get(), exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(MainWindowE2e, ClosingThroughTheSystemMenuEndsWithExitCodeZero) {
  DWORD exitCode = 1;
  // WM_SYSCOMMAND with SC_CLOSE is the message the system menu's Close sends.
  ASSERT_TRUE(tool_driver::CloseAndWait(window, tool.process.get(), exitCode, WM_SYSCOMMAND, SC_CLOSE));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(MainWindowE2e, ScreenshotForTheRecord) {
  // An earlier run's picture must not stand in for this one's.
  DeleteFileW(tool_driver::ToWindowsPath(L"" HWID_SCREENSHOT_BMP).c_str());
  SetForegroundWindow(window);
  // A foreground window and a full redraw of its frame and children come before the capture; the
  // half-second pause gives the drawing time to finish.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(500);
  EXPECT_TRUE(tool_driver::SaveScreenshotBmp(window, L"" HWID_SCREENSHOT_BMP));
}

// ---- The exe itself --------------------------------------------------------------------------

struct ResourceEntry {
  std::wstring type, name;
  WORD language;
};

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR list) {
  // An integer id becomes its number as text, so RT_MANIFEST shows as "24".
  const auto id = [](LPCWSTR n) { return IS_INTRESOURCE(n) ? std::to_wstring(LOWORD(n)) : std::wstring(n); };
  reinterpret_cast<std::vector<ResourceEntry>*>(list)->push_back({id(type), id(name), language});
  return TRUE;
}
BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR list) {
  EnumResourceLanguagesW(module, type, name, AddLanguage, list);
  return TRUE;
}
// Three nested enumerations, over each type, each name of that type and each language of that
// name, collect every entry into the vector passed as the LONG_PTR.
BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR list) {
  EnumResourceNamesW(module, type, AddName, list);
  return TRUE;
}

TEST(ToolExe, CarriesOnlyItsManifestAskingForNoElevation) {
  // Loaded as data and as an image resource only, so none of the exe's code is run.
  HMODULE exe = LoadLibraryExW(tool_driver::ToWindowsPath(L"" HWID_TOOL_EXE).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  std::vector<ResourceEntry> resources;
  EnumResourceTypesW(exe, AddType, reinterpret_cast<LONG_PTR>(&resources));
  // Exactly one resource: type 24 (RT_MANIFEST), id 1, language 1033 (US English).
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].type, L"24");
  EXPECT_EQ(resources[0].name, L"1");
  EXPECT_EQ(resources[0].language, 1033);

  HRSRC found = FindResourceExW(exe, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), 1033);
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(exe, found)));
  // The bytes are copied into a string before FreeLibrary unmaps them.
  std::string manifest(bytes, SizeofResource(exe, found));
  FreeLibrary(exe);
  std::string collapsed;  // whitespace between elements does not matter
  // Each line break and the spaces that follow it are dropped, so "?>\n  <assembly" becomes
  // "?><assembly"; everything else must match byte for byte.
  for (std::size_t i = 0; i < manifest.size(); ++i) {
    if (manifest[i] == '\n' || manifest[i] == '\r') {
      while (i + 1 < manifest.size() && manifest[i + 1] == ' ') ++i;
      continue;
    }
    collapsed += manifest[i];
  }
  // asInvoker with uiAccess false: the tool runs with its caller's rights and asks for no
  // elevation.
  EXPECT_EQ(collapsed,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
            "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">"
            "<security><requestedPrivileges>"
            "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
            "</requestedPrivileges></security></trustInfo></assembly>");
}

}  // namespace
