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
#include "hwid_derivation.h"
#include "identity_sources.h"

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

// ---- Report ---------------------------------------------------------------------------------

enum class ComponentState { kRead, kMissing, kPlaceholder, kTooShort };

// What the normaliser made of a source's raw text; a system UUID must also be long enough to count.
ComponentState StateOfComponent(std::string_view raw, bool isSystemUuid);
std::string_view ComponentStateName(ComponentState state);

// A salt of the report's own, so that a component digest can never be taken for an HWID.
inline constexpr std::string_view kComponentSalt = "MVHWID-COMPONENT-R1";

struct ComponentReport {
  ComponentState state = ComponentState::kMissing;
  std::string digest;  // SHA-256 of the normalised value, "|" and kComponentSalt
};

struct HypervisorHint {
  bool present = false;               // CPUID leaf 1, ECX bit 31
  std::optional<std::string> vendor;  // leaf 0x40000000's signature, when it is printable text
};

// A CPU without the bit answers leaf 0x40000000 with unrelated data: it is read only when the bit is set.
HypervisorHint ReadHypervisorWith(CpuidFunction cpuid);

struct MachineReport {
  std::string hwid;
  ComponentReport guid;
  ComponentReport systemUuid;
  ComponentReport cpu;
  std::optional<std::string> windows;  // the export's Windows line text; absent outside Windows
  HypervisorHint hypervisor;
  SmbiosSystemStrings system;
  std::optional<std::string> computer;  // as %COMPUTERNAME% shows it; the host name outside Windows
};

// The report as a JSON object with a newline; texts that are not UTF-8 get U+FFFD.
std::string FormatReportJson(const MachineReport& report);

struct ConsolePlatform;

// The sources as read, as normalised, and the HWID derived from them (empty when hashing failed).
struct CollectedIdentity {
  IdentityValues raw;
  IdentityValues values;
  std::string hwid;
};
CollectedIdentity CollectIdentity(const ConsolePlatform& platform);

// What `mvhwid report` prints, read from the platform; empty when the hashing provider failed. The
// library's report and licence check read the machine through this too, so all agree on every digest.
std::optional<MachineReport> BuildMachineReport(const ConsolePlatform& platform);

// ---- The program ----------------------------------------------------------------------------

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct ConsolePlatform {
  std::function<void(std::string_view utf8)> writeStdout;
  std::function<void(std::string_view utf8)> writeStderr;
  IdentitySources sources;
  std::string (*deriveHwid)(std::string_view fingerprintText) = DeriveHwid;
  std::string (*sha256Hex)(std::string_view bytes) = Sha256Hex;
  CpuidFunction cpuid = ExecuteCpuid;
  SmbiosSystemStrings (*readSystemStrings)() = ReadSystemStrings;
  std::function<std::optional<WindowsVersion>()> readWindowsVersion;  // absent outside Windows
  std::function<UtcTime()> readUtcTime;
  std::function<std::optional<std::string>()> readComputerName;
  // Writes the file with the export's safe replace: empty when written, else the reason as UTF-8.
  std::function<std::string(const std::u16string& path, std::string_view bytes)> writeExportFile;
};

// The real streams, files, clock and version of this platform.
ConsolePlatform MakeConsolePlatform();

// The real clock, Windows version and computer name, which the library needs without the streams.
void AddMachineReaders(ConsolePlatform& platform);

// Runs one command line; the process's exit code.
int RunConsole(const std::vector<std::u16string>& arguments, const ConsolePlatform& platform);
