// The main window: its class, its twelve controls, the HWID it shows, and the Copy and Export commands.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "products.h"

inline constexpr wchar_t kMainWindowClass[] = L"HWID_Tool";
inline constexpr wchar_t kMainWindowTitle[] = L"Morvane J2534 HWID Tool";
// A caption with the system menu and its close box; no sizing border, no minimise or maximise box.
inline constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
inline constexpr int kMainWindowWidth = 400;
inline constexpr int kMainWindowHeight = 335;

inline constexpr int kHwidFieldId = 1001;
inline constexpr int kProductListId = 1002;
inline constexpr int kCustomerNameId = 1003;
inline constexpr int kEmailId = 1004;
inline constexpr int kPhoneId = 1005;
inline constexpr int kCopyButtonId = 2002;
inline constexpr int kExportButtonId = 2003;

// Kept by the main window for its whole life; null until its creation message has run.
struct MainWindowControls {
  HWND productList, customerName, email, phone, hwid;
};
const MainWindowControls& GetMainWindowControls();

struct ControlRow {
  const wchar_t* className;
  const wchar_t* text;
  DWORD style;
  int x, y, width, height;         // pixels in the main window's client area
  int id;                          // 0: a label, created without an ID
  bool guiFont;                    // gets DEFAULT_GUI_FONT; the others keep the system's default font
  HWND MainWindowControls::*kept;  // where the handle is kept; null: not kept
};

inline constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
inline constexpr DWORD kProductListStyle = WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST;
inline constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
inline constexpr DWORD kHwidFieldStyle = kEditStyle | ES_READONLY;
inline constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;

// In order of creation. The product list's height is that of the control dropped down.
inline constexpr std::array<ControlRow, 12> kControls = {{
    {L"STATIC", L"Product", kLabelStyle, 12, 12, 360, 18, 0, false, nullptr},
    {L"COMBOBOX", L"", kProductListStyle, 12, 30, 360, 120, kProductListId, true, &MainWindowControls::productList},
    {L"STATIC", L"Customer name", kLabelStyle, 12, 60, 160, 18, 0, false, nullptr},
    {L"EDIT", L"", kEditStyle, 12, 78, 360, 24, kCustomerNameId, true, &MainWindowControls::customerName},
    {L"STATIC", L"Email", kLabelStyle, 12, 108, 160, 18, 0, false, nullptr},
    {L"EDIT", L"", kEditStyle, 12, 126, 360, 24, kEmailId, true, &MainWindowControls::email},
    {L"STATIC", L"Phone / WhatsApp", kLabelStyle, 12, 156, 160, 18, 0, false, nullptr},
    {L"EDIT", L"", kEditStyle, 12, 174, 360, 24, kPhoneId, true, &MainWindowControls::phone},
    {L"STATIC", L"HWID (sha256, lowercase hex)", kLabelStyle, 12, 204, 360, 18, 0, false, nullptr},
    {L"EDIT", L"", kHwidFieldStyle, 12, 222, 360, 24, kHwidFieldId, true, &MainWindowControls::hwid},
    {L"BUTTON", L"Copy", kButtonStyle, 12, 258, 90, 28, kCopyButtonId, false, nullptr},
    {L"BUTTON", L"Export HWID", kButtonStyle, 112, 258, 130, 28, kExportButtonId, false, nullptr},
}};

// The product list's rows (kProductRows) come from products.h.

// Registers "HWID_Tool"; 0 when Windows refuses.
ATOM RegisterMainWindowClass(HINSTANCE instance);
// Creates the main window, hidden; its controls and the HWID exist when this returns. Null on failure.
HWND CreateMainWindow(HINSTANCE instance);
// The same through a given CreateWindowExW, so that tests see the arguments before Windows adjusts them.
using CreateWindowFunction = decltype(&CreateWindowExW);
HWND CreateMainWindowWith(CreateWindowFunction createWindow, HINSTANCE instance);
// Registers, creates, shows and runs the message loop until the window is destroyed; returns at once
// when the class or the window cannot be made.
void RunMainWindow(HINSTANCE instance);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnCreate(HWND window);

// Export HWID: asks for a path, writes the .mvhwid file of the window's values, shows the outcome.
void ExportHwid(HWND window);

// Each byte taken as signed and extended to one UTF-16 unit: ASCII stays as it is.
std::wstring WidenHwid(std::string_view hwid);

// Clipboard history, remote-desktop clipboard sync, VM tools and password managers open the clipboard
// for a moment after every change: Copy tries again for about 200 ms before it gives up.
inline constexpr int kClipboardOpenRetries = 20;
inline constexpr DWORD kClipboardOpenRetryMs = 10;

// The clipboard and global-memory calls of Copy, and its wait between attempts to open the clipboard;
// tests wrap the real calls to inject failures and count the waits without waiting.
struct ClipboardApi {
  decltype(&OpenClipboard) openClipboard = OpenClipboard;
  decltype(&EmptyClipboard) emptyClipboard = EmptyClipboard;
  decltype(&SetClipboardData) setClipboardData = SetClipboardData;
  decltype(&CloseClipboard) closeClipboard = CloseClipboard;
  decltype(&GlobalAlloc) globalAlloc = GlobalAlloc;
  decltype(&GlobalLock) globalLock = GlobalLock;
  decltype(&GlobalUnlock) globalUnlock = GlobalUnlock;
  decltype(&GlobalFree) globalFree = GlobalFree;
  decltype(&Sleep) sleep = Sleep;
};

// Puts the HWID field's text (at most 254 characters) on the clipboard as CF_UNICODETEXT; does
// nothing when another window still holds the clipboard open once the retries are spent.
void CopyHwidToClipboard(HWND window);
void CopyHwidToClipboardWith(const ClipboardApi& api, HWND window);
