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
#include "found_files.h"
#include "machine_report.h"

// ---- Arguments ------------------------------------------------------------------------------

enum class Command { kHwid, kReport, kExport, kHelp, kVersion };

// The values of `export` (and `report`, which takes --out alone), each absent until its option is
// given. An --out of "-" is standard output; a --details of "-" is standard input.
struct ExportRequest {
  std::optional<std::u16string> out;
  std::optional<std::u16string> details;
  std::optional<std::u16string> product;
  std::optional<std::u16string> name;
  std::optional<std::u16string> email;
  std::optional<std::u16string> phone;
  std::optional<std::u16string> share;  // from the details file only: the folder the files go to
  bool newRecord = false;               // --new-record: this command starts the record of a run of the recipe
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

// The window's product rows, each quoted and shown, separated by commas: what an error offers instead.
std::string ProductNames();

// The usage error for a product that is none of the window's rows; empty for a row.
std::string UnknownProductError(std::u16string_view product);

// ---- The details file -----------------------------------------------------------------------

// What `export --details FILE` reads in place of --product, --name, --email and --phone: the export's
// own Product=, Name=, Email= and Phone= lines, in UTF-8, so that a batch file's code page never
// touches them. The largest good file holds three values at the window's limit, each UTF-16 unit three
// bytes of UTF-8 at most, a product and a few comments.
inline constexpr std::size_t kMaxDetailsFileSize = std::size_t{512} * 1024;
static_assert(kMaxDetailsFileSize > 3 * kMaxFieldLength * 3 + 1024);

struct DetailsFile {
  // product, name, email, phone and share, each absent unless its line is there; a refused file keeps
  // only a share that a good line of its own gives
  ExportRequest values;
  std::size_t line = 0;  // the error's line, from 1; 0 when it concerns the file as a whole
  std::string error;     // one line of UTF-8; empty when the file is good
};

// The file's bytes: UTF-8 with or without a byte-order mark, or UTF-16 with one (Notepad's "Unicode"),
// lines ended by LF or CR LF, blank lines and lines starting with '#' left out, blanks around a value
// dropped, an empty Product= or Share= taken as not given. Strict, since a detail read wrongly would be
// sent without anyone seeing it: bytes that are not UTF-8, a CR that ends no line, a NUL, an unknown or
// repeated key, a value the window could not hold and a file without a single key are errors.
DetailsFile ParseDetailsFile(std::string_view bytes);

// What a details file must give before anything is written: a product, and a name or an e-mail address
// (the file as shipped gives none). The error as one line of UTF-8; empty when they are there.
std::string MissingDetails(const ExportRequest& values);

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
  // Reads a regular file of at most `limit` bytes (a pipe or a device is an error), or standard input for "-".
  std::function<FileRead(const std::u16string& path, std::size_t limit)> readFile;
  // An environment variable's value; none when it is not set.
  std::function<std::optional<std::u16string>(const std::u16string& name)> readEnvironment;
  // Makes a folder and each missing folder above it: empty when it is there, else the reason as UTF-8.
  std::function<std::string(const std::u16string& folder)> makeFolders;
  // The folder on this PC that keeps the record of a run that the share cannot take; none where it has no name.
  std::function<std::optional<std::u16string>()> localRecordFolder;
};

// The real streams, files, clock and version of this platform.
ConsolePlatform MakeConsolePlatform();

// Runs one command line; the process's exit code.
int RunConsole(const std::vector<std::u16string>& arguments, const ConsolePlatform& platform);
