// mvhwid's streams, version, clock and files on Windows: the export's own calls, and UTF-8 out.
#include <windows.h>

#include "console.h"
#include "console_stream_win.h"
#include "export_platform_win.h"

namespace {

// Windows' own text for an error, on one line, with its number.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD units = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message(reinterpret_cast<const char16_t*>(text), text != nullptr ? units : 0);
  LocalFree(text);
  while (!message.empty() && (message.back() == u' ' || message.back() == u'.')) message.pop_back();
  std::string shown = message.empty() ? "Windows error" : ShownText(message);
  shown += " (error ";
  shown += std::to_string(error);
  shown += ')';
  return shown;
}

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
  return error == ERROR_SUCCESS ? "the file could not be written" : ErrorText(error);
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
  return platform;
}
