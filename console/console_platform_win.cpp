// mvhwid's streams, version, clock and files on Windows: the export's own calls, and UTF-8 out.
#include <windows.h>

#include "console.h"
#include "console_stream_win.h"
#include "export_platform_win.h"
#include "share_folders_win.h"

namespace {

std::string WriteFileReporting(const std::u16string& path, std::string_view bytes) {
  const std::wstring target(reinterpret_cast<const wchar_t*>(path.data()), path.size());
  SetLastError(ERROR_SUCCESS);
  if (WriteExportFile(target, bytes)) return {};
  const DWORD error = GetLastError();
  // The export refuses these targets before it writes anything, and says so through no error code.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
      return "the file is read-only, hidden or a system file";
    }
  }
  return error == ERROR_SUCCESS ? "the file could not be written" : WindowsErrorText(error);
}

}  // namespace

ConsolePlatform MakeConsolePlatform() {
  ConsolePlatform platform;
  static_cast<MachinePlatform&>(platform) = MakeMachinePlatform();
  platform.writeStdout = [](std::string_view utf8) { WriteUtf8ToStdStream(STD_OUTPUT_HANDLE, utf8); };
  platform.writeStderr = [](std::string_view utf8) { WriteUtf8ToStdStream(STD_ERROR_HANDLE, utf8); };
  platform.writeExportFile = WriteFileReporting;
  platform.readFile = [](const std::u16string& path, std::size_t limit) {
    return ReadFileBounded(NativePath(reinterpret_cast<const wchar_t*>(path.data()), path.size()), limit, true);
  };
  // In UTF-16, whatever the console's code page: a share's path may hold any letter.
  platform.readEnvironment = [](const std::u16string& name) -> std::optional<std::u16string> {
    const auto* wide = reinterpret_cast<const wchar_t*>(name.c_str());
    const DWORD needed = GetEnvironmentVariableW(wide, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::wstring value(needed, L'\0');
    const DWORD got = GetEnvironmentVariableW(wide, value.data(), needed);
    if (got == 0 || got >= needed) return std::nullopt;
    value.resize(got);
    return std::u16string(value.begin(), value.end());
  };
  platform.makeFolders = [](const std::u16string& folder) {
    return MakeFolders(folder, PathStyle::kWindows, WindowsFolderCalls());
  };
  platform.localRecordFolder = [] { return WindowsLocalRecordFolder(); };
  return platform;
}
