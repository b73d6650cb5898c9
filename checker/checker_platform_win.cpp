// The checker's files and streams on Windows: FindFirstFileW and ReadFile, since the program is built
// without exceptions and std::filesystem would bring its throwing half into the exe.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "checker_platform.h"
#include "console_stream_win.h"

namespace {

using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)>;
using UniqueFind = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&FindClose)>;

// The usual codes get the same wording as on POSIX; any other code is shown by its number.
std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "no such file or folder";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "in use by another program";
    default:
      return "Windows error " + std::to_string(error);
  }
}

// The extension starts at the last dot and is compared ordinally, ignoring case. "a.TXT" matches,
// a name with no dot never does, and "x.txt.old" is skipped.
bool HasCheckedExtension(std::wstring_view name) {
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos) return false;
  const std::wstring_view extension = name.substr(dot);
  return CompareStringOrdinal(extension.data(), static_cast<int>(extension.size()), L".mvhwid", -1, TRUE) ==
             CSTR_EQUAL ||
         CompareStringOrdinal(extension.data(), static_cast<int>(extension.size()), L".txt", -1, TRUE) == CSTR_EQUAL;
}

// A separator is added only when the folder lacks one, so "C:\" plus "x" gives "C:\x" and not
// "C:\\x". An empty folder gives the name alone.
NativePath Joined(const NativePath& folder, const wchar_t* name) {
  NativePath path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + name;
}

void Walk(const NativePath& folder, std::vector<FoundFile>& files) {
  WIN32_FIND_DATAW data = {};
  // FindExInfoBasic leaves out the short 8.3 names.
  const HANDLE found =
      FindFirstFileExW(Joined(folder, L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) {
    files.push_back({folder, ShownPath(folder), "cannot list the folder: " + Reason(GetLastError())});
    return;
  }
  const UniqueFind closer(found, &FindClose);
  std::vector<std::pair<NativePath, bool>> entries;  // name, is a folder
  do {
    const std::wstring_view name = data.cFileName;
    // Inside do/while, continue jumps to the while condition, so FindNextFileW still moves on to
    // the next entry.
    if (name == L"." || name == L"..") continue;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A junction or a folder link can lead back up the tree.
    if (isFolder && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    // Only folders and files with a checked extension are kept, so sorting and recursion see
    // nothing else.
    if (isFolder || HasCheckedExtension(name)) entries.emplace_back(Joined(folder, data.cFileName), isFolder);
  } while (FindNextFileW(found, &data));
  // Pairs sort by full path and then by the folder flag. Paths compare by UTF-16 code unit, so "B"
  // comes before "a".
  std::sort(entries.begin(), entries.end());
  for (const auto& [path, isFolder] : entries) {
    if (isFolder) {
      Walk(path, files);
    } else {
      files.push_back({path, ShownPath(path), {}});
    }
  }
}

}  // namespace

void CollectFiles(const NativePath& argument, std::vector<FoundFile>& files) {
  // An argument that is a file is taken whatever its extension.
  const DWORD attributes = GetFileAttributesW(argument.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    files.push_back({argument, ShownPath(argument), Reason(GetLastError())});
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Walk(argument, files);
  } else {
    files.push_back({argument, ShownPath(argument), {}});
  }
}

FileRead ReadFileBounded(const NativePath& path, std::size_t limit) {
  FileRead read;
  // FILE_SHARE_WRITE lets the file be opened while another program still has it open for writing.
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    read.error = Reason(GetLastError());
    return read;
  }
  const UniqueHandle file(opened, &CloseHandle);
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size)) {
    read.error = Reason(GetLastError());
    return read;
  }
  read.size = static_cast<std::uint64_t>(size.QuadPart);
  // Above the limit nothing is read: bytes stays empty and size alone tells the caller.
  if (read.size > limit) return read;
  // Reading up to limit + 1 bytes shows a file that grew after GetFileSizeEx as one with more
  // bytes than the limit.
  read.bytes.resize(limit + 1);
  std::size_t got = 0;
  while (got < read.bytes.size()) {
    DWORD n = 0;
    if (!ReadFile(file.get(), read.bytes.data() + got, static_cast<DWORD>(read.bytes.size() - got), &n, nullptr)) {
      read.error = Reason(GetLastError());
      break;
    }
    // A successful read of zero bytes is end of file.
    if (n == 0) break;
    got += n;
  }
  read.bytes.resize(got);
  return read;
}

std::string ShownPath(const NativePath& path) {
  if (path.empty()) return {};
  // First call measures the UTF-8 length; the second writes into a string of exactly that size.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
  // A path that cannot be converted is shown as "?" instead of being dropped.
  if (length <= 0) return "?";
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), text.data(), length, nullptr, nullptr);
  return text;
}

void WriteStdout(std::string_view utf8) { WriteUtf8ToStdStream(STD_OUTPUT_HANDLE, utf8); }
void WriteStderr(std::string_view utf8) { WriteUtf8ToStdStream(STD_ERROR_HANDLE, utf8); }
bool StderrIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, so stderr redirected to a file or pipe gives false.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
// Milliseconds since boot; it never goes backwards, so differences are elapsed time.
std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }
