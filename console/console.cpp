// The three commands over the fingerprint and the export: the same collection, derivation, record and
// file writing as the window's, so that both give the same bytes.
#include "console.h"
#include "console_commands.h"

#include "products.h"
#include "terminal_text.h"
#include "utf8.h"

namespace {

// Written whole by --help and -h on standard output. The exit codes it lists are kExitOk,
// kExitFailure and kExitUsage.
constexpr std::string_view kHelp =
    "Usage: mvhwid [COMMAND]\n"
    "Prints this machine's HWID, as the Morvane J2534 HWID Tool shows it.\n"
    "\n"
    "  mvhwid                     the HWID and a newline\n"
    "  mvhwid report [--out FILE] [--details DETAILS [--new-record]]\n"
    "                             a JSON report for support staff: the HWID, each component's\n"
    "                             state and digest, the Windows version, virtual-machine hints,\n"
    "                             the computer's name; to FILE in UTF-8 whatever the shell\n"
    "  mvhwid export --out FILE [--product NAME] [--name TEXT] [--email TEXT] [--phone TEXT]\n"
    "  mvhwid export [--out FILE] --details DETAILS [--new-record]\n"
    "                             writes the .mvhwid file that the window's Export writes;\n"
    "                             NAME is one of the window's products, the first by default;\n"
    "                             DETAILS is a UTF-8 file of Product=, Name=, Email= and Phone=\n"
    "                             lines that stands for those four options (- reads standard input),\n"
    "                             and of Share=, a folder: without --out, the file goes there (or\n"
    "                             into %SHARE%) under the computer's name, its missing folders made,\n"
    "                             and COMPUTER.collect.log beside it gets what the command did (or,\n"
    "                             where the share cannot take it, a folder of this PC that it names)\n"
    "  --new-record               the command starts that record anew: the first of a run\n"
    "  --out -                    writes to standard output instead of a file\n"
    "  mvhwid -h, --help          this text\n"
    "  mvhwid --version           the program's version\n"
    "\n"
    "Exit codes: 0 done, 1 failed (no HWID could be computed, or the file could not be written),\n"
    "2 wrong arguments or details file (nothing is written).\n";

// Compared against the whole --out value, so "-" always means standard output and never a file of
// that name.
constexpr std::u16string_view kStandardOutput = u"-";

// Carries its own newline; an empty HWID from the collection is taken to mean the hash could not
// be computed.
constexpr std::string_view kNoHwid = "mvhwid: cannot compute the HWID: the SHA-256 provider is not available\n";

// Each byte becomes one UTF-16 unit, which keeps ASCII text such as the HWID as it was.
std::u16string Widened(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// An empty HWID is the collection's only failure signal here; anything else is printed with a
// newline and exits 0.
int PrintHwid(const ConsolePlatform& platform) {
  const std::string hwid = CollectIdentity(platform).hwid;
  if (hwid.empty()) {
    platform.writeStderr(kNoHwid);
    return kExitFailure;
  }
  platform.writeStdout(hwid + "\n");
  return kExitOk;
}

// To standard output, or to a file with the export's safe replace: a new file beside it, moved over it.
int Deliver(const std::optional<std::u16string>& out, std::string_view bytes, const ConsolePlatform& platform) {
  // No --out, as a report without one has, goes to standard output as well.
  if (!out || *out == kStandardOutput) {
    platform.writeStdout(bytes);
    return kExitOk;
  }
  // The platform's writer returns an empty string when written, else the reason, which is quoted
  // after the path.
  const std::string reason = platform.writeExportFile(*out, bytes);
  if (reason.empty()) return kExitOk;
  platform.writeStderr("mvhwid: cannot write '" + ShownText(*out) + "': " + reason + "\n");
  return kExitFailure;
}

}  // namespace

// The request is attached before formatting so that the JSON carries it. `hwid` is set before
// delivery, so the caller has it even when the file cannot be written.
int PrintReport(const std::optional<std::u16string>& out, const ConsolePlatform& platform, std::string& hwid,
                const std::optional<LicenceRequest>& request) {
  std::optional<MachineReport> report = BuildMachineReport(platform);
  if (!report) {
    platform.writeStderr(kNoHwid);
    return kExitFailure;
  }
  report->request = request;
  hwid = report->hwid;
  return Deliver(out, FormatReportJson(*report), platform);
}

std::string TakeDetails(ExportRequest& request, const ConsolePlatform& platform, std::optional<std::u16string>& share,
                        std::optional<LicenceRequest>& asked) {
  const std::string shown = "'" + ShownText(*request.details) + "'";
  // Size is checked twice: `read.size` can report a file larger than the bytes actually taken,
  // e.g. a 600000-byte file against the 524288 limit.
  const FileRead read = platform.readFile(*request.details, kMaxDetailsFileSize);
  if (!read.error.empty()) return "cannot read " + shown + ": " + read.error;
  if (read.size > kMaxDetailsFileSize || read.bytes.size() > kMaxDetailsFileSize) {
    return "cannot read " + shown + ": larger than " + std::to_string(kMaxDetailsFileSize) + " bytes";
  }
  DetailsFile file = ParseDetailsFile(read.bytes);
  // Moved out before the error check, so a refused file still yields a Share= that its own line
  // gave, for the record.
  share = std::move(file.values.share);
  if (!file.error.empty())
    return shown + (file.line != 0 ? " line " + std::to_string(file.line) : "") + ": " + file.error;
  if (std::string missing = MissingDetails(file.values); !missing.empty()) return shown + ": " + missing;
  // Only a report asked for a licence request passes `asked`; it is checked in UTF-8, where a lone
  // surrogate fails to encode.
  if (asked) {
    // What the desk issues from without a question: refused here, where the file can still be mended.
    const std::optional<std::string> product = EncodeExportUtf8(file.values.product.value_or(u""));
    const std::optional<std::string> name = EncodeExportUtf8(file.values.name.value_or(u""));
    const std::optional<std::string> email = EncodeExportUtf8(file.values.email.value_or(u""));
    if (!product || !name || !email) return shown + ": a value holds half of a UTF-16 pair";
    *asked = {*product, *name, *email};
    if (std::string why = WhyNotRequest(*asked); !why.empty()) return shown + ": " + why;
  }
  // The request is changed only after every check has passed, so an error leaves it as the command
  // line gave it.
  request.product = std::move(file.values.product);
  request.name = std::move(file.values.name);
  request.email = std::move(file.values.email);
  request.phone = std::move(file.values.phone);
  return {};
}

// The exporter's callbacks capture locals by reference, and RunExport runs them within this call.
// `reason` keeps its first text when RunExport fails before writeFile is ever called.
int WriteExport(const ExportRequest& request, const ConsolePlatform& platform, std::string& hwid) {
  hwid = CollectIdentity(platform).hwid;
  if (hwid.empty()) {
    platform.writeStderr(kNoHwid);
    return kExitFailure;
  }
  std::string reason = "the record could not be encoded as UTF-8";
  ExportPlatform exporter;
  exporter.chooseSavePath = [&request] { return request.out; };
  // The window selects its first row at start; a product given is one of the rows.
  exporter.readSelectedProduct = [&request] {
    // Falls back to the first product row when no --product was given.
    return std::optional<std::u16string>(request.product.value_or(std::u16string(kProductRows[0])));
  };
  exporter.readName = [&request] { return request.name.value_or(u""); };
  exporter.readEmail = [&request] { return request.email.value_or(u""); };
  exporter.readPhone = [&request] { return request.phone.value_or(u""); };
  exporter.readHwid = [&hwid] { return Widened(hwid); };
  // Where no version can be read, the window writes zeros too.
  exporter.readWindowsVersion = [&platform] { return platform.readWindowsVersion().value_or(WindowsVersion{}); };
  exporter.readUtcTime = platform.readUtcTime;
  exporter.writeFile = [&platform, &reason](const std::u16string& path, std::string_view bytes) {
    // The same "-" test as Deliver, here inside the export's own write.
    if (path == kStandardOutput) {
      platform.writeStdout(bytes);
      return true;
    }
    reason = platform.writeExportFile(path, bytes);
    return reason.empty();
  };
  // Any outcome but kSaved is reported as a failure with the last reason.
  if (RunExport(exporter) == ExportOutcome::kSaved) return kExitOk;
  platform.writeStderr("mvhwid: cannot write '" + ShownText(*request.out) + "': " + reason + "\n");
  return kExitFailure;
}

int RunConsole(const std::vector<std::u16string>& arguments, const ConsolePlatform& platform) {
  const ParsedArguments parsed = ParseArguments(arguments);
  // Usage errors exit 2 before anything is collected or written.
  if (!parsed.error.empty()) {
    platform.writeStderr("mvhwid: " + parsed.error + "\n");
    return kExitUsage;
  }
  switch (parsed.command) {
    case Command::kHwid:
      return PrintHwid(platform);
    case Command::kReport:
    case Command::kExport: {
      // A details file takes its own route, which may write into the share instead of --out.
      if (parsed.request.details) return RunWithDetails(parsed.command, parsed.request, platform);
      std::string hwid;
      // The HWID is returned but not used here; the details route needs it for its record.
      return parsed.command == Command::kExport ? WriteExport(parsed.request, platform, hwid)
                                                : PrintReport(parsed.request.out, platform, hwid);
    }
    case Command::kHelp:
      platform.writeStdout(kHelp);
      return kExitOk;
    case Command::kVersion:
      platform.writeStdout("mvhwid " HWID_VERSION "\n");
      return kExitOk;
  }
  // Reached only for a Command value outside the listed ones.
  return kExitUsage;
}
