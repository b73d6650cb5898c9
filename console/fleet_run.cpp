// A command of the fleet recipe: the file into the share under the computer's name, and the run's record
// beside it, or on the PC itself where the share cannot take it, so that a PC that sent nothing still
// says why to whoever looks at it.
#include "collect_record.h"
#include "console_commands.h"
#include "terminal_text.h"
#include "utf8.h"

namespace {

#ifdef _WIN32
constexpr char16_t kSeparator = u'\\';
#else
constexpr char16_t kSeparator = u'/';
#endif

constexpr std::u16string_view kRecordExtension = u".collect.log";

// `folder`, a separator where it has none, and `name`.
std::u16string InFolder(std::u16string folder, std::u16string_view name) {
  if (!folder.ends_with(kSeparator) && !folder.ends_with(u'/')) folder += kSeparator;
  return folder.append(name);
}

// Why the computer's name cannot name the files; empty when it can. A name with a separator (possible
// outside Windows) would put them into another folder.
std::string WhyNoFileName(const std::optional<std::string>& computer) {
  if (!computer || computer->empty()) return "the computer's name cannot be read";
  if (*computer == "." || *computer == ".." || computer->find_first_of("/\\") != std::string::npos) {
    return "the computer's name '" + ShownText(*computer) + "' is no file name";
  }
  return {};
}

// The record with this command's part: where the part starts the run, the part alone, else added to the
// record there. Empty when written, else why not.
std::string WriteRecord(const ConsolePlatform& platform, const std::u16string& path, const std::string& part,
                        bool startsRun) {
  std::string old;
  if (!startsRun) {
    FileRead read = platform.readFile(path, kMaxCollectRecordSize);
    if (!read.error.empty() && read.error != kNoSuchFile) return "cannot read it to add to it: " + read.error;
    if (read.size <= kMaxCollectRecordSize && read.bytes.size() <= kMaxCollectRecordSize) old = std::move(read.bytes);
  }
  return platform.writeExportFile(path, AddCollectPart(old, part, startsRun));
}

// The messages a command printed, each without the program's name.
std::vector<std::string> Messages(std::string_view printed) {
  std::vector<std::string> lines;
  while (!printed.empty()) {
    const std::size_t end = printed.find('\n');
    std::string_view line = printed.substr(0, end);
    printed.remove_prefix(end == std::string_view::npos ? printed.size() : end + 1);
    if (line.starts_with("mvhwid: ")) line.remove_prefix(8);
    lines.emplace_back(line);
  }
  return lines;
}

// The command's part of the run's record, in the share where it is ready, else on this PC; the run's exit
// code, which a record missing from the share turns into a failure.
int KeepRecord(const ConsolePlatform& platform, const std::optional<std::u16string>& share,
               const std::u16string& recordName, const std::string& part, bool startsRun, int code) {
  const int failed = code == kExitOk ? kExitFailure : code;
  std::string why;
  if (share) {
    const std::u16string path = InFolder(*share, recordName);
    why = WriteRecord(platform, path, part, startsRun);
    if (why.empty()) return code;
    platform.writeStderr("mvhwid: cannot write '" + ShownText(path) + "': " + why + "\n");
  }
  // Nobody sees the console at logon: the PC keeps the record where IT staff are told to look.
  const std::optional<std::u16string> folder = platform.localRecordFolder();
  if (!folder) {
    platform.writeStderr("mvhwid: this run's record cannot be kept on this PC: its system drive cannot be read\n");
    return failed;
  }
  const std::u16string path = InFolder(*folder, recordName);
  why = platform.makeFolders(*folder);
  if (why.empty()) why = WriteRecord(platform, path, part, startsRun);
  if (!why.empty()) {
    platform.writeStderr("mvhwid: cannot write '" + ShownText(path) + "': " + why + "\n");
    return failed;
  }
  platform.writeStderr("mvhwid: this run's record is on this PC, in '" + ShownText(path) + "'\n");
  return failed;
}

}  // namespace

int RunWithDetails(Command command, ExportRequest request, const ConsolePlatform& platform) {
  std::optional<std::u16string> share;
  std::optional<LicenceRequest> asked;
  if (command == Command::kReport) asked.emplace();
  const std::string refused = TakeDetails(request, platform, share, asked);
  std::string hwid;
  // A file named on the command line is the caller's to look after: no share, no record.
  if (request.out) {
    if (!refused.empty()) {
      platform.writeStderr("mvhwid: " + refused + "\n");
      return kExitUsage;
    }
    return command == Command::kExport ? WriteExport(request, platform, hwid)
                                       : PrintReport(request.out, platform, hwid, asked);
  }
  std::optional<std::u16string> fromEnvironment =
      platform.readEnvironment ? platform.readEnvironment(u"SHARE") : std::nullopt;
  if (fromEnvironment && !fromEnvironment->empty()) share = std::move(fromEnvironment);
  // A report with nowhere to go goes to standard output, as without a details file.
  if (!share && command == Command::kReport && refused.empty()) return PrintReport(std::nullopt, platform, hwid, asked);

  // From here on the run keeps a record of what it printed.
  ConsolePlatform run = platform;
  std::string printed;
  run.writeStderr = [&platform, &printed](std::string_view utf8) {
    printed += utf8;
    platform.writeStderr(utf8);
  };
  const std::optional<std::string> computer = platform.readComputerName();
  const std::string noName = WhyNoFileName(computer);
  const std::u16string name = noName.empty() ? Utf8ToUtf16(*computer) : u"";
  const std::u16string_view extension = command == Command::kExport ? u".mvhwid" : u".report.json";
  // The share's folders are made for a refused run too: its record goes there.
  std::string noShare;
  if (share && noName.empty()) {
    request.out = InFolder(*share, name).append(extension);
    noShare = platform.makeFolders(*share);
  }
  const bool shareReady = share && noName.empty() && noShare.empty();
  int code = kExitUsage;
  if (!refused.empty()) {
    run.writeStderr("mvhwid: " + refused + "\n");
  } else if (!share) {
    run.writeStderr("mvhwid: export needs --out FILE, or Share= in the details file\n");
  } else if (!noName.empty()) {
    platform.writeStderr("mvhwid: cannot name the files in '" + ShownText(*share) + "': " + noName + "\n");
    return kExitFailure;
  } else if (!shareReady) {
    run.writeStderr("mvhwid: cannot write '" + ShownText(*request.out) + "': " + noShare + "\n");
    code = kExitFailure;
  } else {
    code = command == Command::kExport ? WriteExport(request, run, hwid) : PrintReport(request.out, run, hwid, asked);
  }
  if (!noName.empty()) {
    platform.writeStderr("mvhwid: this run's record cannot be kept: " + noName + "\n");
    return code;
  }

  CollectPart part;
  part.time = EncodeExportUtf8(FormatCreatedTime(platform.readUtcTime())).value_or("");
  part.version = "mvhwid " HWID_VERSION;
  part.command = command == Command::kExport ? "export" : "report";
  part.file = EncodeExportUtf8(name + std::u16string(extension)).value_or("");
  part.hwid = hwid;
  if (code != kExitOk) part.errors = Messages(printed);
  return KeepRecord(platform, shareReady ? share : std::nullopt, name + std::u16string(kRecordExtension),
                    FormatCollectPart(part), request.newRecord, code);
}
