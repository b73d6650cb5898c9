// The main window created in this test's own process: what it hands to Windows, the fonts of its
// controls, and Copy's paths with faults injected around the real clipboard calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "expected_layout.h"
#include "main_window.h"
#include "support/process_usage_win.h"

namespace {

// The module handle of the test executable itself, so the class is registered and looked up under
// the same instance that creates the window.
HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Registered once for the whole program; a test of the entry point may have registered it already.
void EnsureClassRegistered() {
  WNDCLASSEXW info = {};
  info.cbSize = sizeof info;
  // GetClassInfoExW succeeds only when the class already exists for this instance, which keeps a
  // second RegisterMainWindowClass call from failing the test.
  if (GetClassInfoExW(Instance(), kMainWindowClass, &info)) return;
  ASSERT_NE(RegisterMainWindowClass(Instance()), 0);
}

// Destroying the window posts the quit message; take it off the queue so later tests start clean.
void DestroyMainWindow(HWND window) {
  DestroyWindow(window);
  // Every queued message is removed, not just WM_QUIT, so nothing posted during one test reaches
  // the next.
  MSG message = {};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}
using UniqueMainWindow = std::unique_ptr<std::remove_pointer_t<HWND>, decltype(&DestroyMainWindow)>;

UniqueMainWindow MakeMainWindow() {
  EnsureClassRegistered();
  // A null window from CreateMainWindow yields an empty pointer, and unique_ptr never calls
  // DestroyMainWindow on null.
  return UniqueMainWindow(CreateMainWindow(Instance()), DestroyMainWindow);
}

std::wstring Lower(std::wstring s) {
  // Class names compare case-insensitively in Windows, so both sides of every class comparison
  // here go through this per-character lowering.
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  // Names longer than 255 characters are cut off, which is far beyond any class name compared
  // here.
  GetClassNameW(window, name, 256);
  return Lower(name);
}

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

std::vector<HWND> ChildrenOf(HWND window) {
  std::vector<HWND> children;
  // GW_CHILD then GW_HWNDNEXT walks only direct children, in Z order; callers compare the result
  // index by index with the expected creation order.
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// ---- Registration and creation ---------------------------------------------------------------

TEST(MainWindowClass, IsRegisteredWithArrowCursorAndWindowColour) {
  EnsureClassRegistered();
  WNDCLASSEXW info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetClassInfoExW(Instance(), expected::kClass, &info));
  EXPECT_EQ(info.style, 0u);
  EXPECT_EQ(info.lpfnWndProc, &MainWindowProc);
  EXPECT_EQ(info.cbClsExtra, 0);
  EXPECT_EQ(info.cbWndExtra, 0);
  EXPECT_EQ(info.hIcon, nullptr);
  EXPECT_EQ(info.hIconSm, nullptr);
  EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  // hbrBackground may carry a system colour index plus one instead of a brush handle; 6 is
  // COLOR_WINDOW (5) plus one.
  EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(6)));
  EXPECT_EQ(info.lpszMenuName, nullptr);
}

// One CreateWindowExW call as seen by its caller; menu is kept as an integer because for a child
// window that argument carries the control id.
struct Creation {
  std::wstring className, text;
  DWORD style, exStyle;
  int x, y, width, height;
  HWND parent;
  INT_PTR menu;
  HINSTANCE instance;
  LPVOID parameter;
};
// Shared by RecordMainWindow and RecordControl, so the main window and its controls land in one
// list in call order.
std::vector<Creation> gCreations;

// The main window's arguments as given, before Windows adds its own style bits and picks a position.
HWND WINAPI RecordMainWindow(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width,
                             int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  // The entry is pushed before the real call, so the main window precedes every control created
  // while CreateWindowExW runs.
  gCreations.push_back({className, text, style, exStyle, x, y, width, height, parent, reinterpret_cast<INT_PTR>(menu),
                        instance, parameter});
  return CreateWindowExW(exStyle, className, text, style, x, y, width, height, parent, menu, instance, parameter);
}

// The controls' arguments: every CreateWindowExW of this thread whose parent is the main window.
LRESULT CALLBACK RecordControl(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    // At HCBT_CREATEWND the window exists but is not yet created; lpcs holds the arguments its
    // creator passed.
    const CREATESTRUCTW& c = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    // The class is read from the new handle, not from lpszClass, which a creator may pass as an
    // atom rather than a string; the main window itself has no parent and is skipped here.
    if (c.hwndParent != nullptr && ClassNameOf(c.hwndParent) == Lower(expected::kClass)) {
      gCreations.push_back({ClassNameOf(reinterpret_cast<HWND>(wParam)), c.lpszName ? c.lpszName : L"",
                            static_cast<DWORD>(c.style), c.dwExStyle, c.x, c.y, c.cx, c.cy, c.hwndParent,
                            reinterpret_cast<INT_PTR>(c.hMenu), c.hInstance, c.lpCreateParams});
    }
  }
  // The first argument of CallNextHookEx is ignored, so no hook handle needs to be kept.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(MainWindowCreation, PassesTheWindowAndTwelveControlsInOrder) {
  EnsureClassRegistered();
  gCreations.clear();
  HHOOK hook = SetWindowsHookExW(WH_CBT, RecordControl, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  // CreateMainWindowWith sends the main window through RecordMainWindow while the CBT hook
  // captures each control.
  const UniqueMainWindow window(CreateMainWindowWith(RecordMainWindow, Instance()), DestroyMainWindow);
  // The hook is removed straight after creation so that windows made by later code are not
  // recorded.
  UnhookWindowsHookEx(hook);
  ASSERT_NE(window, nullptr);
  // One entry for the main window plus one per expected control; any extra or missing child fails
  // here before the index loop below can read out of range.
  ASSERT_EQ(gCreations.size(), 1 + expected::kControls.size());

  const Creation& main = gCreations[0];
  EXPECT_EQ(main.className, expected::kClass);
  EXPECT_EQ(main.text, expected::kTitle);
  EXPECT_EQ(main.style, expected::kStyle);
  EXPECT_EQ(main.exStyle, 0u);
  EXPECT_EQ(main.x, CW_USEDEFAULT);
  EXPECT_EQ(main.y, CW_USEDEFAULT);
  EXPECT_EQ(main.width, expected::kWidth);
  EXPECT_EQ(main.height, expected::kHeight);
  EXPECT_EQ(main.parent, nullptr);
  EXPECT_EQ(main.menu, 0);
  EXPECT_EQ(main.instance, Instance());
  EXPECT_EQ(main.parameter, nullptr);

  for (std::size_t i = 0; i < expected::kControls.size(); ++i) {
    const expected::Control& want = expected::kControls[i];
    const Creation& got = gCreations[i + 1];
    SCOPED_TRACE(testing::Message() << "control " << i + 1);
    EXPECT_EQ(got.parent, window.get());
    EXPECT_EQ(got.className, Lower(want.className));
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.style, want.style) << std::hex << got.style;
    EXPECT_EQ(got.exStyle, 0u);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    // For a child window the menu argument is its control id, compared against the expected id.
    EXPECT_EQ(got.menu, want.id);
    EXPECT_EQ(got.instance, nullptr);
    EXPECT_EQ(got.parameter, nullptr);
  }
  // Creation alone must leave the window hidden, because showing it belongs to RunMainWindow.
  EXPECT_FALSE(IsWindowVisible(window.get())) << "shown only by the entry point";
}

TEST(MainWindowCreation, KeepsTheFiveHandlesAndGivesTheGuiFontToListAndEditsOnly) {
  const UniqueMainWindow window = MakeMainWindow();
  ASSERT_NE(window, nullptr);
  const MainWindowControls& kept = GetMainWindowControls();
  EXPECT_EQ(kept.productList, GetDlgItem(window.get(), 1002));
  EXPECT_EQ(kept.customerName, GetDlgItem(window.get(), 1003));
  EXPECT_EQ(kept.email, GetDlgItem(window.get(), 1004));
  EXPECT_EQ(kept.phone, GetDlgItem(window.get(), 1005));
  EXPECT_EQ(kept.hwid, GetDlgItem(window.get(), 1001));
  // The HWID field holds exactly 64 characters, the same length that makes each copy allocate (64
  // + 1) × 2 = 130 bytes.
  EXPECT_EQ(TextOf(kept.hwid).size(), 64u);

  const std::vector<HWND> children = ChildrenOf(window.get());
  ASSERT_EQ(children.size(), expected::kControls.size());
  // WM_GETFONT returns the font handle as an LRESULT, so the stock font is cast the same way for
  // comparison.
  const auto guiFont = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  for (std::size_t i = 0; i < children.size(); ++i) {
    // WM_GETFONT answers null for a control that keeps the system's default font.
    EXPECT_EQ(SendMessageW(children[i], WM_GETFONT, 0, 0), expected::kControls[i].guiFont ? guiFont : 0)
        << "control " << i + 1;
  }
}

BOOL CALLBACK CountMainWindow(HWND window, LPARAM count) {
  // The LPARAM carries a pointer to the caller's counter.
  if (ClassNameOf(window) == Lower(expected::kClass)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int CountMainWindows() {
  int count = 0;
  // Only windows of this thread are counted, so windows from other processes never affect the
  // before/after comparison.
  EnumThreadWindows(GetCurrentThreadId(), CountMainWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

// The entry point must return at once, without entering its message loop: a quit message posted
// beforehand stays in the queue. Were the loop entered after all, that message ends it instead of
// hanging the test.
void ExpectRunReturnsWithoutLoop() {
  const int before = CountMainWindows();
  // WM_QUIT is posted to this thread's queue before the call, so a message loop entered by mistake
  // would consume it and return.
  PostQuitMessage(0);
  RunMainWindow(Instance());
  EXPECT_EQ(CountMainWindows(), before) << "no window may be created";
  MSG message = {};
  // Finding WM_QUIT still queued proves that no GetMessage loop ran.
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no message loop may run";
}

TEST(RunMainWindow, ReturnsAtOnceWhenTheClassCannotBeRegistered) {
  EnsureClassRegistered();  // a second registration of "HWID_Tool" is refused
  ExpectRunReturnsWithoutLoop();
}

int gMainWindowsRefused = 0;

// Refuses the creation of every main window of this thread; a non-zero answer makes
// CreateWindowExW fail.
LRESULT CALLBACK RefuseMainWindow(int code, WPARAM wParam, LPARAM lParam) {
  // The window already exists at HCBT_CREATEWND, so its class can be read from wParam; controls of
  // other classes pass through.
  if (code == HCBT_CREATEWND && ClassNameOf(reinterpret_cast<HWND>(wParam)) == Lower(expected::kClass)) {
    ++gMainWindowsRefused;
    // A non-zero return from HCBT_CREATEWND destroys the new window, so CreateWindowExW returns
    // null.
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(RunMainWindow, ReturnsAtOnceWhenTheWindowCannotBeCreated) {
  // The class must be registered by the entry point itself, so that only the window fails.
  for (HWND window = FindWindowW(kMainWindowClass, nullptr); window != nullptr;
       window = FindWindowW(kMainWindowClass, nullptr)) {
    // UnregisterClassW fails while any window of the class still exists, so all leftover main
    // windows are destroyed first.
    DestroyMainWindow(window);
  }
  UnregisterClassW(kMainWindowClass, Instance());
  gMainWindowsRefused = 0;
  HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseMainWindow, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  ExpectRunReturnsWithoutLoop();
  UnhookWindowsHookEx(hook);
  // Exactly one refusal shows the entry point tried once to create its window and did not retry.
  EXPECT_EQ(gMainWindowsRefused, 1) << "the entry point tried to create its window";
}

TEST(WidenHwid, ExtendsEachByteAsASignedValue) {
  struct Case {
    std::string narrow;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"0123456789abcdef", L"0123456789abcdef"},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"\x7f\x80\xc3\xa9\xff", {0x007F, 0xFF80, 0xFFC3, 0xFFA9, 0xFFFF}},
  };
  // Each char is sign-extended into a wchar_t: 0x80 as a signed char is -128, which becomes
  // 0xFF80; 0x7F stays 0x007F. Embedded nulls are kept.
  for (const Case& c : cases) EXPECT_EQ(WidenHwid(c.narrow), c.wide) << c.narrow;
}

// ---- Copy, with faults injected --------------------------------------------------------------

enum class Fault { kNone, kOpenRefusedTwice, kOpenRefused, kNoMemory, kLockFails, kClipboardRefusesBlock };

// Read by every fake below to decide which call fails; reset to kNone after the fault tests so
// later code gets the real behaviour.
Fault gFault = Fault::kNone;
// One letter per fake call, in order, so each case can check the whole call sequence as one
// string.
std::string gCalls;
UINT gAllocFlags = 0;
SIZE_T gAllocBytes = 0;
HGLOBAL gAllocated = nullptr;
std::vector<HGLOBAL> gFreed;
std::vector<HGLOBAL> gFreeResults;
int gOpenAttempts = 0;
DWORD gWaitedMs = 0;

BOOL WINAPI Open(HWND owner) {
  // With kOpenRefusedTwice the first two attempts fail and the third reaches the real
  // OpenClipboard.
  gCalls += 'O';
  ++gOpenAttempts;
  if (gFault == Fault::kOpenRefused || (gFault == Fault::kOpenRefusedTwice && gOpenAttempts <= 2)) return FALSE;
  return OpenClipboard(owner);
}
// Counts the time Copy would have waited, without waiting.
void WINAPI Wait(DWORD milliseconds) {
  // The test never sleeps; only the total requested time is compared.
  gCalls += 'W';
  gWaitedMs += milliseconds;
}
BOOL WINAPI Empty() {
  gCalls += 'E';
  return EmptyClipboard();
}
HANDLE WINAPI Set(UINT format, HANDLE block) {
  gCalls += 'S';
  // Returning null imitates a clipboard that refuses the block, so ownership stays with Copy and
  // it must free the block itself.
  return gFault == Fault::kClipboardRefusesBlock ? nullptr : SetClipboardData(format, block);
}
BOOL WINAPI Close() {
  gCalls += 'C';
  return CloseClipboard();
}
HGLOBAL WINAPI Alloc(UINT flags, SIZE_T bytes) {
  gCalls += 'A';
  gAllocFlags = flags;
  gAllocBytes = bytes;
  // Flags and size are recorded so the test can check a moveable block sized for the HWID plus its
  // terminator.
  gAllocated = gFault == Fault::kNoMemory ? nullptr : GlobalAlloc(flags, bytes);
  return gAllocated;
}
LPVOID WINAPI Lock(HGLOBAL block) {
  gCalls += 'L';
  return gFault == Fault::kLockFails ? nullptr : GlobalLock(block);
}
BOOL WINAPI Unlock(HGLOBAL block) {
  gCalls += 'U';
  return GlobalUnlock(block);
}
HGLOBAL WINAPI Free(HGLOBAL block) {
  gCalls += 'F';
  gFreed.push_back(block);
  // GlobalFree returns null on success, so each result is kept and checked later.
  gFreeResults.push_back(GlobalFree(block));
  return gFreeResults.back();
}

// calls uses the fakes' letters: O open, W wait, E empty, A alloc, L lock, U unlock, S set, F
// free, C close.
struct CopyCase {
  const char* name;
  Fault fault;
  std::string calls;
  bool blockFreed;
  const wchar_t* clipboard;  // null: no Unicode text on the clipboard
  DWORD waitedMs;
};

class CopyFaults : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyFaults, CloseTheClipboardAndKeepNoBlock) {
  const CopyCase& c = GetParam();
  const UniqueMainWindow window = MakeMainWindow();
  ASSERT_NE(window, nullptr);
  const std::wstring hwid = TextOf(GetMainWindowControls().hwid);

  // The clipboard is seeded with known text so a failed copy shows whether it was emptied: only
  // "ClipboardHeldElsewhere" never reaches Empty and leaves "before".
  ASSERT_TRUE(OpenClipboard(window.get()));
  EmptyClipboard();
  const wchar_t kBefore[] = L"before";
  HGLOBAL before = GlobalAlloc(GMEM_MOVEABLE, sizeof kBefore);
  std::memcpy(GlobalLock(before), kBefore, sizeof kBefore);
  GlobalUnlock(before);
  SetClipboardData(CF_UNICODETEXT, before);
  CloseClipboard();

  gFault = c.fault;
  gCalls.clear();
  gAllocated = nullptr;
  gFreed.clear();
  gFreeResults.clear();
  gOpenAttempts = 0;
  gWaitedMs = 0;
  // The fakes are passed in ClipboardApi's field order: Open, Empty, Set, Close, Alloc, Lock,
  // Unlock, Free, Wait.
  CopyHwidToClipboardWith(ClipboardApi{Open, Empty, Set, Close, Alloc, Lock, Unlock, Free, Wait}, window.get());

  EXPECT_EQ(gCalls, c.calls);
  EXPECT_EQ(gWaitedMs, c.waitedMs);
  // A null open-clipboard window means Copy closed the clipboard on every path, including the
  // failing ones.
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr) << "the clipboard is left open";
  // A block is freed only on paths where it was allocated but never handed to the clipboard; after
  // a successful Set the clipboard owns it.
  if (c.blockFreed) {
    ASSERT_EQ(gFreed.size(), 1u);
    EXPECT_EQ(gFreed[0], gAllocated);
    EXPECT_EQ(gFreeResults[0], nullptr) << "GlobalFree failed";
  } else {
    EXPECT_TRUE(gFreed.empty());
  }
  if (gCalls.find('A') != std::string::npos) {
    EXPECT_EQ(gAllocFlags, static_cast<UINT>(GMEM_MOVEABLE));
    EXPECT_EQ(gAllocBytes, (hwid.size() + 1) * sizeof(wchar_t));
  }

  // The clipboard is opened again with no owner, only to read what Copy left behind.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (c.clipboard == nullptr) {
    EXPECT_EQ(data, nullptr);
  } else {
    ASSERT_NE(data, nullptr);
    // An empty expected string means the window's own HWID.
    const std::wstring want = *c.clipboard ? c.clipboard : hwid;
    EXPECT_EQ(GlobalSize(data), (want.size() + 1) * sizeof(wchar_t));
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(data)), want.c_str());
    GlobalUnlock(data);
  }
  CloseClipboard();
}

// Held for the whole 200 ms: the first attempt and twenty more, 10 ms apart.
std::string RefusedThroughout() {
  // 21 open attempts joined by 20 waits, for example "OWOWO…O" of 41 letters, with 20 × 10 ms =
  // 200 ms waited.
  std::string calls = "O";
  for (int retry = 0; retry < 20; ++retry) calls += "WO";
  return calls;
}

// Clipboard text "" stands for the window's HWID.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFaults,
    testing::Values(CopyCase{"Copies", Fault::kNone, "OEALUSC", false, L"", 0},
                    CopyCase{"ClipboardHeldForAMoment", Fault::kOpenRefusedTwice, "OWOWOEALUSC", false, L"", 20},
                    CopyCase{"ClipboardHeldElsewhere", Fault::kOpenRefused, RefusedThroughout(), false, L"before", 200},
                    CopyCase{"NoMemory", Fault::kNoMemory, "OEAC", false, nullptr, 0},
                    CopyCase{"LockFails", Fault::kLockFails, "OEALFC", true, nullptr, 0},
                    CopyCase{"ClipboardRefusesBlock", Fault::kClipboardRefusesBlock, "OEALUSFC", true, nullptr, 0}),
    [](const testing::TestParamInfo<CopyCase>& p) { return std::string(p.param.name); });

// Copy after copy, and copy after failed copy, leaves no memory block and no handle behind; 3000
// failed copies that each kept their 130-byte block would outgrow the check's 256 KB of heap noise.
TEST(CopyResources, RepeatedCopiesReleaseEveryBlock) {
  const UniqueMainWindow window = MakeMainWindow();
  ASSERT_NE(window, nullptr);
  // CopyHwidToClipboard is the real path with the real clipboard calls, repeated 300 times.
  test_support::ExpectNoGrowth([&] { CopyHwidToClipboard(window.get()); }, 300);
  for (Fault fault : {Fault::kLockFails, Fault::kClipboardRefusesBlock}) {
    gFault = fault;
    test_support::ExpectNoGrowth(
        [&] {
          // Only the two faults that allocate and then free the block are repeated, since those
          // are the paths where a block could leak.
          CopyHwidToClipboardWith(ClipboardApi{Open, Empty, Set, Close, Alloc, Lock, Unlock, Free, Wait}, window.get());
        },
        3000);
  }
  // Restores the real behaviour for any later use of the fakes.
  gFault = Fault::kNone;
}

}  // namespace
