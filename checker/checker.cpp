/*
 * Runs the command-line checker. It parses the arguments into Options, then prints help or the
 * version, passes two paths to CompareHwidFiles for --same, or checks every file found under the
 * given paths. Each file goes through CheckFile, which reads it within kMaxExportFileSize and
 * classifies it. The per-file view writes a text, JSON or CSV line at once. The group views
 * collect one Sighting per file in a map keyed by HWID and write one report at the end. All input
 * and output passes through CheckerSystem, and the Progress line on stderr is cleared before
 * anything else is written.
 */
#include "checker.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "checked_file.h"
#include "csv_field.h"
#include "machines.h"
#include "stated_identity.h"
#include "terminal_text.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kUsage =
    "usage: mvhwid-check [--json | --csv] FILE|FOLDER|-...\n"
    "       mvhwid-check [--json] --duplicates [--all] | --customers FILE|FOLDER|-...\n"
    "       mvhwid-check --same A B\n"
    "\n"
    "Checks what customers send: .mvhwid exports, \"mvhwid report\" outputs and texts holding an HWID.\n"
    "A folder is searched for *.mvhwid, *.json and *.txt files, subfolders included; - is standard input.\n"
    "  (default)     one line per file: the path, the verdict, the HWID or the first error\n"
    "  --json        one JSON object per line, for a licensing system\n"
    "  --csv         a CSV table with a header row, for a spreadsheet or a licensing system\n"
    "  --duplicates  each HWID found under two computers or customers, and why (text or --json);\n"
    "                with --all also each PC sent more than once\n"
    "  --customers   each customer with their HWIDs, oldest first (text or --json)\n"
    "  --same A B    compare two files of one machine: exports, reports or HWIDs\n"
    "  -h, --help, --version\n"
    "\n"
    "Exit status: 0 every file gave an HWID (--same: the same HWID); 1 some file gave none (--same: the\n"
    "HWIDs differ); 2 a usage error, or a path named here that is missing or cannot be read.\n";

enum class Output { kText, kJson, kCsv };
enum class View { kFiles, kDuplicates, kCustomers, kSame };

struct Options {
  Output output = Output::kText;
  View view = View::kFiles;
  bool help = false;
  bool version = false;
  bool all = false;  // --duplicates: also PCs sent more than once
  std::vector<Argument> paths;
};

// Ours, because Debian's argument libraries report errors by throwing and the Windows build has no
// exceptions; the grammar is a handful of flags and paths. Returns an error text, or empty.
std::string ParseArguments(const std::vector<Argument>& arguments, Options& options) {
  bool optionsEnded = false;
  bool outputChosen = false;
  bool viewChosen = false;
  for (const Argument& argument : arguments) {
    const std::string_view text = argument.text;
    // An argument is a path when options have ended, when it is empty, when it does not start with
    // '-', or when it is exactly '-' (standard input). '--' itself ends options and is not kept.
    if (optionsEnded || text.empty() || text[0] != '-' || text == "-") {
      options.paths.push_back(argument);
    } else if (text == "--") {
      optionsEnded = true;
    } else if (text == "--json" || text == "--csv") {
      if (outputChosen) return "--json and --csv exclude each other";
      outputChosen = true;
      options.output = text == "--json" ? Output::kJson : Output::kCsv;
    } else if (text == "--duplicates" || text == "--customers" || text == "--same") {
      if (viewChosen) return "--duplicates, --customers and --same exclude each other";
      viewChosen = true;
      options.view = text == "--duplicates"  ? View::kDuplicates
                     : text == "--customers" ? View::kCustomers
                                             : View::kSame;
    } else if (text == "--all") {
      options.all = true;
    } else if (text == "--help" || text == "-h") {
      options.help = true;
    } else if (text == "--version") {
      options.version = true;
    } else {
      return "unknown option " + ShownText(text);
    }
  }
  // Help and version win over every later check, so '--help --csv --duplicates' still prints the
  // usage.
  if (options.help || options.version) return {};
  if (options.all && options.view != View::kDuplicates) return "--all goes with --duplicates";
  if (options.view == View::kSame) {
    if (outputChosen) return "--same takes no other option";
    if (options.paths.size() != 2) return "--same takes exactly two files";
    return {};
  }
  if (options.view != View::kFiles && options.output == Output::kCsv) {
    return "--duplicates and --customers list groups: use them without --csv";
  }
  if (options.paths.empty()) return "no file or folder given";
  return {};
}

// What the file allows a licence to hold on: a verdict says whether the file is sound, a note whether
// the machine it describes can be told apart.
std::vector<std::string> IdentityNotes(const ReceivedFile& received) {
  const ExportFileReading& r = received.reading;
  // A file that is invalid, or sound but without an HWID, gets no notes, because its verdict
  // already says so.
  if (r.verdict == Verdict::kInvalid || r.fields.hwid.empty()) return {};
  std::vector<std::string> notes;
  const StatedIdentity identity = StatedIdentityOf(received);
  if (const std::string why = NoIdentityReason(identity); !why.empty()) {
    notes.push_back("no licence can be bound to it: " + why);
  } else if (identity.sharedSystemUuid) {
    notes.push_back("only an exact licence can be bound to it: " + NoTolerantReason(identity));
  }
  // Only exports are asked for a customer; reports and bare HWIDs never get this note.
  if (received.kind == ReceivedKind::kExport && r.fields.name.empty() && r.fields.email.empty()) {
    notes.emplace_back(
        "no licence can be issued from it until the customer is known (the desk may give --customer and --email)");
  }
  return notes;
}

std::string ErrorText(const ReadError& error) {
  if (error.line == 0) return error.reason;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.reason;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  // '; ' goes between texts but not before the first: {"a", "b"} becomes "a; b".
  for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
  return joined;
}

// The path and the computer are strangers' text here: the HWID is hex, and verdicts and messages are
// ours or escaped where they quote a file.
std::string TextLine(const CheckedFile& c) {
  const ExportFileReading& r = c.received.reading;
  std::string line = ShownText(c.path);
  if (r.verdict == Verdict::kInvalid) {
    // An invalid file reads as path:line:column: invalid: reason, or without the position when its
    // line is 0.
    if (r.error.line != 0) line += ":" + std::to_string(r.error.line) + ":" + std::to_string(r.error.column);
    return line + ": invalid: " + r.error.reason + "\n";
  }
  line += ": " + std::string(VerdictName(r.verdict)) + ": ";
  line += r.fields.hwid.empty() ? "-" : r.fields.hwid;
  std::vector<std::string> notes;
  if (c.received.kind == ReceivedKind::kReport) {
    notes.push_back(c.computer.empty() ? "a report" : "a report of " + ShownText(c.computer));
    if (c.received.request) {
      const ExportFileFields& f = r.fields;
      // A request names the customer by whichever of name and e-mail is present: both give 'Name
      // <mail>', only a name gives 'Name (no e-mail)', and only an e-mail gives '<mail>'.
      std::string who = f.name.empty()    ? "<" + f.email + ">"
                        : f.email.empty() ? f.name + " (no e-mail)"
                                          : f.name + " <" + f.email + ">";
      notes.push_back("a request for " + f.product + " by " + ShownText(who));
    }
  } else if (c.received.kind == ReceivedKind::kHwid) {
    notes.emplace_back("an HWID alone");
  }
  notes.insert(notes.end(), r.warnings.begin(), r.warnings.end());
  // Kind notes and the reading's warnings share one parenthesis; the file's identity notes follow,
  // each after '; note: '.
  if (!notes.empty()) line += " (" + Joined(notes) + ")";
  for (const std::string& note : c.notes) line += "; note: " + note;
  return line + "\n";
}

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

std::string JsonLine(const CheckedFile& c) {
  const ExportFileReading& r = c.received.reading;
  Json json = {{"path", c.path}, {"verdict", VerdictName(r.verdict)}};
  // Fields are written only for a file that is not invalid; warnings, computer, kind and notes are
  // always present.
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
  json["computer"] = TextOrNull(c.computer);
  json["kind"] = TextOrNull(std::string(ReceivedKindName(c.received.kind)));
  json["notes"] = c.notes;
  return DumpedJson(json) + "\n";
}

constexpr std::string_view kCsvHeader =
    "path,verdict,product,name,email,phone,hwid,windows,created,messages,computer,kind,notes\r\n";

std::string CsvLine(const CheckedFile& c) {
  const ExportFileReading& r = c.received.reading;
  const ExportFileFields& f = r.fields;
  std::vector<std::string> messages = r.warnings;
  if (r.verdict == Verdict::kInvalid) messages.push_back(ErrorText(r.error));
  const std::string joined = Joined(messages);
  const std::string notes = Joined(c.notes);
  // The 13 cells follow kCsvHeader column for column. An invalid file's error joins its warnings
  // in the messages cell, and every cell passes through CsvField.
  const std::string_view cells[] = {c.path,     VerdictName(r.verdict),
                                    f.product,  f.name,
                                    f.email,    f.phone,
                                    f.hwid,     f.windows,
                                    f.created,  joined,
                                    c.computer, ReceivedKindName(c.received.kind),
                                    notes};
  std::string line;
  for (const std::string_view cell : cells) line += (line.empty() ? "" : ",") + CsvField(cell);
  return line + "\r\n";
}

// "checked 120 of 10000 files" on a terminal's stderr, once a run has taken longer than a moment.
class Progress {
 public:
  // The line is drawn only when stderr is a terminal, and the start time taken here is what the
  // 500 ms delay counts from.
  Progress(const CheckerSystem& checkerSystem, std::size_t fileCount)
      : system(checkerSystem),
        total(fileCount),
        shown(checkerSystem.stderrIsTerminal()),
        started(checkerSystem.milliseconds()) {}

  void Update(std::size_t done) {
    if (!shown) return;
    const std::uint64_t now = system.milliseconds();
    // Nothing is drawn until 500 ms after the start, then at most once per 100 ms: a 300 ms run
    // never draws, while a 2 s run draws about 15 times.
    if (now - started < kDelayMilliseconds || (drawn && now - lastDrawn < kIntervalMilliseconds)) return;
    std::string line = "\rchecked " + std::to_string(done) + " of " + std::to_string(total) + " files";
    // The width leaves out the leading '\r', so Clear overwrites exactly the characters drawn:
    // "checked 1 of 2 files" gives 20.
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
    // collectFiles appends, so comparing sizes tells how many files this one argument produced.
    const std::size_t before = files.size();
    system.collectFiles(argument.path, files);
    // A folder without a single candidate is most likely the wrong folder: say so rather than nothing.
    if (files.size() == before) {
      system.writeErr("mvhwid-check: no *.mvhwid, *.json or *.txt files in " + ShownText(ShownPath(argument.path)) +
                      "\n");
    }
  }

  Progress progress(system, files.size());
  // Each file's line is written once it is checked, so that a run cut short shows what it did.
  auto write = [&](std::string_view text) {
    // Clearing first keeps a progress line from being left in front of the output on a shared
    // terminal.
    progress.Clear();
    system.writeOut(text);
  };
  if (options.output == Output::kCsv) write(kCsvHeader);
  std::map<std::string, std::vector<Sighting>> byHwid;
  bool anyWithoutHwid = false;
  bool anyUnreadable = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    CheckedFile c = CheckFile(files[i], system);
    ExportFileReading& r = c.received.reading;
    const bool gaveHwid = r.verdict != Verdict::kInvalid && !r.fields.hwid.empty();
    anyWithoutHwid = anyWithoutHwid || !gaveHwid;
    anyUnreadable = anyUnreadable || c.unreadable;
    if (options.view == View::kFiles) {
      write(options.output == Output::kJson ? JsonLine(c) : options.output == Output::kCsv ? CsvLine(c) : TextLine(c));
    } else if (!gaveHwid) {
      progress.Clear();
      // In the group views a file without an HWID goes to stderr, so the report on stdout holds
      // only grouped files; an invalid file keeps its full text line.
      system.writeErr(r.verdict == Verdict::kInvalid ? TextLine(c) : ShownText(c.path) + ": no HWID\n");
    } else {
      ExportFileFields& f = r.fields;
      // Fields are moved out of c, which is not read again. The map orders HWIDs by string, and
      // each HWID's sightings stay in the order the files were checked.
      byHwid[f.hwid].push_back({std::move(c.path), std::move(f.name), std::move(f.email), std::move(f.product),
                                std::move(f.created), std::move(c.computer), c.received.kind});
    }
    progress.Update(i + 1);
  }
  const GroupOutput groupOutput = options.output == Output::kJson ? GroupOutput::kJson : GroupOutput::kText;
  if (options.view == View::kDuplicates) write(DuplicatesReport(byHwid, groupOutput, options.all));
  if (options.view == View::kCustomers) write(CustomersReport(byHwid, groupOutput));
  progress.Clear();
  // An unreadable named path outranks files without an HWID: with both, the exit status is 2, not
  // 1.
  if (anyUnreadable) return kExitUsage;
  return anyWithoutHwid ? kExitSomeWithoutHwid : kExitAllGaveHwid;
}

}  // namespace

CheckedFile CheckFile(const FoundFile& file, const CheckerSystem& system) {
  CheckedFile checked{file.shown, {}, {}, false, {}};
  ExportFileReading& reading = checked.received.reading;
  if (!file.error.empty()) {
    reading.error = {0, 0, file.error};
    // A collection error raises the exit status to 2 only for a path named on the command line;
    // files found inside a folder only carry the error.
    checked.unreadable = file.named;
    return checked;
  }
  // file.named is passed as followLink, so a link is followed only for a path named on the command
  // line.
  const FileRead read = system.readFile(file.path, kMaxExportFileSize, file.named);
  if (!read.error.empty()) {
    // An error saying the path is not a file is shown as it stands and never raises the exit
    // status; other errors get the 'cannot read: ' prefix.
    reading.error = {0, 0, read.notAFile ? read.error : "cannot read: " + read.error};
    checked.unreadable = file.named && !read.notAFile;
  } else if (read.size > kMaxExportFileSize || read.bytes.size() > kMaxExportFileSize) {
    reading = TooLargeExportFile(std::max<std::uint64_t>(read.size, read.bytes.size()));
  } else {
    checked.received = ReadReceivedFile(read.bytes);
    checked.computer = ComputerOf(checked.received, file.shown);
    checked.notes = IdentityNotes(checked.received);
  }
  return checked;
}

std::string DumpedJson(const Json& json) { return json.dump(-1, ' ', true, Json::error_handler_t::replace); }

int RunChecker(const std::vector<Argument>& arguments, const CheckerSystem& system) {
  Options options;
  const std::string error = ParseArguments(arguments, options);
  if (!error.empty()) {
    system.writeErr("mvhwid-check: " + error + " (see mvhwid-check --help)\n");
    return kExitUsage;
  }
  // Help is checked before version, so with both only the usage is printed; either one exits 0.
  if (options.help) {
    system.writeOut(kUsage);
    return kExitAllGaveHwid;
  }
  if (options.version) {
    system.writeOut("mvhwid-check " HWID_VERSION "\n");
    return kExitAllGaveHwid;
  }
  if (options.view == View::kSame) return CompareHwidFiles(options.paths[0], options.paths[1], system);
  return CheckFiles(options, system);
}
