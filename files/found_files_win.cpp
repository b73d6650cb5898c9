// The vendor tools' files and streams on Windows: FindFirstFileW and ReadFile, since the programs are built
// without exceptions and std::filesystem would bring its throwing half into the exe.
#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include "console_stream_win.h"
#include "found_files.h"

namespace {

using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)>;
using UniqueFind = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&FindClose)>;

// Gives the other build's texts for missing paths and refused access, plus one text for files that
// another program holds. Any other code is shown as its number.
std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::string(kNoSuchFile);
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "in use by another program";
    default:
      return "Windows error " + std::to_string(error);
  }
}

// Checks only the text from the last dot, so "a.tar.json" counts as ".json". A name with no dot is
// never listed.
bool HasCheckedExtension(std::wstring_view name, bool licences) {
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos) return false;
  const std::wstring_view extension = name.substr(dot);
  const std::initializer_list<const wchar_t*> received = {L".mvhwid", L".json", L".txt"};
  const std::initializer_list<const wchar_t*> licenceFiles = {L".mvlicence"};
  for (const wchar_t* checked : licences ? licenceFiles : received) {
    // Compares ordinally and ignores case, so ".JSON" matches. The -1 length reads the listed
    // literal up to its NUL.
    if (CompareStringOrdinal(extension.data(), static_cast<int>(extension.size()), checked, -1, TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

NativePath Joined(const NativePath& folder, const wchar_t* name) {
  NativePath path = folder;
  // Adds a backslash only when no slash ends the folder, so "C:\in" and "C:\in\" both give
  // "C:\in\x.json".
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + name;
}

void Walk(const NativePath& folder, std::vector<FoundFile>& files, bool licences) {
  WIN32_FIND_DATAW data = {};
  const HANDLE found =
      FindFirstFileExW(Joined(folder, L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  // A folder that cannot be listed becomes one entry that carries the reason, so it shows in the
  // output.
  if (found == INVALID_HANDLE_VALUE) {
    files.push_back({folder, ShownPath(folder), "cannot list the folder: " + Reason(GetLastError())});
    return;
  }
  const UniqueFind closer(found, &FindClose);
  struct Entry {
    NativePath path;
    bool isFolder;
    bool isLink;  // a symbolic link or another reparse point
  };
  std::vector<Entry> entries;
  do {
    const std::wstring_view name = data.cFileName;
    // Without this skip the walk would enter the folder itself and its parent, and never end.
    if (name == L"." || name == L"..") continue;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A junction or a folder link can lead back up the tree.
    if (isFolder && isLink) continue;
    // Subfolders are kept whatever their name. Files are kept only with a checked extension, and a
    // file link is kept too, so it can be reported.
    if (isFolder || HasCheckedExtension(name, licences))
      entries.push_back({Joined(folder, data.cFileName), isFolder, isLink});
  } while (FindNextFileW(found, &data));
  // Sorts by full path, one UTF-16 unit at a time. Each subfolder is walked where its name falls,
  // depth first.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  for (const Entry& entry : entries) {
    if (entry.isFolder) {
      Walk(entry.path, files, licences);
    } else {
      files.push_back({entry.path, ShownPath(entry.path), entry.isLink ? std::string(kLinkNotFollowed) : ""});
    }
  }
}

// Reads to the end, or to one byte past `limit`: room for `expected` bytes and one more at first,
// growing while the file grows. A pipe's writer closing its end is the end, not a fault.
void ReadUpTo(HANDLE file, std::size_t expected, std::size_t limit, FileRead& read) {
  // Starts with the expected size plus one byte, so a file that has grown shows the extra byte.
  // For example, expected 10 and limit 100 give 11 bytes of room at first.
  read.bytes.resize(std::min(expected, limit) + 1);
  std::size_t got = 0;
  while (got < read.bytes.size()) {
    DWORD n = 0;
    if (!ReadFile(file, read.bytes.data() + got, static_cast<DWORD>(read.bytes.size() - got), &n, nullptr)) {
      // A broken pipe means the writer closed its end: that is the end of the data and sets no
      // error.
      if (GetLastError() != ERROR_BROKEN_PIPE) read.error = Reason(GetLastError());
      break;
    }
    if (n == 0) break;
    got += n;
    // When the buffer is full but still within the limit, it doubles, to at least 4096 and at most
    // limit + 1. For standard input with limit 10000, the sizes go 1, 4096, 8192, 10001.
    if (got == read.bytes.size() && got <= limit) {
      read.bytes.resize(std::min(std::max<std::size_t>(2 * got, 4096), limit + 1));
    }
  }
  // Keeps only the bytes read. More than limit bytes tells the caller that the file is too large.
  read.bytes.resize(got);
}

void Collect(const NativePath& argument, std::vector<FoundFile>& files, bool licences) {
  if (argument == kStandardInput) {
    // Only paths given as arguments are marked named. Files found in a folder keep named false.
    files.push_back({argument, "-", {}, true});
    return;
  }
  const DWORD attributes = GetFileAttributesW(argument.c_str());
  // A path whose attributes cannot be read is listed with its reason rather than dropped.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    files.push_back({argument, ShownPath(argument), Reason(GetLastError()), true});
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Walk(argument, files, licences);
  } else {
    files.push_back({argument, ShownPath(argument), {}, true});
  }
}

}  // namespace

void CollectFiles(const NativePath& argument, std::vector<FoundFile>& files) { Collect(argument, files, false); }
void CollectLicenceFiles(const NativePath& argument, std::vector<FoundFile>& files) { Collect(argument, files, true); }

NativePath NativePathOf(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call measures the UTF-16 length and the second fills the path.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  NativePath path(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), path.data(), length);
  return path;
}

FileRead ReadFileBounded(const NativePath& path, std::size_t limit, bool followLink) {
  FileRead read;
  if (path == kStandardInput) {
    // A stream states no size, so the size is whatever was read.
    ReadUpTo(GetStdHandle(STD_INPUT_HANDLE), 0, limit, read);
    read.size = read.bytes.size();
    return read;
  }
  // Opening the link itself, not its target, lets its attributes show that it is one.
  const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // Sharing read and write lets the code read a file that another program still has open.
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    read.error = Reason(GetLastError());
    return read;
  }
  const UniqueHandle file(opened, &CloseHandle);
  BY_HANDLE_FILE_INFORMATION information = {};
  // A pipe, console or other handle that is not on disk is refused before any read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    read.notAFile = true;
    read.error = "not a regular file";
    return read;
  }
  if (!GetFileInformationByHandle(file.get(), &information)) {
    read.error = Reason(GetLastError());
    return read;
  }
  // Without followLink, the handle is the link itself, and its reparse-point attribute marks it as
  // a link.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !followLink) {
    read.notAFile = true;
    read.error = kLinkNotFollowed;
    return read;
  }
  // Joins the two 32-bit halves into the 64-bit size.
  read.size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  // A file stated above the limit is not read at all, and its size alone tells the caller.
  if (read.size <= limit) ReadUpTo(file.get(), static_cast<std::size_t>(read.size), limit, read);
  return read;
}

std::string ArgumentText(const wchar_t* argument) {
  const std::wstring_view text = argument;
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  // A conversion that fails shows as "?".
  if (length <= 0) return "?";
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// Windows takes either slash, and the folder walk joins with a backslash: every line shows backslashes.
std::string ShownPath(const NativePath& path) {
  std::string shown = ArgumentText(path.c_str());
  // For example, "C:/in/a.json" shows as "C:\in\a.json".
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

void WriteStdout(std::string_view utf8) { WriteUtf8ToStdStream(STD_OUTPUT_HANDLE, utf8); }
void WriteStderr(std::string_view utf8) { WriteUtf8ToStdStream(STD_ERROR_HANDLE, utf8); }
bool StderrIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, so a redirected error stream is not a terminal.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }
