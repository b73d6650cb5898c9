#include "desk_ledger.h"

#include "hwid_derivation.h"
#include "licence_check.h"
#include "terminal_text.h"

namespace {

constexpr unsigned kMoveAttempts = 1000;

std::string Advice() {
  return "'mvhwid-licence ledger rebuild --key KEY --from DIR' makes it again from the licence files, "
         "'mvhwid-licence ledger new --key KEY' starts an empty one for a key that has issued nothing";
}

}  // namespace

int Trouble(const LicenceToolSystem& system, const std::string& error) {
  system.writeErr(std::string(kProgram) + error + "\n");
  return kExitUsageError;
}

NativePath LedgerPathOf(const Options& options) {
  if (options.ledger) return options.ledger->path;
  NativePath path = options.key ? options.key->path : NativePath();
  const NativePath keyExtension = Ascii<PathChar>(".key");
  if (path.size() > keyExtension.size() && path.ends_with(keyExtension)) path.resize(path.size() - keyExtension.size());
  return path + Ascii<PathChar>(kLedgerExtension);
}

std::string NewLedgerBytes(std::string_view keyId, const UtcTime& now) {
  return LedgerHeaderLine(keyId, FormatLicenceTime(now));
}

bool DeskLedger::Open(const Options& options, const LicenceToolSystem& system, LedgerAccess access, int& exit) {
  path = LedgerPathOf(options);
  shown = ShownPath(path);
  LedgerOpening opening = system.openLedger(path, access);
  const std::string named = Quoted(shown);
  if (opening.missing) {
    exit = Trouble(system, "no ledger " + named + (options.ledger ? "" : " beside the key") + ": " + Advice());
    return false;
  }
  if (access == LedgerAccess::kWrite && opening.inUse) {
    exit = Trouble(system, "the ledger " + named + " is in use by another run; try again when it has ended");
    return false;
  }
  if (!opening.error.empty()) {
    exit = Trouble(system, "cannot read the ledger " + named + ": " + ShownText(opening.error));
    return false;
  }
  reading = ReadLedger(opening.bytes, opening.inUse, opening.readingThreads);
  if (!reading.error.empty()) {
    std::string line = "the ledger " + named + " is broken: " + reading.error;
    if (reading.cutOff) line += "; 'mvhwid-licence ledger set-aside' moves the cut-off bytes beside it";
    exit = Trouble(system, line);
    return false;
  }
  // The reading keeps its counts; the state, the largest part, moves.
  state = std::move(reading.state);
  lastLine = reading.lastLineSha256;
  held = std::move(opening.file);
  return true;
}

bool DeskLedger::OpenForWriting(const Options& options, const LicenceToolSystem& system, std::string_view keyId,
                                int& exit) {
  if (!Open(options, system, LedgerAccess::kWrite, exit)) return false;
  if (state.keyId != keyId) {
    exit =
        Trouble(system, Quoted(shown) + " is the ledger of key " + state.keyId + ", not of key " + std::string(keyId));
    held.reset();
    return false;
  }
  return true;
}

bool DeskLedger::Read(const Options& options, const LicenceToolSystem& system, int& exit) {
  return Open(options, system, LedgerAccess::kRead, exit);
}

void DeskLedger::Add(const std::string& line) {
  ApplyLedgerLine(line, state);
  lastLine = LedgerLineSha256(line);
  pending += line;
}

std::string DeskLedger::Flush() {
  if (pending.empty()) return {};
  std::string error = held->Append(pending);
  pending.clear();
  return error;
}

// Dates as the licence spells them compare as text.
bool EndsBefore(const LedgerLicence& licence, const UtcTime& day) {
  return licence.expires != "never" && licence.expires < FormatLicenceDate(day);
}

const LedgerLicence* CurrentOf(const LedgerState& state, std::string_view identity) {
  const LedgerLicence* licence = state.Find(identity);
  // Each superseding names a licence recorded before it, so the walk ends.
  for (std::size_t steps = 0; licence != nullptr && steps <= state.licences.size(); ++steps) {
    const auto next = state.supersededBy.find(licence->identity);
    if (next == state.supersededBy.end()) return licence;
    licence = state.Find(next->second);
  }
  return nullptr;
}

std::string LicenceIdentity(const LicenceFields& fields) { return Sha256Hex(SignedText(fields).value_or("")); }

LedgerLicence LedgerRecordOf(const LicenceFields& fields, const std::string& file, const std::string& computer,
                             bool test) {
  LedgerLicence licence;
  licence.identity = LicenceIdentity(fields);
  licence.file = file;
  licence.product = fields.product;
  licence.customer = fields.customer;
  licence.email = fields.email;
  licence.computer = computer;
  licence.hwid = fields.hwid;
  licence.match = IsTolerant(fields) ? "tolerant" : "exact";
  licence.guid = fields.guid;
  licence.systemUuid = fields.systemUuid;
  licence.cpu = fields.cpu;
  licence.features = fields.features;
  licence.issued = FormatLicenceTime(fields.issued);
  licence.expires = fields.expires ? FormatLicenceDate(*fields.expires) : "never";
  licence.test = test;
  return licence;
}

std::string MoveAside(const std::string& file, const LicenceToolSystem& system, std::string& error) {
  const NativePath from = NativePathOf(file);
  if (!system.pathExists(from)) return {};
  const std::size_t nameStart = NameStart<PathChar>(from);
  NativePath folder = from.substr(0, nameStart) + Ascii<PathChar>(kSupersededFolder);
  if (error = system.ensureFolder(folder); !error.empty()) {
    error = "cannot make " + Quoted(ShownPath(folder)) + ": " + ShownText(error);
    return {};
  }
  folder += PathChar(kBackslashSeparates ? '\\' : '/');
  const NativePath name = from.substr(nameStart);
  const std::size_t dot = name.rfind(PathChar('.'));
  const NativePath stem = name.substr(0, dot);
  const NativePath extension = dot == NativePath::npos ? NativePath() : name.substr(dot);
  // A licence superseded twice under one name keeps both: the later one is numbered.
  for (unsigned n = 1; n <= kMoveAttempts; ++n) {
    const std::string number = "-" + std::to_string(n);
    NativePath to = folder + stem;
    if (n > 1) to += Ascii<PathChar>(number);
    to += extension;
    if (system.pathExists(to)) continue;
    error = system.moveFile(from, to);
    if (error.empty()) return ShownPath(to);
    if (error != "it already exists") {
      error = "cannot move " + Quoted(file) + " into " + Quoted(ShownPath(folder)) + ": " + ShownText(error);
      return {};
    }
  }
  error = "cannot move " + Quoted(file) + ": every name in " + Quoted(ShownPath(folder)) + " is taken";
  return {};
}
