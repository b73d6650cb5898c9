// A share's folders through the Windows calls: attributes to see what is there, CreateDirectoryW to
// make what is not.
#include "share_folders_win.h"

#include "export_record.h"
#include "terminal_text.h"

namespace {

// The pointer is into the string's own buffer, so it is only good while `path` lives; char16_t and
// wchar_t are both 16-bit UTF-16 units on Windows, so no conversion is needed.
const wchar_t* Wide(const std::u16string& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

// Either code means absence: the last part is missing, or a folder above it is.
bool IsNotThere(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A failure becomes kNothing in both cases, but only an error other than absence carries a reason,
// so a caller can tell "not there, make it" from "cannot be seen" (access denied, for instance).
PathLook Look(const FolderApi& api, const std::u16string& path) {
  const DWORD attributes = api.getFileAttributes(Wide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kOther, {}};
  }
  // Read at once, before any other call can overwrite the thread's last error.
  const DWORD error = GetLastError();
  return {PathKind::kNothing, IsNotThere(error) ? std::string() : WindowsErrorText(error)};
}

std::string Create(const FolderApi& api, const std::u16string& path) {
  // Null security attributes give the new folder the default security; empty means made.
  return api.createDirectory(Wide(path), nullptr) ? std::string() : WindowsErrorText(GetLastError());
}

}  // namespace

// FormatMessageW allocates the buffer and joins the message's own line breaks into one line; the
// trailing blanks and period are trimmed, so "Access is denied. " becomes "Access is denied (error
// 5)".
std::string WindowsErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD units = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A null buffer means no system text exists for the code, so `units` is not trusted and the
  // message stays empty.
  std::u16string message(reinterpret_cast<const char16_t*>(text), text != nullptr ? units : 0);
  LocalFree(text);
  while (!message.empty() && (message.back() == u' ' || message.back() == u'.')) message.pop_back();
  // A code without text still shows its number: "Windows error (error 1234)".
  std::string shown = message.empty() ? "Windows error" : ShownText(EncodeExportUtf8(message).value_or("?"));
  shown += " (error ";
  shown += std::to_string(error);
  shown += ')';
  return shown;
}

// The lambdas capture `api` by value, since the default argument is a temporary that dies when
// this call returns.
FolderCalls WindowsFolderCalls(const FolderApi& api) {
  return {[api](const std::u16string& path) { return Look(api, path); },
          [api](const std::u16string& path) { return Create(api, path); }};
}

std::optional<std::u16string> WindowsLocalRecordFolder(const FolderApi& api) {
  wchar_t windows[MAX_PATH] = {};
  // The call returns the length without the terminator, 0 on failure, or the size needed when the
  // buffer is too small; the check below treats all but 2..MAX_PATH-1 as no folder.
  const UINT units = api.getSystemWindowsDirectory(windows, MAX_PATH);
  // "C:\Windows": the system drive is its first two characters.
  if (units < 2 || units >= MAX_PATH || windows[1] != L':') return std::nullopt;
  // Only the drive is kept: "C:\Windows" gives "C:" plus the fixed ProgramData path.
  return std::u16string(reinterpret_cast<const char16_t*>(windows), 2) + u"\\ProgramData\\Morvane\\HWID";
}

// The real calls, through the default FolderApi.
FolderCalls SystemFolderCalls() { return WindowsFolderCalls(); }

std::optional<std::u16string> LocalRecordFolder() { return WindowsLocalRecordFolder(); }
