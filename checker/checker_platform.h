// What the checker needs from the system: listing and reading files, its two output streams, a clock.
// Paths stay in the platform's own form (UTF-16 on Windows, bytes elsewhere) so that every file found
// can be opened again, whatever its name; `shown` is the UTF-8 text printed for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
using NativePath = std::basic_string<PathChar>;

struct FoundFile {
  NativePath path;
  std::string shown;
  std::string error;  // set when the path could not be listed or does not exist; nothing to read then
};

struct FileRead {
  std::string error;       // empty when the file was read
  std::uint64_t size = 0;  // as the file system reports it
  std::string bytes;       // at most the limit plus one byte: more means the file is too large
};

// A file names itself, whatever its extension; a folder names its *.mvhwid and *.txt files (any case)
// and those of its subfolders, in name order. Links to folders are not followed.
void CollectFiles(const NativePath& argument, std::vector<FoundFile>& files);
// Reads nothing when the size is known to be above `limit`.
FileRead ReadFileBounded(const NativePath& path, std::size_t limit);
std::string ShownPath(const NativePath& path);

void WriteStdout(std::string_view utf8);
void WriteStderr(std::string_view utf8);
bool StderrIsTerminal();
std::uint64_t MonotonicMilliseconds();
