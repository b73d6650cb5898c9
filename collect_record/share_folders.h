// The folders a fleet's files go into: the share's path made whole as `mkdir -p` makes it, and the one
// folder on the PC itself that keeps a run's record when the share cannot. The path's logic is portable;
// what is at a path comes from a table of functions, the system's or a test's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class PathStyle { kWindows, kPosix };

enum class PathKind { kFolder, kOther, kNothing };

struct PathLook {
  PathKind kind = PathKind::kNothing;
  std::string error;  // why nothing can be seen there, as the system says it; empty for a path that is not there
};

struct FolderCalls {
  std::function<PathLook(const std::u16string& path)> look;
  // Makes one folder in a folder that exists: empty when made, else why not.
  std::function<std::string(const std::u16string& path)> create;
};

// Where the path's root ends, its last separator included: "C:\", "\\srv\share\", "\\?\C:\",
// "\\?\UNC\srv\share\" or "\" on Windows, "/" elsewhere; 0 for a path relative to the current folder.
std::size_t PathRootLength(std::u16string_view path, PathStyle style);

// Makes `folder` and each missing folder above it. Empty when it is there at the end, else one line of
// UTF-8: a root that cannot be seen is named as the drive or the server's share that cannot be reached,
// else the first folder that is not one or could not be made, with the reason.
std::string MakeFolders(std::u16string_view folder, PathStyle style, const FolderCalls& calls);

// ---- This system ----------------------------------------------------------------------------

#ifdef _WIN32
inline constexpr PathStyle kSystemPathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kSystemPathStyle = PathStyle::kPosix;
#endif

// The system's own calls.
FolderCalls SystemFolderCalls();

// Where a PC keeps the record of a run whose record could not reach the share: ProgramData\Morvane\HWID
// on the Windows system drive (C:\ProgramData\Morvane\HWID on most PCs), /var/tmp/mvhwid elsewhere. None
// where the system drive cannot be read.
std::optional<std::u16string> LocalRecordFolder();
