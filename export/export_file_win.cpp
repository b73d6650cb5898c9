// The export's file and clock calls, apart from its dialog: the console program links these without
// pulling the window's user32 calls into its imports.
#include <memory>

#include "digits.h"
#include "export_platform_win.h"

namespace {

constexpr unsigned kTemporaryAttempts = 64;
// Wine (as root) writes over read-only files, and Windows refuses hidden and system files to
// CREATE_ALWAYS: such targets are refused before anything is written.
constexpr DWORD kRefusedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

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

RtlGetVersionFunction FindRtlGetVersion() {
  return FindFunction<RtlGetVersionFunction>(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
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
