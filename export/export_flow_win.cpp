#include <cwchar>
#include <memory>

#include "digits.h"
#include "export_platform_win.h"

namespace {

// Three description and pattern pairs; the literal's own terminator ends the list with a second NUL.
constexpr wchar_t kSaveFilter[] = L"Morvane HWID (*.mvhwid)\0*.mvhwid\0Text (*.txt)\0*.txt\0All files\0*.*\0";
constexpr wchar_t kDefaultExtension[] = L"mvhwid";
constexpr std::size_t kProductRowUnits = 128;
constexpr unsigned kTemporaryAttempts = 64;
// Wine (as root) writes over read-only files, and Windows refuses hidden and system files to
// CREATE_ALWAYS: such targets are refused before anything is written.
constexpr DWORD kRefusedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

std::u16string ToUtf16(const wchar_t* units, std::size_t count) {
  return std::u16string(reinterpret_cast<const char16_t*>(units), count);
}

std::wstring ToWide(const std::u16string& text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsTransientMoveError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

bool MoveOverTarget(const std::wstring& temporary, const std::wstring& target, const FileApi& api) {
  for (int retry = 0;; ++retry) {
    if (api.moveFileEx(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    if (retry == kMoveRetries || !IsTransientMoveError(GetLastError())) return false;
    api.sleep(kMoveRetryMs);
  }
}

}  // namespace

OPENFILENAMEW FillSaveDialog(HWND owner, SavePathBuffer& path) {
  path.fill(L'\0');
  std::wmemcpy(path.data(), kDefaultExportFileName, std::size(kDefaultExportFileName) - 1);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kSaveFilter;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrDefExt = kDefaultExtension;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  return dialog;
}

std::optional<std::u16string> ChooseSavePath(HWND owner, decltype(&GetSaveFileNameW) getSaveFileName) {
  SavePathBuffer path;
  OPENFILENAMEW dialog = FillSaveDialog(owner, path);
  if (!getSaveFileName(&dialog)) return std::nullopt;
  return ToUtf16(path.data(), wcsnlen(path.data(), path.size()));
}

std::optional<std::u16string> ReadSelectedProduct(HWND productList, const ControlApi& api) {
  const LRESULT row = api.sendMessage(productList, CB_GETCURSEL, 0, 0);
  if (row == CB_ERR) return std::nullopt;
  // CB_GETLBTEXT writes the whole row, however long: a row that would not fit the usual buffer gets
  // a buffer of its own size instead of running past its end.
  const LRESULT length = api.sendMessage(productList, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
  const std::size_t units =
      length >= static_cast<LRESULT>(kProductRowUnits) ? static_cast<std::size_t>(length) + 1 : kProductRowUnits;
  std::wstring text(units, L'\0');
  api.sendMessage(productList, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  return ToUtf16(text.data(), wcsnlen(text.data(), text.size()));
}

std::u16string ReadControlText(HWND window, const ControlApi& api) {
  const int length = api.getTextLength(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  api.getText(window, text.data(), length + 1);
  return ToUtf16(text.data(), static_cast<std::size_t>(length));
}

RtlGetVersionFunction FindRtlGetVersion() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
}

WindowsVersion ReadWindowsVersion(const VersionApi& api) {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  // GetVersionExW answers 6.2 to programs whose manifest lists no supported versions; ntdll tells the truth.
  const RtlGetVersionFunction rtlGetVersion = api.findRtlGetVersion();
  if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) {
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!api.getVersionEx(&info)) return {};
  }
  return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

UtcTime ReadUtcTime(decltype(&GetSystemTime) getSystemTime) {
  SYSTEMTIME now = {};
  getSystemTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::wstring TemporaryPathBeside(const std::wstring& target, DWORD processId, unsigned attempt) {
  std::size_t folderEnd = target.size();
  while (folderEnd > 0 && !IsSeparator(target[folderEnd - 1])) --folderEnd;
  if (folderEnd == 0 && target.size() >= 2 && target[1] == L':') folderEnd = 2;  // "C:name"

  // "~mvhwid-<process id in hex>-<attempt>.tmp"
  std::wstring path = target.substr(0, folderEnd) + L"~mvhwid-";
  AppendUnsigned(path, processId, 1, 16);
  path += L'-';
  AppendUnsigned(path, attempt);
  path += L".tmp";
  if (path.size() < MAX_PATH) return path;

  // Too long for the plain form: the long-path form of an absolute path has no such limit.
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

bool WriteExportFile(const std::wstring& target, std::string_view bytes, const FileApi& api) {
  if (bytes.size() > MAXDWORD) return false;
  const DWORD attributes = api.getFileAttributes(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kRefusedAttributes) != 0) return false;

  std::wstring temporary;
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts && raw == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryPathBeside(target, GetCurrentProcessId(), attempt);
    raw = api.createFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a leftover of the same name is worth another name; anything else will not get better.
    if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (raw == INVALID_HANDLE_VALUE) return false;

  bool written = false;
  {
    const auto closeHandle = [&api](HANDLE handle) { api.closeHandle(handle); };
    const std::unique_ptr<void, decltype(closeHandle)> file(raw, closeHandle);
    DWORD count = 0;
    written = api.writeFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) &&
              count == bytes.size() && api.flushFileBuffers(file.get());
  }
  if (written && MoveOverTarget(temporary, target, api)) return true;
  api.deleteFile(temporary.c_str());
  return false;
}

ExportPlatform MakeExportPlatform(HWND owner, const ExportControls& controls,
                                  decltype(&GetSaveFileNameW) getSaveFileName) {
  ExportPlatform platform;
  platform.chooseSavePath = [owner, getSaveFileName]() -> std::optional<std::u16string> {
    if (getSaveFileName == nullptr) return std::nullopt;
    return ChooseSavePath(owner, getSaveFileName);
  };
  platform.readSelectedProduct = [list = controls.productList] { return ReadSelectedProduct(list); };
  platform.readName = [field = controls.customerName] { return ReadControlText(field); };
  platform.readEmail = [field = controls.email] { return ReadControlText(field); };
  platform.readPhone = [field = controls.phone] { return ReadControlText(field); };
  platform.readHwid = [field = controls.hwid] { return ReadControlText(field); };
  platform.readWindowsVersion = [] { return ReadWindowsVersion(); };
  platform.readUtcTime = [] { return ReadUtcTime(); };
  platform.writeFile = [](const std::u16string& path, std::string_view bytes) {
    return WriteExportFile(ToWide(path), bytes);
  };
  return platform;
}

void ShowExportOutcome(HWND owner, ExportOutcome outcome, decltype(&MessageBoxW) messageBox) {
  if (outcome == ExportOutcome::kSaved) {
    messageBox(owner, kExportSavedText, kExportCaption, MB_OK | MB_ICONINFORMATION);
  } else if (outcome == ExportOutcome::kFailed) {
    messageBox(owner, kExportFailedText, kExportCaption, MB_OK | MB_ICONERROR);
  }
}

void ExportFromWindow(HWND owner, const ExportControls& controls, const LoaderApi& loader) {
  const UniqueModule comdlg32 = LoadSystemLibrary(L"comdlg32.dll", loader);
  const auto getSaveFileName = FindFunction<decltype(&GetSaveFileNameW)>(comdlg32.get(), "GetSaveFileNameW", loader);
  const ExportOutcome outcome = getSaveFileName == nullptr
                                    ? ExportOutcome::kFailed
                                    : RunExport(MakeExportPlatform(owner, controls, getSaveFileName));
  ShowExportOutcome(owner, outcome);
}
