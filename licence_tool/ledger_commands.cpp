// mvhwid-licence ledger new|rebuild|check|set-aside: making a ledger, making it again from the licence
// files, checking it, and moving a line cut off by a crash out of it.
#include <set>

#include "base64.h"
#include "desk_ledger.h"
#include "hwid_derivation.h"
#include "ledger_seats.h"
#include "licence_check.h"
#include "licence_crypto.h"
#include "licence_signing.h"
#include "recovery.h"
#include "terminal_text.h"

namespace {

// A ledger is never replaced: the one there may be the only record of what was handled. Nor does a key
// get a second one, which would not know what the first has issued.
bool Absent(const NativePath& path, const Options& options, const LicenceToolSystem& system, int& exit) {
  const NativePath own = OwnLedgerPathOf(options);
  // Absolute paths are compared so that the key's own ledger, whether named relatively or
  // absolutely, passes here and falls to the existence check below. Any other ledger name is
  // refused once the key's own ledger exists.
  if (!SamePath(system.absolutePath(own), system.absolutePath(path)) && system.pathExists(own)) {
    exit = Trouble(system, "the key " + PathOf(*options.key) + " has its ledger already, " + Quoted(ShownPath(own)) +
                               "; a key keeps one ledger");
    return false;
  }
  if (!system.pathExists(path)) return true;
  exit = Trouble(system, Quoted(ShownPath(path)) + " already exists; a ledger is never replaced");
  return false;
}

// Writes a ledger holding only its header and a checkpoint signed with the key. The ledger path
// must be free, and the key must have no other ledger.
int New(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  const NativePath path = LedgerPathOf(options);
  if (!Absent(path, options, system, exit)) return exit;
  const std::string bytes = NewLedgerBytes(key.id, key.pem.text, system.utcNow());
  // NewLedgerBytes returns empty when signing fails, so nothing is written.
  if (bytes.empty()) return Trouble(system, "the ledger's checkpoint could not be signed: the provider failed");
  if (const std::string error = system.writeNewFile(path, bytes, false); !error.empty()) {
    return Trouble(system, "cannot write " + Quoted(ShownPath(path)) + ": " + ShownText(error));
  }
  system.writeOut("wrote the ledger " + ShownText(ShownPath(path)) + " for key " + key.id + "\n");
  return kExitDone;
}

// True when the file's folder is itself named kSupersededFolder. For "d/S/x", where S is that
// name, the name starts at 4, the folder is "d/S" and its own name is "S". A bare name with no
// folder gives nameStart 0 and is never in one.
bool InSupersededFolder(const NativePath& path) {
  const std::size_t nameStart = NameStart<PathChar>(path);
  if (nameStart == 0) return false;
  // nameStart - 1 drops the single separator before the file's name.
  const NativePath folder = path.substr(0, nameStart - 1);
  return folder.substr(NameStart<PathChar>(folder)) == Ascii<PathChar>(kSupersededFolder);
}

// Rebuilds a ledger from the licence files under --from. Each file must carry this key's number
// and a good signature. Each is recorded once, in a line chained to the hash of the line before
// it, and one checkpoint over all of them closes the ledger.
int Rebuild(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  const NativePath path = LedgerPathOf(options);
  if (!Absent(path, options, system, exit)) return exit;
  DeskLedger placed;
  // Placing the ledger before any file is read lets Recorded give each licence file's path as the
  // ledger will record it, and tell whether it lies outside.
  placed.Place(path, system);
  std::vector<FoundFile> files;
  system.collectLicences(options.from->path, files);
  const UtcTime now = system.utcNow();
  LedgerState state;
  Sha256Series lineHashes;
  std::string bytes = LedgerHeaderLine(key.id, FormatLicenceTime(now));
  // last always holds the hash of the newest line, so the next line can chain to it. It starts
  // from the header.
  std::string last = LedgerLineSha256(bytes, lineHashes);
  std::size_t recorded = 0;
  std::size_t setAside = 0;
  std::size_t refused = 0;
  for (const FoundFile& file : files) {
    // Files in a superseded folder are only counted, never recorded.
    if (InSupersededFolder(file.path)) {
      ++setAside;
      continue;
    }
    // A file the collection already failed on is not read, and its collection error is the reason
    // shown.
    FileRead read = file.error.empty() ? system.readFile(file.path, kMaxLicenceFileSize, file.named) : FileRead{};
    std::string why = !file.error.empty() ? file.error : read.error;
    const ParsedLicence parsed = why.empty() ? ParseLicence(read.bytes) : ParsedLicence{};
    if (why.empty() && !parsed.error.empty()) why = "no licence: " + parsed.error;
    if (why.empty() &&
        (parsed.fields.keyId != key.id ||
         VerifyLicenceSignature(parsed.signedText, parsed.signature, key.publicKey) != SignatureCheck::kGood)) {
      // The key number is tested first, so a licence of another key is reported as such and not as
      // a bad signature.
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
    bool outside = false;
    LedgerLicence licence = LedgerRecordOf(fields, placed.Recorded(file.path, outside), {}, test);
    licence.outside = outside;
    // The same signed licence found in two places is recorded once. The second copy is not counted
    // as refused.
    if (state.Find(licence.identity) != nullptr) continue;
    const std::string line = LedgerLicenceLine(licence, last);
    // Applied before the next file, so that state.Find sees this identity when a copy turns up
    // later.
    ApplyLedgerLine(line, state);
    last = LedgerLineSha256(line, lineHashes);
    bytes += line;
    ++recorded;
  }
  // The checkpoint covers the header and every licence line. With 3 licences recorded it covers 4
  // lines.
  bytes += CheckpointAfter(key.id, key.pem.text, recorded + 1, last);
  if (const std::string error = system.writeNewFile(path, bytes, false); !error.empty()) {
    return Trouble(system, "cannot write " + Quoted(ShownPath(path)) + ": " + ShownText(error));
  }
  system.writeOut("wrote the ledger " + ShownText(ShownPath(path)) + ": " + std::to_string(recorded) +
                  (recorded == 1 ? " licence" : " licences") + " recorded, " + std::to_string(setAside) +
                  " in superseded folders left out. Not recovered: which received files were handled and why "
                  "some gave none and the computers' names; which licences were retired or moved, and the "
                  "vendor's limits (a retired licence's file in superseded/ is left out, its seat's moves "
                  "count from none, and ledger limits sets the limits again); the next issue "
                  "over a folder handles its files again, and finds the licences they gave as already issued\n");
  // The ledger is still written when files were refused, but the run reports not done so the
  // refusals are not missed.
  return refused > 0 ? kExitNotDone : kExitDone;
}

// The public half to check the checkpoints with: --pub, or the key's; false after writing why not.
bool CheckingKey(const Options& options, const LicenceToolSystem& system, std::optional<PublicKey>& key, int& exit) {
  // --pub is used over --key when both are given. With neither, this returns true and leaves key
  // empty, and the checkpoints go unchecked.
  if (options.pub) {
    std::string error;
    const std::optional<std::string> pem = ReadNamed(*options.pub, kMaxKeyFileSize, system, error);
    if (!pem) {
      exit = Usage(system, error);
      return false;
    }
    key = ReadPublicKeyPem(*pem);
    if (!key) exit = Usage(system, PathOf(*options.pub) + " is no P-256 public key PEM");
    return key.has_value();
  }
  if (options.key) {
    SigningKey signing;
    if (!ReadSigningKey(options, system, signing, exit)) return false;
    key = signing.publicKey;
  }
  return true;
}

// Every current licence against its file: there, and holding the signed text the ledger records.
std::size_t CheckFiles(const DeskLedger& ledger, const std::optional<PublicKey>& key, const LicenceToolSystem& system) {
  // Counts the current licences whose file is missing, unreadable, not a licence, or different
  // from the record. Each one is reported as it is found.
  std::size_t differ = 0;
  for (const LedgerLicence& licence : ledger.state.licences) {
    if (!ledger.state.Current(licence)) continue;
    const NativePath file = ledger.FileOf(licence);
    const FileRead read = system.readFile(file, kMaxLicenceFileSize, false);
    std::string why;
    if (!read.error.empty()) {
      // pathExists separates a file that is gone from one that is there but cannot be read.
      why = system.pathExists(file) ? "cannot read: " + read.error : "missing";
    } else {
      const ParsedLicence parsed = ParseLicence(read.bytes);
      if (!parsed.error.empty()) {
        why = "no licence: " + parsed.error;
      } else if (Sha256Hex(parsed.signedText) != licence.identity) {
        why = "holds another licence than the ledger records (" + parsed.fields.customer + ", " +
              parsed.fields.product + ")";
      } else if (key && VerifyLicenceSignature(parsed.signedText, parsed.signature, *key) != SignatureCheck::kGood) {
        why = "bad signature: changed since it was signed";
      }
    }
    if (why.empty()) continue;
    ++differ;
    system.writeOut(ShownText(ShownPath(file)) + ": " + ShownText(why) + " (the current licence for " +
                    Quoted(licence.customer) + ")\n");
  }
  return differ;
}

int Check(const Options& options, const LicenceToolSystem& system) {
  std::optional<PublicKey> key;
  int exit = kExitDone;
  if (!CheckingKey(options, system, key, exit)) return exit;
  DeskLedger ledger;
  if (!ledger.Read(options, system, exit)) return exit;
  const LedgerReading& reading = ledger.Reading();
  std::size_t current = 0;
  // Retired or superseded licences stay in state.licences, so only those still current are counted
  // here.
  for (const LedgerLicence& licence : ledger.state.licences) current += ledger.state.Current(licence) ? 1U : 0U;
  system.writeOut(ShownText(ledger.shown) + ": whole: " + std::to_string(reading.lines) + " lines, key " +
                  ledger.state.keyId + ", " + std::to_string(ledger.state.licences.size()) + " licences (" +
                  std::to_string(current) + " current), " + std::to_string(ledger.state.received.size()) +
                  " received files, " + SeatsSummary(ledger.state) + "\n");
  // A key of another number would fail every checkpoint. This names the real cause instead.
  if (key && LicenceKeyId(*key) != ledger.state.keyId) {
    return Trouble(system, Quoted(ledger.shown) + " is the ledger of key " + ledger.state.keyId + ", not of key " +
                               LicenceKeyId(*key));
  }
  // The checkpoints: each one's signature covers every line before it.
  std::size_t holds = 0;  // the line of the last checkpoint that holds
  // Without a key the loop stops at once, and holds stays 0.
  for (const LedgerCheckpoint& checkpoint : reading.checkpoints) {
    if (!key) break;
    const std::optional<std::vector<std::uint8_t>> signature = DecodeBase64(checkpoint.signature);
    LicenceSignature bytes{};
    // The decoded signature must be exactly as long as a LicenceSignature. Only then does the
    // comma expression copy it and verify it, so a wrong length never reaches the copy.
    const bool good = signature && signature->size() == bytes.size() &&
                      (std::copy(signature->begin(), signature->end(), bytes.begin()),
                       VerifyLicenceSignature(checkpoint.signedText, bytes, *key) == SignatureCheck::kGood);
    if (!good) {
      return Trouble(system, Quoted(ledger.shown) + " was changed: the checkpoint at line " +
                                 std::to_string(checkpoint.line) + " does not hold, so a line from line " +
                                 std::to_string(holds + 1) +
                                 " on was edited, deleted or moved and the lines chained "
                                 "again by someone without the key (restore the ledger from its backup)");
    }
    holds = checkpoint.line;
  }
  const std::size_t last = reading.checkpoints.empty() ? 0 : reading.checkpoints.back().line;
  std::string sealed =
      key ? std::to_string(reading.checkpoints.size()) + " checkpoints hold"
          : std::to_string(reading.checkpoints.size()) + " checkpoints, not checked (--key or --pub checks them)";
  bool open = false;
  if (last == 0) {
    sealed += "; no checkpoint yet: the next run that writes seals every line";
    open = true;
  } else if (last < reading.lines) {
    sealed += last + 1 == reading.lines
                  ? "; line " + std::to_string(reading.lines) + " follows"
                  : "; lines " + std::to_string(last + 1) + "-" + std::to_string(reading.lines) + " follow";
    sealed += " the last checkpoint (line " + std::to_string(last) +
              "): a run that has not ended or was stopped wrote them, or a hand added them";
    open = true;
  } else {
    sealed += ", the last at the last line";
  }
  system.writeOut(ShownText(ledger.shown) + ": " + sealed + "\n");
  const std::size_t differ = options.files ? CheckFiles(ledger, key, system) : 0;
  if (options.files) {
    // differ counts only current licences, and min keeps the unsigned subtraction from wrapping.
    system.writeOut(ShownText(ledger.shown) + ": " + std::to_string(current - std::min(current, differ)) + " of " +
                    std::to_string(current) + " current licences match their files\n");
  }
  // Unsealed lines count against the ledger only when a key checked the checkpoints. Any file that
  // differs always does.
  return (open && key) || differ > 0 ? kExitNotDone : kExitDone;
}

// Bounds the names tried for the cut bytes, from ".cut-1" to ".cut-1000".
constexpr unsigned kAsideAttempts = 1000;

// What the cut-off bytes were to record, as far as they show it, and what settles it.
std::string CutRecord(std::string_view cut) {
  // The cut bytes are searched as raw text, in this order, and the first record kind found decides
  // the answer.
  if (cut.find("\"record\":\"licence\"") != std::string_view::npos) {
    return "it recorded a licence: the next issue over the files it came from finds its file and records it "
           "again ('ledger check --files' lists the current licences against their files)";
  }
  if (cut.find("\"record\":\"received\"") != std::string_view::npos) {
    return "it recorded what a received file gave: the licence's own record names its files, and a file that "
           "gave none is handled again by the next issue";
  }
  if (cut.find("\"record\":\"superseded\"") != std::string_view::npos) {
    return "it recorded a licence superseded: settled above from the files in superseded/";
  }
  if (cut.find("\"record\":\"retired\"") != std::string_view::npos) {
    return "it recorded a licence retired: recorded below where its file is in superseded/, else it was not retired";
  }
  if (cut.find("\"record\":\"move\"") != std::string_view::npos) {
    return "it recorded a move: recorded below where the old licence's file is in superseded/, else give the "
           "same move again";
  }
  if (cut.find("\"record\":\"limits\"") != std::string_view::npos) {
    return "it recorded the vendor's limits: give ledger limits again";
  }
  if (cut.find("\"record\":\"checkpoint\"") != std::string_view::npos ||
      cut.find("\"record\":\"set-aside\"") != std::string_view::npos) {
    return "nothing that was decided";
  }
  return "it shows too little to say what: 'ledger check --files' lists the current licences against their files, "
         "and the next issue over the same files settles what they gave";
}

// A licence whose record the crash cut off, recorded from its file where the cut bytes name it and the
// file holds that licence, signed by the key.
void RecordCutLicence(DeskLedger& ledger, std::string_view cut, const SigningKey& key,
                      const LicenceToolSystem& system) {
  // Acts only on a cut licence record. The identity must have the 64 characters of a SHA-256 hex
  // value, the file must be named, and the identity must not be recorded yet.
  if (cut.find("\"record\":\"licence\"") == std::string_view::npos) return;
  LedgerLicence named;
  named.identity = CutValue(cut, "identity");
  named.file = CutValue(cut, "file");
  if (named.identity.size() != 64 || named.file.empty() || ledger.state.Find(named.identity) != nullptr) return;
  const NativePath file = ledger.FileOf(named);
  const FileRead read = system.readFile(file, kMaxLicenceFileSize, false);
  const ParsedLicence parsed = read.error.empty() ? ParseLicence(read.bytes) : ParsedLicence{};
  // The file must hold exactly the named licence, signed by this key. Otherwise nothing is
  // recorded, and the next issue over its source files records it.
  if (!read.error.empty() || !parsed.error.empty() || Sha256Hex(parsed.signedText) != named.identity ||
      VerifyLicenceSignature(parsed.signedText, parsed.signature, key.publicKey) != SignatureCheck::kGood) {
    return;
  }
  const bool test = parsed.fields.expires && DayBefore(*parsed.fields.expires, parsed.fields.issued);
  // The computer comes from the cut bytes and is empty when they did not reach it.
  LedgerLicence licence = LedgerRecordOf(parsed.fields, named.file, CutValue(cut, "computer"), test);
  licence.outside = cut.find("\"outside\":true") != std::string_view::npos;
  ledger.Add(ledger.LicenceLine(licence));
  system.writeOut(ShownText(ShownPath(file)) + ": recorded from its file, whose record the cut line had begun\n");
}

int SetAside(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  // The key is optional here. Without it the cut bytes are still moved aside, but nothing is
  // settled.
  if (options.key && !ReadSigningKey(options, system, key, exit)) return exit;
  if (!OwnLedgerOnly(options, system, exit)) return exit;
  const NativePath path = LedgerPathOf(options);
  const std::string shown = Quoted(ShownPath(path));
  std::string cut;
  {
    LedgerOpening opening = system.openLedger(path, LedgerAccess::kWrite);
    if (opening.inUse) return Trouble(system, "the ledger " + shown + " is in use by another run");
    if (!opening.error.empty()) {
      return Trouble(system, "cannot open the ledger " + shown + " to write to it: " + ShownText(opening.error));
    }
    const LedgerReading reading = ReadLedger(opening.bytes, false, opening.readingThreads);
    // A ledger that is not cut off is either broken some other way, which is refused, or whole,
    // which leaves nothing to do.
    if (!reading.cutOff) {
      if (!reading.error.empty()) {
        return Trouble(system, "the ledger " + shown + " is broken: " + reading.error +
                                   "; set-aside moves only a last line that a crash cut off");
      }
      system.writeOut(ShownText(ShownPath(path)) + ": nothing to set aside: its last line is whole\n");
      return kExitDone;
    }
    // A cut-off ledger with no whole line cannot be chained to, so only rebuilding helps.
    if (reading.lines == 0) {
      return Trouble(system, "the ledger " + shown + " has no whole line: make it again with ledger rebuild");
    }
    // Everything after the last whole line is the cut-off part.
    cut = opening.bytes.substr(reading.wholeBytes);
    bool done = false;
    // Names already taken are skipped. A write failure on a free name ends the run rather than
    // trying the next name.
    for (unsigned n = 1; n <= kAsideAttempts && !done; ++n) {
      const NativePath aside = path + Ascii<PathChar>(".cut-" + std::to_string(n));
      if (system.pathExists(aside)) continue;
      const std::string asideShown = ShownPath(aside);
      if (const std::string error = system.writeNewFile(aside, cut, false); !error.empty()) {
        return Trouble(system, "cannot write " + Quoted(asideShown) + ": " + ShownText(error));
      }
      system.writeOut("moving the " + std::to_string(cut.size()) + " bytes of line " +
                      std::to_string(reading.lines + 1) + ", cut off, from " + ShownText(ShownPath(path)) + " into " +
                      ShownText(asideShown) + "; " + CutRecord(cut) + "\n");
      // The set-aside line chains to the last whole line's hash, the same hash the cut line would
      // have chained to.
      const std::string line = LedgerSetAsideLine(asideShown, cut.size(), reading.lastLineSha256);
      // The cut bytes are already saved in the aside file before the ledger is cut back to its
      // whole lines and the set-aside line appended.
      std::string error = opening.file->CutTo(reading.wholeBytes);
      if (error.empty()) error = opening.file->Append(line);
      if (!error.empty()) return Trouble(system, "cannot change the ledger " + shown + ": " + ShownText(error));
      done = true;
    }
    if (!done) return Trouble(system, "every name for the cut-off bytes beside " + shown + " is taken");
  }
  // Whole again: what the stopped run left is settled as by any run that writes.
  DeskLedger ledger;
  // With a key the ledger is opened for writing under that key's number. Without one it is only
  // read, which still refuses a ledger that is not whole.
  if (options.key ? !ledger.OpenForWriting(options, system, key.id, exit) : !ledger.Read(options, system, exit)) {
    return exit;
  }
  if (!options.key) {
    system.writeOut("give --key to settle what the stopped run left: the next issue or renew settles it\n");
    return kExitDone;
  }
  SendTo sendTo;
  // The cut licence and seat records are restored from their files first, then the rest of the
  // stopped run is settled, and Seal closes the run with the key.
  RecordCutLicence(ledger, cut, key, system);
  RecordCutSeat(ledger, cut, system.utcNow(), system);
  if (const std::string error = SettleStoppedRun(ledger, {}, system, sendTo); !error.empty()) {
    return Trouble(system, ledger.CannotWrite(error));
  }
  system.writeOut(sendTo.Lines());
  if (const std::string error = ledger.Seal(key); !error.empty()) {
    return Trouble(system, ledger.CannotWrite(error));
  }
  return kExitDone;
}

}  // namespace

int LedgerCommand(const Options& options, const LicenceToolSystem& system) {
  // Any action other than these four goes to SetAside.
  if (options.ledgerAction == "new") return New(options, system);
  if (options.ledgerAction == "rebuild") return Rebuild(options, system);
  if (options.ledgerAction == "check") return Check(options, system);
  if (options.ledgerAction == "limits") return Limits(options, system);
  return SetAside(options, system);
}
