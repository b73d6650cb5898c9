// Drives the tool from another process, as a person would: starts it, finds its window, reads what
// it shows, and photographs it.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tool_driver {

using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)>;

struct StartedProgram {
  UniqueHandle process{nullptr, CloseHandle};
  DWORD processId = 0;
  DWORD error = 0;  // why it did not start
};

// Build paths arrive as Unix paths; Wine maps the Unix root to drive Z:.
inline std::wstring ToWindowsPath(std::wstring path) {
  if (path.empty() || path[0] != L'/') return path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + path;
}

inline StartedProgram StartProgram(const std::wstring& path) {
  const std::wstring exe = ToWindowsPath(path);
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  StartedProgram started;
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    started.error = GetLastError();
    return started;
  }
  CloseHandle(info.hThread);
  started.process.reset(info.hProcess);
  started.processId = info.dwProcessId;
  return started;
}

// Without a window manager on the virtual screen nobody would draw the caption: let Wine draw the
// frame itself, as Windows does. The setting lives in the throwaway prefix and names only this exe.
inline void LetWineDrawTheFrame(const wchar_t* exeName) {
  const std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + exeName + L"\\X11 Driver";
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Decorated", REG_SZ, L"N", 2 * sizeof(wchar_t));
}

inline std::wstring ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// WM_GETTEXT crosses processes; GetWindowTextW does not read another process's controls.
inline std::wstring ReadText(HWND window) {
  const auto length = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  std::vector<wchar_t> text(length + 1, L'\0');
  SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

struct WindowSearch {
  DWORD processId;
  const wchar_t* className;  // null: any class
  HWND found;
};

inline BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  if (search->className != nullptr && ClassNameOf(window) != search->className) return TRUE;
  search->found = window;
  return FALSE;
}

// The process's visible top-level window, polled until it appears or the time is up.
inline HWND WaitForVisibleWindow(DWORD processId, const wchar_t* className, std::chrono::milliseconds timeout,
                                 std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    WindowSearch search{processId, className, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    std::this_thread::sleep_for(poll);
  } while (std::chrono::steady_clock::now() < deadline);
  return nullptr;
}

// Asks the window to close and waits for its process; the exit code, or nothing if it lingers.
inline bool CloseAndWait(HWND window, HANDLE process, DWORD& exitCode, UINT message = WM_CLOSE, WPARAM wParam = 0) {
  PostMessageW(window, message, wParam, 0);
  if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(process, &exitCode) != 0;
}

// The window as it stands on the screen, frame included, written as a 24-bit BMP.
inline bool SaveScreenshotBmp(HWND window, const std::wstring& path) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const int stride = (width * 3 + 3) & ~3;
  const auto imageBytes = static_cast<DWORD>(stride * height);

  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = bitmap != nullptr && BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();

  bool written = false;
  if (copied) {
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + imageBytes;
    HANDLE raw = CreateFileW(ToWindowsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw != INVALID_HANDLE_VALUE) {
      const UniqueHandle out(raw, CloseHandle);
      DWORD done = 0;
      written = WriteFile(out.get(), &file, sizeof file, &done, nullptr) &&
                WriteFile(out.get(), &header, sizeof header, &done, nullptr) &&
                WriteFile(out.get(), bits, imageBytes, &done, nullptr);
    }
  }
  SelectObject(memory, previous);
  if (bitmap != nullptr) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

// Starts the tool, reads its HWID field and closes it again.
inline std::wstring HwidShownByTool(const std::wstring& exe) {
  const StartedProgram tool = StartProgram(exe);
  if (tool.process == nullptr) return L"<tool did not start: error " + std::to_wstring(tool.error) + L">";
  const HWND window = WaitForVisibleWindow(tool.processId, L"HWID_Tool", std::chrono::seconds(20));
  const std::wstring shown = window != nullptr ? ReadText(GetDlgItem(window, 1001)) : L"<no window>";
  DWORD exitCode = 0;
  if (window == nullptr || !CloseAndWait(window, tool.process.get(), exitCode)) {
    TerminateProcess(tool.process.get(), 1);
    WaitForSingleObject(tool.process.get(), 10000);
  }
  return shown;
}

// ---- The dialogs the tool owns: save dialog, prompts, message boxes ----------------------------

constexpr int kFileNameField = 0x47C;  // the classic save dialog's file name control

// Polls `found` until it gives a window or the time is up.
inline HWND WaitForWindow(const std::function<HWND()>& found, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (HWND window = found()) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return nullptr;
}

inline bool WaitUntilGone(HWND window, std::chrono::milliseconds timeout) {
  // The window itself stands for "gone": a null answer means "keep waiting".
  return WaitForWindow([window] { return IsWindow(window) ? nullptr : window; }, timeout) != nullptr;
}

struct OwnedSearch {
  HWND owner;
  HWND found;
};

inline BOOL CALLBACK MatchOwnedDialog(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<OwnedSearch*>(parameter);
  if (GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window)) return TRUE;
  if (ClassNameOf(window) != L"#32770") return TRUE;
  search->found = window;
  return FALSE;
}

// A visible dialog-class window owned by `owner`: the save dialog, a prompt or a message box.
inline HWND OwnedDialog(HWND owner) {
  OwnedSearch search{owner, nullptr};
  EnumWindows(MatchOwnedDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline BOOL CALLBACK CollectChild(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

inline std::vector<HWND> Descendants(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The file name control is an edit, or a combo box with its edit inside: the edit either way.
inline HWND FileNameEdit(HWND dialog) {
  HWND field = GetDlgItem(dialog, kFileNameField);
  if (field == nullptr || _wcsicmp(ClassNameOf(field).c_str(), L"Edit") == 0) return field;
  for (HWND child : Descendants(field)) {
    if (_wcsicmp(ClassNameOf(child).c_str(), L"Edit") == 0) return child;
  }
  return nullptr;
}

// A message box's text stands in its one static control that has text; the icon's has none.
inline std::wstring MessageText(HWND box) {
  for (HWND child : Descendants(box)) {
    if (_wcsicmp(ClassNameOf(child).c_str(), L"Static") != 0) continue;
    const std::wstring text = ReadText(child);
    if (!text.empty()) return text;
  }
  return {};
}

// Wine's clipboard manager may hold the clipboard for a moment while it tells X about a change.
inline bool OpenClipboardSoon(HWND owner) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

// The clipboard's text as another program would paste it; "<unreadable>" when it cannot be opened.
inline std::wstring ClipboardText() {
  std::wstring text = L"<unreadable>";
  if (!OpenClipboardSoon(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      text.assign(units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Puts `text` on the clipboard, owned by `owner`, as another program would have left it.
inline bool PutOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboardSoon(owner)) return false;
  EmptyClipboard();
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool placed = false;
  if (block != nullptr) {
    std::memcpy(GlobalLock(block), text.c_str(), bytes);
    GlobalUnlock(block);
    placed = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!placed) GlobalFree(block);
  }
  CloseClipboard();
  return placed;
}

}  // namespace tool_driver
