// mvhwid: the window's HWID, a report for support staff and the window's export, without a window.
// Everything here is portable; the platform comes in as a table of functions that tests fill.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_run.h"
#include "machine_report.h"

// ---- Arguments ------------------------------------------------------------------------------

enum class Command { kHwid, kReport, kExport, kHelp, kVersion };

// The values of `export` (and `report`, which takes --out alone), each absent until its option is
// given. An --out of "-" is standard output.
struct ExportRequest {
  std::optional<std::u16string> out;
  std::optional<std::u16string> product;
  std::optional<std::u16string> name;
  std::optional<std::u16string> email;
  std::optional<std::u16string> phone;
};

struct ParsedArguments {
  Command command = Command::kHwid;
  ExportRequest request;
  std::string error;  // a usage error as one line of UTF-8 without "mvhwid: "; empty when the arguments are good
};

// The arguments after the program's name, as UTF-16.
ParsedArguments ParseArguments(const std::vector<std::u16string>& arguments);

// UTF-8 of a text the user gave, escaped for a one-line message as every text from outside is.
std::string ShownText(std::u16string_view text);

// ---- The program ----------------------------------------------------------------------------

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The machine as the report reads it, and the streams and the file the program writes.
struct ConsolePlatform : MachinePlatform {
  std::function<void(std::string_view utf8)> writeStdout;
  std::function<void(std::string_view utf8)> writeStderr;
  // Writes the file with the export's safe replace: empty when written, else the reason as UTF-8.
  std::function<std::string(const std::u16string& path, std::string_view bytes)> writeExportFile;
};

// The real streams, files, clock and version of this platform.
ConsolePlatform MakeConsolePlatform();

// Runs one command line; the process's exit code.
int RunConsole(const std::vector<std::u16string>& arguments, const ConsolePlatform& platform);
