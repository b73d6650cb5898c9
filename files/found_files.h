// What the vendor's commands need from the system: listing and reading files, two output streams, a clock.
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

// One command-line argument: as UTF-8 for options and messages, and as the platform's path.
struct Argument {
  std::string text;
  NativePath path;
};

struct FoundFile {
  NativePath path;
  std::string shown;
  std::string error;   // set when the path is not to be read (missing, not a file, a link); nothing to read then
  bool named = false;  // named on the command line: a link there is the user's choice and is followed
};

// Why a file found in a folder is not read. A folder is a customer's unpacked archive: a link there can
// lead to another customer's file, and a pipe or device would block the run or never end.
inline constexpr std::string_view kLinkNotFollowed = "a link, not followed";
inline constexpr std::string_view kNamedPipe = "a named pipe, not a file";
inline constexpr std::string_view kDevice = "a device, not a file";
inline constexpr std::string_view kSocket = "a socket, not a file";
// Why a path that is not there cannot be read.
inline constexpr std::string_view kNoSuchFile = "no such file or folder";

struct FileRead {
  std::string error;       // empty when the file was read
  bool notAFile = false;   // the error says what the path is instead of a regular file
  std::uint64_t size = 0;  // as the file system reports it
  std::string bytes;       // at most the limit plus one byte: more means the file is too large
};

// "-" names standard input, read like a file named on the command line.
inline constexpr PathChar kStandardInput[] = {'-', 0};

// A file names itself, whatever its extension; a folder names its *.mvhwid, *.json and *.txt files (any case)
// and those of its subfolders, in name order. Links to folders are not followed; links to files and
// anything else that is not a regular file come with their reason as the error.
void CollectFiles(const NativePath& argument, std::vector<FoundFile>& files);
// The same for the vendor's licences: a folder names its *.mvlicence files.
void CollectLicenceFiles(const NativePath& argument, std::vector<FoundFile>& files);
// Reads a regular file only, and never waits for one: a pipe, device or socket is an error. Without
// `followLink` a link is an error too. Reads nothing when the size is known to be above `limit`.
FileRead ReadFileBounded(const NativePath& path, std::size_t limit, bool followLink);
// The path as UTF-8 for people to read: on Windows with backslashes between folders, whichever slash
// was typed.
std::string ShownPath(const NativePath& path);
// UTF-8 text as a path, the reverse of ShownPath for a path that is valid UTF-16 or UTF-8.
NativePath NativePathOf(std::string_view utf8);
#ifdef _WIN32
// A command-line argument as UTF-8, exactly as typed.
std::string ArgumentText(const wchar_t* argument);
#endif

void WriteStdout(std::string_view utf8);
void WriteStderr(std::string_view utf8);
bool StderrIsTerminal();
std::uint64_t MonotonicMilliseconds();
