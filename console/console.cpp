// The three commands over the fingerprint and the export: the same collection, derivation, record and
// file writing as the window's, so that both give the same bytes.
#include "console.h"

#include "products.h"
#include "terminal_text.h"
#include "utf8.h"

namespace {

constexpr std::string_view kHelp =
    "Usage: mvhwid [COMMAND]\n"
    "Prints this machine's HWID, as the Morvane J2534 HWID Tool shows it.\n"
    "\n"
    "  mvhwid                     the HWID and a newline\n"
    "  mvhwid report [--out FILE] [--details DETAILS]\n"
    "                             a JSON report for support staff: the HWID, each component's\n"
    "                             state and digest, the Windows version, virtual-machine hints,\n"
    "                             the computer's name; to FILE in UTF-8 whatever the shell\n"
    "  mvhwid export --out FILE [--product NAME] [--name TEXT] [--email TEXT] [--phone TEXT]\n"
    "  mvhwid export [--out FILE] --details DETAILS\n"
    "                             writes the .mvhwid file that the window's Export writes;\n"
    "                             NAME is one of the window's products, the first by default;\n"
    "                             DETAILS is a UTF-8 file of Product=, Name=, Email= and Phone=\n"
    "                             lines that stands for those four options (- reads standard input),\n"
    "                             and of Share=, a folder: without --out, the file goes there (or\n"
    "                             into %SHARE%) under the computer's name, with COMPUTER.collect.log\n"
    "                             saying what this run did\n"
    "  --out -                    writes to standard output instead of a file\n"
    "  mvhwid -h, --help          this text\n"
    "  mvhwid --version           the program's version\n"
    "\n"
    "Exit codes: 0 done, 1 failed (no HWID could be computed, or the file could not be written),\n"
    "2 wrong arguments or details file (nothing is written).\n";

constexpr std::u16string_view kStandardOutput = u"-";

constexpr std::string_view kNoHwid = "mvhwid: cannot compute the HWID: the SHA-256 provider is not available\n";

std::u16string Widened(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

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
  if (!out || *out == kStandardOutput) {
    platform.writeStdout(bytes);
    return kExitOk;
  }
  const std::string reason = platform.writeExportFile(*out, bytes);
  if (reason.empty()) return kExitOk;
  platform.writeStderr("mvhwid: cannot write '" + ShownText(*out) + "': " + reason + "\n");
  return kExitFailure;
}

int PrintReport(const std::optional<std::u16string>& out, const ConsolePlatform& platform, std::string& hwid,
                const std::optional<LicenceRequest>& request = std::nullopt) {
  std::optional<MachineReport> report = BuildMachineReport(platform);
  if (!report) {
    platform.writeStderr(kNoHwid);
    return kExitFailure;
  }
  report->request = request;
  hwid = report->hwid;
  return Deliver(out, FormatReportJson(*report), platform);
}

// The details file's values in place of the four options; for a report, also as its request (`asked`). Like a wrong
// argument, a file that cannot be taken whole is a usage error, named with its line, before anything is computed or
// written; `share` is the file's Share= even then, where its own line is good.
std::string TakeDetails(ExportRequest& request, const ConsolePlatform& platform, std::optional<std::u16string>& share,
                        std::optional<LicenceRequest>& asked) {
  const std::string shown = "'" + ShownText(*request.details) + "'";
  const FileRead read = platform.readFile(*request.details, kMaxDetailsFileSize);
  if (!read.error.empty()) return "cannot read " + shown + ": " + read.error;
  if (read.size > kMaxDetailsFileSize || read.bytes.size() > kMaxDetailsFileSize) {
    return "cannot read " + shown + ": larger than " + std::to_string(kMaxDetailsFileSize) + " bytes";
  }
  DetailsFile file = ParseDetailsFile(read.bytes);
  share = std::move(file.values.share);
  if (!file.error.empty())
    return shown + (file.line != 0 ? " line " + std::to_string(file.line) : "") + ": " + file.error;
  if (std::string missing = MissingDetails(file.values); !missing.empty()) return shown + ": " + missing;
  if (asked) {
    // What the desk issues from without a question: refused here, where the file can still be mended.
    const std::optional<std::string> product = EncodeExportUtf8(file.values.product.value_or(u""));
    const std::optional<std::string> name = EncodeExportUtf8(file.values.name.value_or(u""));
    const std::optional<std::string> email = EncodeExportUtf8(file.values.email.value_or(u""));
    if (!product || !name || !email) return shown + ": a value holds half of a UTF-16 pair";
    *asked = {*product, *name, *email};
    if (std::string why = WhyNotRequest(*asked); !why.empty()) return shown + ": " + why;
  }
  request.product = std::move(file.values.product);
  request.name = std::move(file.values.name);
  request.email = std::move(file.values.email);
  request.phone = std::move(file.values.phone);
  return {};
}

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
    if (path == kStandardOutput) {
      platform.writeStdout(bytes);
      return true;
    }
    reason = platform.writeExportFile(path, bytes);
    return reason.empty();
  };
  if (RunExport(exporter) == ExportOutcome::kSaved) return kExitOk;
  platform.writeStderr("mvhwid: cannot write '" + ShownText(*request.out) + "': " + reason + "\n");
  return kExitFailure;
}

#ifdef _WIN32
constexpr char16_t kSeparator = u'\\';
#else
constexpr char16_t kSeparator = u'/';
#endif

// The run's record in the share, one Key=Value line each, so that IT staff see which PCs failed and why:
// a PC that failed at logon would otherwise leave nothing there.
std::string CollectLog(const ConsolePlatform& platform, std::string_view command, std::string_view file,
                       std::string_view hwid, std::string_view errors) {
  std::string log = "Time=" + EncodeExportUtf8(FormatCreatedTime(platform.readUtcTime())).value_or("") + "\r\n";
  log += "Version=mvhwid " HWID_VERSION "\r\n";
  log.append("Command=").append(command).append("\r\n");
  if (errors.empty()) {
    log.append("File=").append(file).append("\r\nHWID=").append(hwid).append("\r\n");
    return log;
  }
  // Each message as the console printed it, without the program's name.
  for (std::size_t at = 0; at < errors.size();) {
    std::size_t end = errors.find('\n', at);
    if (end == std::string_view::npos) end = errors.size();
    std::string_view line = errors.substr(at, end - at);
    if (line.starts_with("mvhwid: ")) line.remove_prefix(8);
    log.append("Error=").append(line).append("\r\n");
    at = end + 1;
  }
  return log;
}

// export and report with a details file: where no --out is given, the file goes into the share (SHARE
// from the environment, else the file's Share=) under the computer's name, beside the run's record.
int RunWithDetails(Command command, ExportRequest request, const ConsolePlatform& platform) {
  std::optional<std::u16string> share;
  std::optional<LicenceRequest> asked;
  if (command == Command::kReport) asked.emplace();
  const std::string refused = TakeDetails(request, platform, share, asked);
  std::u16string log;
  if (!request.out) {
    std::optional<std::u16string> fromEnvironment =
        platform.readEnvironment ? platform.readEnvironment(u"SHARE") : std::nullopt;
    if (fromEnvironment && !fromEnvironment->empty()) share = std::move(fromEnvironment);
    // A report with nowhere to go goes to standard output, as without a details file.
    if (!share && (command == Command::kExport || !refused.empty())) {
      platform.writeStderr(
          "mvhwid: " + (refused.empty() ? "export needs --out FILE, or Share= in the details file" : refused) + "\n");
      return kExitUsage;
    }
  }
  if (!request.out && share) {
    const std::optional<std::string> computer = platform.readComputerName();
    if (!computer || computer->empty()) {
      platform.writeStderr("mvhwid: cannot name the files in '" + ShownText(*share) +
                           "': the computer's name cannot be read\n");
      return kExitFailure;
    }
    std::u16string folder = *share;
    if (!folder.ends_with(kSeparator) && !folder.ends_with(u'/')) folder += kSeparator;
    folder += Utf8ToUtf16(*computer);
    request.out = folder + (command == Command::kExport ? u".mvhwid" : u".report.json");
    log = folder + u".collect.log";
  }

  ConsolePlatform run = platform;
  std::string errors;
  run.writeStderr = [&platform, &errors](std::string_view utf8) {
    errors += utf8;
    platform.writeStderr(utf8);
  };
  std::string hwid;
  int code = kExitUsage;
  if (!refused.empty()) {
    run.writeStderr("mvhwid: " + refused + "\n");
  } else {
    code = command == Command::kExport ? WriteExport(request, run, hwid) : PrintReport(request.out, run, hwid, asked);
  }
  if (log.empty()) return code;
  const std::u16string& out = *request.out;
  const std::u16string name = out.substr(out.find_last_of(u"\\/") + 1);
  const std::string reason = platform.writeExportFile(
      log, CollectLog(platform, command == Command::kExport ? "export" : "report", EncodeExportUtf8(name).value_or(""),
                      hwid, code == kExitOk ? "" : errors));
  if (reason.empty()) return code;
  platform.writeStderr("mvhwid: cannot write '" + ShownText(log) + "': " + reason + "\n");
  return code == kExitOk ? kExitFailure : code;
}

}  // namespace

int RunConsole(const std::vector<std::u16string>& arguments, const ConsolePlatform& platform) {
  const ParsedArguments parsed = ParseArguments(arguments);
  if (!parsed.error.empty()) {
    platform.writeStderr("mvhwid: " + parsed.error + "\n");
    return kExitUsage;
  }
  switch (parsed.command) {
    case Command::kHwid:
      return PrintHwid(platform);
    case Command::kReport:
    case Command::kExport: {
      if (parsed.request.details) return RunWithDetails(parsed.command, parsed.request, platform);
      std::string hwid;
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
  return kExitUsage;
}
