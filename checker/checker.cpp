#include "checker.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "export_file_reader.h"
#include "terminal_text.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kUsage =
    "usage: mvhwid-check [--json | --csv] [--duplicates] FILE|FOLDER...\n"
    "       mvhwid-check --same A B\n"
    "\n"
    "Checks .mvhwid files; a folder is searched for *.mvhwid and *.txt files, subfolders included.\n"
    "  (default)     one line per file: the path, the verdict, the HWID or the first error\n"
    "  --json        one JSON object per line, for a licensing system\n"
    "  --csv         a CSV table with a header row, for a spreadsheet or a licensing system\n"
    "  --duplicates  list HWIDs found in files of different customers instead (text or --json)\n"
    "  --same A B    compare two exports or two \"mvhwid report\" outputs\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 every file valid or readable (--same: same HWID); 1 some file invalid\n"
    "(--same: the HWIDs differ); 2 a usage error (--same: a file cannot be read).\n";

enum class Output { kText, kJson, kCsv };

struct Options {
  Output output = Output::kText;
  bool duplicates = false;
  bool same = false;
  bool help = false;
  bool version = false;
  std::vector<Argument> paths;
};

// Ours, because Debian's argument libraries report errors by throwing and the Windows build has no
// exceptions; the grammar is a handful of flags and paths. Returns an error text, or empty.
std::string ParseArguments(const std::vector<Argument>& arguments, Options& options) {
  bool optionsEnded = false;
  bool outputChosen = false;
  for (const Argument& argument : arguments) {
    const std::string_view text = argument.text;
    if (optionsEnded || text.empty() || text[0] != '-' || text == "-") {
      options.paths.push_back(argument);
    } else if (text == "--") {
      optionsEnded = true;
    } else if (text == "--json" || text == "--csv") {
      if (outputChosen) return "--json and --csv exclude each other";
      outputChosen = true;
      options.output = text == "--json" ? Output::kJson : Output::kCsv;
    } else if (text == "--duplicates") {
      options.duplicates = true;
    } else if (text == "--same") {
      options.same = true;
    } else if (text == "--help" || text == "-h") {
      options.help = true;
    } else if (text == "--version") {
      options.version = true;
    } else {
      return "unknown option " + ShownText(text);
    }
  }
  if (options.help || options.version) return {};
  if (options.same) {
    if (outputChosen || options.duplicates) return "--same takes no other option";
    if (options.paths.size() != 2) return "--same takes exactly two files";
    return {};
  }
  if (options.duplicates && options.output == Output::kCsv) return "--duplicates lists groups: use it without --csv";
  if (options.paths.empty()) return "no file or folder given";
  return {};
}

struct Checked {
  std::string path;
  ExportFileReading reading;
};

Checked CheckFile(const FoundFile& file, const CheckerSystem& system) {
  Checked checked{file.shown, {}};
  if (!file.error.empty()) {
    checked.reading.error = {0, 0, file.error};
    return checked;
  }
  const FileRead read = system.readFile(file.path, kMaxExportFileSize, file.named);
  if (!read.error.empty()) {
    checked.reading.error = {0, 0, read.notAFile ? read.error : "cannot read: " + read.error};
  } else if (read.size > kMaxExportFileSize || read.bytes.size() > kMaxExportFileSize) {
    checked.reading = TooLargeExportFile(std::max<std::uint64_t>(read.size, read.bytes.size()));
  } else {
    checked.reading = ReadExportFile(read.bytes);
  }
  return checked;
}

std::string ErrorText(const ReadError& error) {
  if (error.line == 0) return error.reason;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.reason;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
  return joined;
}

// ASCII only: on a terminal a \u escape is inert, and a program reads back the same text.
std::string Dumped(const Json& json) { return json.dump(-1, ' ', true, Json::error_handler_t::replace); }

// The path is the stranger's text here: the HWID is hex, and verdicts and messages are ours.
std::string TextLine(const Checked& c) {
  const ExportFileReading& r = c.reading;
  std::string line = ShownText(c.path);
  if (r.verdict == Verdict::kInvalid) {
    if (r.error.line != 0) line += ":" + std::to_string(r.error.line) + ":" + std::to_string(r.error.column);
    return line + ": invalid: " + r.error.reason + "\n";
  }
  line += ": " + std::string(VerdictName(r.verdict)) + ": ";
  line += r.fields.hwid.empty() ? "-" : r.fields.hwid;
  if (!r.warnings.empty()) line += " (" + Joined(r.warnings) + ")";
  return line + "\n";
}

std::string JsonLine(const Checked& c) {
  const ExportFileReading& r = c.reading;
  Json json = {{"path", c.path}, {"verdict", VerdictName(r.verdict)}};
  if (r.verdict != Verdict::kInvalid) {
    const ExportFileFields& f = r.fields;
    json["product"] = f.product;
    json["name"] = f.name;
    json["email"] = f.email;
    json["phone"] = f.phone;
    json["hwid"] = f.hwid;
    json["windows"] = f.windows;
    json["created"] = f.created;
  }
  json["warnings"] = r.warnings;
  if (r.verdict == Verdict::kInvalid) {
    json["error"] = {{"line", r.error.line}, {"column", r.error.column}, {"reason", r.error.reason}};
  }
  return Dumped(json) + "\n";
}

constexpr std::string_view kCsvHeader = "path,verdict,product,name,email,phone,hwid,windows,created,messages\r\n";

std::string CsvLine(const Checked& c) {
  const ExportFileReading& r = c.reading;
  const ExportFileFields& f = r.fields;
  std::vector<std::string> messages = r.warnings;
  if (r.verdict == Verdict::kInvalid) messages.push_back(ErrorText(r.error));
  const std::string joined = Joined(messages);
  const std::string_view cells[] = {
      c.path, VerdictName(r.verdict), f.product, f.name, f.email, f.phone, f.hwid, f.windows, f.created, joined};
  std::string line;
  for (const std::string_view cell : cells) line += (line.empty() ? "" : ",") + CsvField(cell);
  return line + "\r\n";
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
  return lower;
}

// What --duplicates keeps of a file that gave an HWID: what grouping and its lines need, no more, so
// that a run over thousands of files holds little per file.
struct Sighting {
  std::string path;
  std::string name;
  std::string email;
  std::string product;
  std::string created;
};

// HWIDs in files from more than one customer, a customer being a name and an e-mail address in any case.
std::string DuplicatesReport(const std::map<std::string, std::vector<Sighting>>& byHwid, Output output) {
  std::string report;
  std::size_t groups = 0;
  for (const auto& [hwid, files] : byHwid) {
    std::set<std::pair<std::string, std::string>> customers;
    for (const Sighting& s : files) customers.emplace(AsciiLower(s.name), AsciiLower(s.email));
    if (customers.size() < 2) continue;
    ++groups;
    if (output == Output::kJson) {
      Json list = Json::array();
      for (const Sighting& s : files) {
        list.push_back(
            {{"path", s.path}, {"name", s.name}, {"email", s.email}, {"product", s.product}, {"created", s.created}});
      }
      report += Dumped(Json{{"hwid", hwid}, {"customers", customers.size()}, {"files", list}}) + "\n";
    } else {
      report += hwid + ": " + std::to_string(files.size()) + " files from " + std::to_string(customers.size()) +
                " customers\n";
      for (const Sighting& s : files) {
        report += "  ";
        AppendShownText(report, s.path);
        report += "  ";
        AppendShownText(report, s.name);
        report += " <";
        AppendShownText(report, s.email);
        report += ">  " + s.created + "\n";
      }
    }
  }
  if (groups == 0 && output == Output::kText) report = "no HWID appears in files of different customers\n";
  return report;
}

// "checked 120 of 10000 files" on a terminal's stderr, once a run has taken longer than a moment.
class Progress {
 public:
  Progress(const CheckerSystem& checkerSystem, std::size_t fileCount)
      : system(checkerSystem),
        total(fileCount),
        shown(checkerSystem.stderrIsTerminal()),
        started(checkerSystem.milliseconds()) {}

  void Update(std::size_t done) {
    if (!shown) return;
    const std::uint64_t now = system.milliseconds();
    if (now - started < kDelayMilliseconds || (drawn && now - lastDrawn < kIntervalMilliseconds)) return;
    std::string line = "\rchecked " + std::to_string(done) + " of " + std::to_string(total) + " files";
    width = line.size() - 1;
    system.writeErr(line);
    drawn = true;
    lastDrawn = now;
  }

  // Before anything else is written where the line may stand, and at the end.
  void Clear() {
    if (!drawn) return;
    system.writeErr("\r" + std::string(width, ' ') + "\r");
    drawn = false;
  }

 private:
  static constexpr std::uint64_t kDelayMilliseconds = 500;
  static constexpr std::uint64_t kIntervalMilliseconds = 100;
  const CheckerSystem& system;
  std::size_t total;
  bool shown;
  std::uint64_t started;
  bool drawn = false;
  std::uint64_t lastDrawn = 0;
  std::size_t width = 0;
};

int CheckFiles(const Options& options, const CheckerSystem& system) {
  std::vector<FoundFile> files;
  for (const Argument& argument : options.paths) {
    const std::size_t before = files.size();
    system.collectFiles(argument.path, files);
    // A folder without a single candidate is most likely the wrong folder: say so rather than nothing.
    if (files.size() == before) {
      system.writeErr("mvhwid-check: no *.mvhwid or *.txt files in " + ShownText(argument.text) + "\n");
    }
  }

  Progress progress(system, files.size());
  // Each file's line is written once it is checked, so that a run cut short shows what it did.
  auto write = [&](std::string_view text) {
    progress.Clear();
    system.writeOut(text);
  };
  if (options.output == Output::kCsv && !options.duplicates) write(kCsvHeader);
  std::map<std::string, std::vector<Sighting>> byHwid;
  bool anyInvalid = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    Checked c = CheckFile(files[i], system);
    const ExportFileReading& r = c.reading;
    anyInvalid = anyInvalid || r.verdict == Verdict::kInvalid;
    if (!options.duplicates) {
      write(options.output == Output::kJson ? JsonLine(c) : options.output == Output::kCsv ? CsvLine(c) : TextLine(c));
    } else if (r.verdict == Verdict::kInvalid) {
      progress.Clear();
      system.writeErr(TextLine(c));
    } else if (!r.fields.hwid.empty()) {
      ExportFileFields& f = c.reading.fields;
      byHwid[f.hwid].push_back(
          {std::move(c.path), std::move(f.name), std::move(f.email), std::move(f.product), std::move(f.created)});
    }
    progress.Update(i + 1);
  }
  if (options.duplicates) write(DuplicatesReport(byHwid, options.output));
  progress.Clear();
  return anyInvalid ? kExitSomeInvalid : kExitAllReadable;
}

}  // namespace

std::string CsvField(std::string_view text) {
  // A spreadsheet opened by a double click evaluates a cell that starts like a formula, quoted or not.
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  const std::string defused = formula ? "'" + std::string(text) : std::string(text);
  text = defused;
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

int RunChecker(const std::vector<Argument>& arguments, const CheckerSystem& system) {
  Options options;
  const std::string error = ParseArguments(arguments, options);
  if (!error.empty()) {
    system.writeErr("mvhwid-check: " + error + " (see mvhwid-check --help)\n");
    return kExitUsage;
  }
  if (options.help) {
    system.writeOut(kUsage);
    return kExitAllReadable;
  }
  if (options.version) {
    system.writeOut("mvhwid-check " HWID_VERSION "\n");
    return kExitAllReadable;
  }
  if (options.same) return CompareHwidFiles(options.paths[0], options.paths[1], system);
  return CheckFiles(options, system);
}
