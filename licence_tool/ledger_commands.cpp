// mvhwid-licence ledger new|rebuild|check|set-aside: making a ledger, making it again from the licence
// files, checking it, and moving a line cut off by a crash out of it.
#include <set>

#include "desk_ledger.h"
#include "hwid_derivation.h"
#include "licence_check.h"
#include "terminal_text.h"

namespace {

// A ledger is never replaced: the one there may be the only record of what was handled.
bool Absent(const NativePath& path, const LicenceToolSystem& system, int& exit) {
  if (!system.pathExists(path)) return true;
  exit = Trouble(system, Quoted(ShownPath(path)) + " already exists; a ledger is never replaced");
  return false;
}

int New(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  const NativePath path = LedgerPathOf(options);
  if (!Absent(path, system, exit)) return exit;
  if (const std::string error = system.writeNewFile(path, NewLedgerBytes(key.id, system.utcNow()), false);
      !error.empty()) {
    return Trouble(system, "cannot write " + Quoted(ShownPath(path)) + ": " + ShownText(error));
  }
  system.writeOut("wrote the ledger " + ShownText(ShownPath(path)) + " for key " + key.id + "\n");
  return kExitDone;
}

bool InSupersededFolder(const NativePath& path) {
  const std::size_t nameStart = NameStart<PathChar>(path);
  if (nameStart == 0) return false;
  const NativePath folder = path.substr(0, nameStart - 1);
  return folder.substr(NameStart<PathChar>(folder)) == Ascii<PathChar>(kSupersededFolder);
}

int Rebuild(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  const NativePath path = LedgerPathOf(options);
  if (!Absent(path, system, exit)) return exit;
  std::vector<FoundFile> files;
  system.collectLicences(options.from->path, files);
  const UtcTime now = system.utcNow();
  LedgerState state;
  Sha256Series lineHashes;
  std::string bytes = NewLedgerBytes(key.id, now);
  std::string last = LedgerLineSha256(bytes, lineHashes);
  std::size_t recorded = 0;
  std::size_t setAside = 0;
  std::size_t refused = 0;
  for (const FoundFile& file : files) {
    if (InSupersededFolder(file.path)) {
      ++setAside;
      continue;
    }
    FileRead read = file.error.empty() ? system.readFile(file.path, kMaxLicenceFileSize, file.named) : FileRead{};
    std::string why = !file.error.empty() ? file.error : read.error;
    const ParsedLicence parsed = why.empty() ? ParseLicence(read.bytes) : ParsedLicence{};
    if (why.empty() && !parsed.error.empty()) why = "no licence: " + parsed.error;
    if (why.empty() &&
        (parsed.fields.keyId != key.id ||
         VerifyLicenceSignature(parsed.signedText, parsed.signature, key.publicKey) != SignatureCheck::kGood)) {
      why = parsed.fields.keyId != key.id ? "signed by another key" : "bad signature: changed since it was signed";
    }
    if (!why.empty()) {
      system.writeErr(ShownText(file.shown) + ": not recorded: " + ShownText(why) + "\n");
      ++refused;
      continue;
    }
    const LicenceFields& fields = parsed.fields;
    // A licence whose last day was past when it was issued was made to test the vendor's program.
    const bool test = fields.expires && DayBefore(*fields.expires, fields.issued);
    LedgerLicence licence = LedgerRecordOf(fields, ShownPath(system.absolutePath(file.path)), {}, test);
    if (state.Find(licence.identity) != nullptr) continue;
    const std::string line = LedgerLicenceLine(licence, last);
    ApplyLedgerLine(line, state);
    last = LedgerLineSha256(line, lineHashes);
    bytes += line;
    ++recorded;
  }
  if (const std::string error = system.writeNewFile(path, bytes, false); !error.empty()) {
    return Trouble(system, "cannot write " + Quoted(ShownPath(path)) + ": " + ShownText(error));
  }
  system.writeOut("wrote the ledger " + ShownText(ShownPath(path)) + ": " + std::to_string(recorded) +
                  (recorded == 1 ? " licence" : " licences") + " recorded, " + std::to_string(setAside) +
                  " in superseded folders left out. Not recovered: which received files were handled and why "
                  "some gave none; the next issue over a folder handles its files again, and finds the licences "
                  "they gave as already issued\n");
  return refused > 0 ? kExitNotDone : kExitDone;
}

int Check(const Options& options, const LicenceToolSystem& system) {
  DeskLedger ledger;
  int exit = kExitDone;
  if (!ledger.Read(options, system, exit)) return exit;
  std::size_t current = 0;
  for (const LedgerLicence& licence : ledger.state.licences) current += ledger.state.Current(licence) ? 1U : 0U;
  system.writeOut(ShownText(ledger.shown) + ": whole: " + std::to_string(ledger.Reading().lines) + " lines, key " +
                  ledger.state.keyId + ", " + std::to_string(ledger.state.licences.size()) + " licences (" +
                  std::to_string(current) + " current), " + std::to_string(ledger.state.received.size()) +
                  " received files\n");
  return kExitDone;
}

constexpr unsigned kAsideAttempts = 1000;

int SetAside(const Options& options, const LicenceToolSystem& system) {
  const NativePath path = LedgerPathOf(options);
  const std::string shown = Quoted(ShownPath(path));
  LedgerOpening opening = system.openLedger(path, LedgerAccess::kWrite);
  if (opening.inUse) return Trouble(system, "the ledger " + shown + " is in use by another run");
  if (!opening.error.empty()) return Trouble(system, "cannot read the ledger " + shown + ": " + opening.error);
  const LedgerReading reading = ReadLedger(opening.bytes, false, opening.readingThreads);
  if (!reading.cutOff) {
    if (!reading.error.empty()) {
      return Trouble(system, "the ledger " + shown + " is broken: " + reading.error +
                                 "; set-aside moves only a last line that a crash cut off");
    }
    system.writeOut(ShownText(ShownPath(path)) + ": nothing to set aside: its last line is whole\n");
    return kExitDone;
  }
  if (reading.lines == 0) {
    return Trouble(system, "the ledger " + shown + " has no whole line: make it again with ledger rebuild");
  }
  const std::string cut = opening.bytes.substr(reading.wholeBytes);
  for (unsigned n = 1; n <= kAsideAttempts; ++n) {
    const NativePath aside = path + Ascii<PathChar>(".cut-" + std::to_string(n));
    if (system.pathExists(aside)) continue;
    const std::string asideShown = ShownPath(aside);
    if (const std::string error = system.writeNewFile(aside, cut, false); !error.empty()) {
      return Trouble(system, "cannot write " + Quoted(asideShown) + ": " + ShownText(error));
    }
    system.writeOut("moving the " + std::to_string(cut.size()) + " bytes of line " + std::to_string(reading.lines + 1) +
                    ", cut off, from " + ShownText(ShownPath(path)) + " into " + ShownText(asideShown) + "\n");
    const std::string line = LedgerSetAsideLine(asideShown, cut.size(), reading.lastLineSha256);
    std::string error = opening.file->CutTo(reading.wholeBytes);
    if (error.empty()) error = opening.file->Append(line);
    if (!error.empty()) return Trouble(system, "cannot change the ledger " + shown + ": " + ShownText(error));
    return kExitDone;
  }
  return Trouble(system, "every name for the cut-off bytes beside " + shown + " is taken");
}

}  // namespace

int LedgerCommand(const Options& options, const LicenceToolSystem& system) {
  if (options.ledgerAction == "new") return New(options, system);
  if (options.ledgerAction == "rebuild") return Rebuild(options, system);
  if (options.ledgerAction == "check") return Check(options, system);
  return SetAside(options, system);
}
