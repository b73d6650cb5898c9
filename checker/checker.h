// mvhwid-check: checks returned .mvhwid files in bulk, lists their fields for a licensing system,
// finds HWIDs shared between customers, and compares two exports or two "mvhwid report" outputs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "found_files.h"

inline constexpr int kExitAllGaveHwid = 0;
inline constexpr int kExitSomeWithoutHwid = 1;  // invalid, or no HWID; --same: the HWIDs differ
inline constexpr int kExitUsage = 2;            // or a path named on the command line cannot be read

// The system as the checker sees it; tests replace single calls.
struct CheckerSystem {
  void (*collectFiles)(const NativePath& argument, std::vector<FoundFile>& files) = CollectFiles;
  FileRead (*readFile)(const NativePath& path, std::size_t limit, bool followLink) = ReadFileBounded;
  void (*writeOut)(std::string_view utf8) = WriteStdout;
  void (*writeErr)(std::string_view utf8) = WriteStderr;
  bool (*stderrIsTerminal)() = StderrIsTerminal;
  std::uint64_t (*milliseconds)() = MonotonicMilliseconds;
};

int RunChecker(const std::vector<Argument>& arguments, const CheckerSystem& system = {});

// --same: compares two files, each an export or a JSON report.
int CompareHwidFiles(const Argument& first, const Argument& second, const CheckerSystem& system);
