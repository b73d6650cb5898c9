/*
 * Opens, reads and appends to the desk's ledger, and maps the files it records onto paths on this
 * system. A DeskLedger is first placed (path, shown name, folder), then opened for reading or for
 * writing; writing holds the file against other runs, and the reading's state is moved into it.
 * Add applies each record to the state at once and chains the next line to it through lastLine,
 * but records reach the disk only on Flush. Seal appends a signed checkpoint over everything so
 * far and flushes it. Free functions rebuild identities and fields, follow supersedings to the
 * current licence, and move superseded files aside under unused names.
 */
#include "desk_ledger.h"

#include <algorithm>

#include "base64.h"
#include "hwid_derivation.h"
#include "licence_check.h"
#include "licence_signing.h"
#include "terminal_text.h"

namespace {

// Names MoveAside tries before it gives up: superseded/NAME, then STEM-2.EXT up to STEM-1000.EXT.
constexpr unsigned kMoveAttempts = 1000;

constexpr PathChar kSeparator = kBackslashSeparates ? '\\' : '/';

// Folds a character for path comparison. Where backslashes separate, '/' becomes '\\' and ASCII
// capitals become lower case; elsewhere characters compare exactly.
PathChar Folded(PathChar c) {
  if (!kBackslashSeparates) return c;
  if (c == PathChar('/')) return PathChar('\\');
  return c >= PathChar('A') && c <= PathChar('Z') ? PathChar(c - 'A' + 'a') : c;
}

// From the root on either system: "/x", "\\server\x" or "C:\x". A ledger may come from the other system.
bool FromRoot(std::string_view path) {
  if (path.starts_with('/') || path.starts_with('\\')) return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A path named in a ledger, in this system's spelling below `folder`.
NativePath Below(const NativePath& folder, std::string_view relative) {
  // `folder` ends in a separator, so the relative path is appended directly, and only the appended
  // part has its '/' turned to '\\'.
  NativePath path = folder + NativePathOf(relative);
  if (kBackslashSeparates)
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), PathChar('/'), PathChar('\\'));
  return path;
}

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
  // --ledger wins. Otherwise a trailing ".key" is replaced, so "desk.key" gives "desk.ledger". A
  // key named just ".key", or one without that ending, keeps its whole name: "desk.pem" gives
  // "desk.pem.ledger".
  if (options.ledger) return options.ledger->path;
  NativePath path = options.key ? options.key->path : NativePath();
  const NativePath keyExtension = Ascii<PathChar>(".key");
  if (path.size() > keyExtension.size() && path.ends_with(keyExtension)) path.resize(path.size() - keyExtension.size());
  return path + Ascii<PathChar>(kLedgerExtension);
}

std::string CheckpointAfter(std::string_view keyId, std::string_view privateKeyPem, std::size_t lines,
                            const std::string& last) {
  // The checkpoint is itself line lines+1, and it signs that count together with the last line's
  // hash; a failed signature gives an empty string.
  const std::string text = LedgerCheckpointText(keyId, lines + 1, last);
  const std::optional<LicenceSignature> signature = SignLicenceText(text, privateKeyPem);
  return signature ? LedgerCheckpointLine(keyId, lines + 1, EncodeBase64(*signature), last) : std::string();
}

std::string NewLedgerBytes(std::string_view keyId, std::string_view privateKeyPem, const UtcTime& now) {
  const std::string header = LedgerHeaderLine(keyId, FormatLicenceTime(now));
  const std::string checkpoint = CheckpointAfter(keyId, privateKeyPem, 1, LedgerLineSha256(header));
  return checkpoint.empty() ? checkpoint : header + checkpoint;
}

void DeskLedger::Place(const NativePath& ledgerPath, const LicenceToolSystem& system) {
  tool = &system;
  path = ledgerPath;
  shown = ShownPath(path);
  const NativePath full = system.absolutePath(path);
  // The folder is cut from the absolute path at the name, so it keeps the trailing separator that
  // Recorded and Below rely on.
  folder = full.substr(0, NameStart<PathChar>(full));
}

bool DeskLedger::Open(const Options& options, const LicenceToolSystem& system, LedgerAccess access, int& exit) {
  Place(LedgerPathOf(options), system);
  const std::string named = Quoted(shown);
  // Before the file is opened, a writer checks that --ledger does not pass by the key's own
  // ledger.
  if (access == LedgerAccess::kWrite && !OwnLedgerOnly(options, system, exit)) return false;
  LedgerOpening opening = system.openLedger(path, access);
  if (opening.missing) {
    exit = Trouble(system, "no ledger " + named + (options.ledger ? "" : " beside the key") + ": " + Advice());
    return false;
  }
  // Another run only blocks writing; a reader goes on, and ReadLedger is told the file is in use.
  if (access == LedgerAccess::kWrite && opening.inUse) {
    exit = Trouble(system, "the ledger " + named + " is in use by another run; try again when it has ended");
    return false;
  }
  if (!opening.error.empty()) {
    exit = Trouble(system, (access == LedgerAccess::kWrite ? "cannot open the ledger " + named + " to write to it: "
                                                           : "cannot read the ledger " + named + ": ") +
                               ShownText(opening.error));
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
  // lastLine chains the next added record to the last line read.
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
    // A ledger of another key is let go at once, so the failed run keeps no hold on it.
    held.reset();
    return false;
  }
  return true;
}

bool DeskLedger::Read(const Options& options, const LicenceToolSystem& system, int& exit) {
  return Open(options, system, LedgerAccess::kRead, exit);
}

void DeskLedger::Add(const std::string& line) {
  // The state knows the record before it reaches the disk. lastLine advances, so the next line
  // must be built with LicenceLine and the like only after this Add.
  ApplyLedgerLine(line, state);
  lastLine = LedgerLineSha256(line);
  pending += line;
  ++linesAdded;
}

std::string DeskLedger::CannotWrite(std::string_view why) const {
  return "cannot write the ledger " + Quoted(shown) + ": " + ShownText(why);
}

std::string DeskLedger::Flush() {
  // With nothing added there is nothing to write and no error.
  if (pending.empty()) return {};
  std::string error = held->Append(pending);
  // pending is cleared even when Append fails, so the next Flush does not write the failed records
  // again.
  pending.clear();
  return error;
}

std::size_t DeskLedger::LastCheckpointLine() const {
  // A checkpoint that Seal wrote in this run counts before any checkpoint that was read.
  return sealedAt != 0 ? sealedAt : reading.checkpoints.empty() ? 0 : reading.checkpoints.back().line;
}

std::string DeskLedger::Seal(const SigningKey& key) {
  const std::size_t line = reading.lines + linesAdded + 1;
  if (LastCheckpointLine() == line - 1) return {};
  sealedAt = line;
  const std::string checkpoint = CheckpointAfter(key.id, key.pem.text, line - 1, lastLine);
  if (checkpoint.empty()) return "could not sign its checkpoint: the cryptography provider failed";
  // The checkpoint is added like any record and flushed at once.
  Add(checkpoint);
  return Flush();
}

std::string DeskLedger::Recorded(const NativePath& file, bool& outside) const {
  const NativePath full = tool->absolutePath(file);
  // A file is inside only if its absolute path is longer than the folder and begins with it as
  // Folded compares, so on Windows case and separator spelling are ignored.
  outside = full.size() <= folder.size() || !std::equal(folder.begin(), folder.end(), full.begin(),
                                                        [](PathChar a, PathChar b) { return Folded(a) == Folded(b); });
  if (outside) return ShownPath(full);
  std::string relative = ShownPath(full.substr(folder.size()));
  // Relative names are always stored with '/', so a ledger reads the same on either system.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return relative;
}

bool DeskLedger::Outside(const LedgerLicence& licence) const {
  // A record marked outside, or a rooted path that Recorded places outside the folder, counts as
  // outside; any relative name is inside.
  if (licence.outside) return true;
  if (!FromRoot(licence.file)) return false;
  bool outside = false;
  Recorded(FileOf(licence), outside);
  return outside;
}

NativePath DeskLedger::FileOf(const LedgerLicence& licence) const {
  if (!FromRoot(licence.file)) return Below(folder, licence.file);
  NativePath asRecorded = NativePathOf(licence.file);
  if (licence.outside) return asRecorded;
  // Written before: the longest end of the path, in either system's spelling, that is in the desk's folder.
  std::vector<std::size_t> starts;
  // Each position after a '/' or '\\' starts an ending, and the first one that exists is the
  // longest. For "/old/desk/lic/a.lic" the tries are "old/desk/lic/a.lic", then "desk/lic/a.lic",
  // "lic/a.lic" and "a.lic", each below the folder.
  for (std::size_t at = 0; at < licence.file.size(); ++at) {
    if (licence.file[at] == '/' || licence.file[at] == '\\') starts.push_back(at + 1);
  }
  for (const std::size_t start : starts) {
    std::string end = licence.file.substr(start);
    std::replace(end.begin(), end.end(), '\\', '/');
    // A path ending in a separator gives an empty last ending, which would name the folder itself.
    if (end.empty()) continue;
    const NativePath inside = Below(folder, end);
    if (tool->pathExists(inside)) return inside;
  }
  return asRecorded;
}

// Dates as the licence spells them compare as text.
bool EndsBefore(const LedgerLicence& licence, const UtcTime& day) {
  // "never" is ruled out before the text comparison.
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
  // A chain longer than the number of licences, or one that names a licence not found, gives null.
  return nullptr;
}

std::string LicenceIdentity(const LicenceFields& fields) { return Sha256Hex(SignedText(fields).value_or("")); }

std::optional<LicenceFields> FieldsOfRecord(const LedgerLicence& licence, const std::string& keyId) {
  LicenceFields fields;
  fields.product = licence.product;
  fields.customer = licence.customer;
  fields.email = licence.email;
  fields.hwid = licence.hwid;
  // Any match text other than "tolerant" is read as exact.
  fields.match = licence.match == "tolerant" ? MatchRule::kTolerant : MatchRule::kExact;
  fields.guid = licence.guid;
  fields.systemUuid = licence.systemUuid;
  fields.cpu = licence.cpu;
  fields.features = licence.features;
  fields.keyId = keyId;
  UtcTime expires;
  if (licence.expires != "never") {
    if (!ReadLicenceDate(licence.expires, expires)) return std::nullopt;
    fields.expires = expires;
  }
  // The rebuilt fields count only if they hash back to the recorded identity, so a record whose
  // values no longer give the signed text yields nothing.
  if (!ReadLicenceTime(licence.issued, fields.issued) || LicenceIdentity(fields) != licence.identity) {
    return std::nullopt;
  }
  return fields;
}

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
  // No last day is written as "never", which FieldsOfRecord reads back as none.
  licence.expires = fields.expires ? FormatLicenceDate(*fields.expires) : "never";
  licence.test = test;
  return licence;
}

NativePath SupersededName(const NativePath& file, unsigned number) {
  // Example: ".../a/lic.txt" with number 3 gives ".../a/superseded/lic-3.txt"; a name without a
  // dot gets the number at its end.
  const std::size_t nameStart = NameStart<PathChar>(file);
  const NativePath name = file.substr(nameStart);
  const std::size_t dot = name.rfind(PathChar('.'));
  NativePath moved = file.substr(0, nameStart) + Ascii<PathChar>(kSupersededFolder) + kSeparator + name.substr(0, dot);
  if (number > 1) moved += Ascii<PathChar>("-" + std::to_string(number));
  if (dot != NativePath::npos) moved += name.substr(dot);
  return moved;
}

bool SamePath(const NativePath& a, const NativePath& b) {
  // Equal length is needed first, so "a" and "a/" differ even where they name one folder.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](PathChar x, PathChar y) { return Folded(x) == Folded(y); });
}

bool OwnLedgerOnly(const Options& options, const LicenceToolSystem& system, int& exit) {
  // A run is checked only when it names both --ledger and --key.
  if (!options.ledger || !options.key) return true;
  const NativePath own = OwnLedgerPathOf(options);
  // It is allowed when --ledger is the key's own ledger, or when the key has no ledger yet.
  if (SamePath(system.absolutePath(own), system.absolutePath(options.ledger->path)) || !system.pathExists(own)) {
    return true;
  }
  exit = Trouble(system, "the key " + PathOf(*options.key) + " keeps its ledger in " + Quoted(ShownPath(own)) +
                             ": a second ledger would not know what the first has issued (leave out --ledger)");
  return false;
}

NativePath OwnLedgerPathOf(const Options& options) {
  // The same rule as LedgerPathOf, with --ledger ignored.
  Options own = options;
  own.ledger.reset();
  return LedgerPathOf(own);
}

std::string MoveAside(const NativePath& from, const LicenceToolSystem& system, std::string& error) {
  const std::string file = ShownPath(from);
  // A file that is already gone gives an empty result and leaves `error` as the caller passed it.
  if (!system.pathExists(from)) return {};
  const std::size_t nameStart = NameStart<PathChar>(from);
  NativePath folder = from.substr(0, nameStart) + Ascii<PathChar>(kSupersededFolder);
  if (error = system.ensureFolder(folder); !error.empty()) {
    error = "cannot make " + Quoted(ShownPath(folder)) + ": " + ShownText(error);
    return {};
  }
  // A licence superseded twice under one name keeps both: the later one is numbered.
  for (unsigned n = 1; n <= kMoveAttempts; ++n) {
    // Names already taken are skipped. If a name is taken between the check and the move ("it
    // already exists"), the next number is tried; any other failure stops.
    const NativePath to = SupersededName(from, n);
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
