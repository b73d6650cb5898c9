// mvhwid-licence renew: an old licence signed again with a new last day, once its signature holds; the
// new one takes the old one's place in the ledger, and the old file moves aside. One licence named by
// --from, or every current licence of a selection of the ledger.
#include "desk_ledger.h"
#include "hwid_derivation.h"
#include "licence_check.h"
#include "licence_crypto.h"
#include "machines.h"
#include "recovery.h"
#include "seats.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

// What every licence of one run shares.
struct RenewRun {
  const Options& options;
  const LicenceToolSystem& system;
  const SigningKey& key;
  PublicKey oldKey;
  DeskLedger& ledger;
  UtcTime now;
  UtcTime issued;
  SendTo sendTo;
};

// kTrouble: exit 2, after its line (the ledger cannot be written, the provider refuses the key).
enum class Renewed { kDone, kRefused, kTrouble };

// Renews the licence read from `from` (its `bytes`) into `out`, with one line saying how it went.
Renewed RenewOne(RenewRun& run, const NativePath& from, const std::string& bytes, const NativePath& out) {
  const LicenceToolSystem& system = run.system;
  const std::string shown = ShownText(ShownPath(from));
  // Only its signature is asked about: the machine and the dates are what renewing changes.
  const LicenceCheck old =
      CheckLicence(bytes, {run.oldKey, std::nullopt, MachineIdentity{}, run.now}, SystemLicenceVerifier());
  if (old.status == LicenceStatus::kKeyRefused) {
    Usage(system, "the old licence's key is refused by the cryptography provider: " + old.detail);
    return Renewed::kTrouble;
  }
  if (old.fields.keyId.empty()) {
    std::string line = shown + ": not renewed: " + std::string(LicenceStatusName(old.status));
    if (!old.detail.empty()) line += ": " + ShownText(old.detail);
    system.writeErr(line + (old.status == LicenceStatus::kOtherKey ? " (after a key change, give --old-pub)" : "") +
                    "\n");
    return Renewed::kRefused;
  }
  LicenceFields fields = old.fields;
  fields.expires = run.options.expiresDate;
  fields.issued = run.issued;
  fields.keyId = run.key.id;
  if (const std::string why = WhyNotIssuable(fields); !why.empty()) {
    system.writeErr(shown + ": not renewed: " + ShownText(why) + "\n");
    return Renewed::kRefused;
  }
  DeskLedger& ledger = run.ledger;
  // A licence of an earlier key belongs to that key's ledger.
  const bool ours = old.fields.keyId == run.key.id;
  const std::string oldIdentity = Sha256Hex(ParseLicence(bytes).signedText);
  const LedgerLicence* recorded = ours ? ledger.state.Find(oldIdentity) : nullptr;
  if (recorded != nullptr && !ledger.state.Current(*recorded) && !recorded->test) {
    system.writeErr(shown + ": not renewed: " + NotCurrent(ledger, *recorded) + "\n");
    return Renewed::kRefused;
  }
  const NativePath oldFile = system.absolutePath(from);
  if (ours && recorded == nullptr) {
    // Issued before the ledger knew it: recorded now, so that its renewal has something to supersede.
    bool outside = false;
    LedgerLicence found = LedgerRecordOf(old.fields, ledger.Recorded(oldFile, outside), {}, false);
    found.outside = outside;
    ledger.Add(ledger.LicenceLine(found));
    recorded = ledger.state.Find(oldIdentity);
  }
  std::string error;
  const std::string moved = ours ? MoveAside(oldFile, system, error) : "";
  std::string identity;
  const std::string result =
      error.empty() ? WriteLicence(out, fields, run.key, run.options, run.now, system, &identity) : error;
  const std::string outShown = ShownText(ShownPath(out));
  if (!result.empty() && result != kAlreadyIssued) {
    if (!moved.empty()) system.moveFile(NativePathOf(moved), oldFile);
    system.writeErr(shown + ": not renewed: " +
                    (error.empty() ? "cannot write " + Quoted(ShownPath(out)) + ": " + result : error) + "\n");
    // What was recorded of the old licence stands: it is the ledger's, renewed or not.
    if (const std::string failed = ledger.Flush(); !failed.empty()) {
      Trouble(system, "cannot write the ledger " + Quoted(ledger.shown) + ": " + ShownText(failed));
      return Renewed::kTrouble;
    }
    return Renewed::kRefused;
  }
  if (ledger.state.Find(identity) == nullptr) {
    bool outside = false;
    LedgerLicence renewed =
        LedgerRecordOf(fields, ledger.Recorded(out, outside), recorded != nullptr ? recorded->computer : "",
                       !TestingNote(run.options, fields, run.now).empty());
    renewed.outside = outside;
    renewed.identity = identity;
    if (recorded != nullptr) renewed.from = recorded->from;
    ledger.Add(ledger.LicenceLine(renewed));
  }
  if (ours && identity != oldIdentity) {
    bool outside = false;
    const std::string movedTo = moved.empty() ? moved : ledger.Recorded(NativePathOf(moved), outside);
    ledger.Add(ledger.SupersededLine({oldIdentity, identity, std::string(kSupersededByRenewal), movedTo}));
  }
  if (const std::string failed = ledger.Flush(); !failed.empty()) {
    if (result.empty()) system.removeFile(out);
    if (!moved.empty()) system.moveFile(NativePathOf(moved), oldFile);
    Trouble(system, "cannot write the ledger " + Quoted(ledger.shown) + ": " + ShownText(failed) + "; " + shown +
                        " was not renewed");
    return Renewed::kTrouble;
  }
  system.writeOut(shown + (result.empty() ? ": renewed as " : ": already renewed as ") + outShown + " (last day " +
                  (fields.expires ? FormatLicenceDate(*fields.expires) : std::string("never")) + ")" +
                  (moved.empty() ? "" : "; the old one is now " + ShownText(moved)) +
                  TestingNote(run.options, fields, run.now) + "\n");
  if (result.empty()) run.sendTo.Add(fields.customer, fields.email, ShownPath(out));
  return Renewed::kDone;
}

// A selection names whole customers: bulk signing never matches part of a name.
bool Selected(const Options& options, const LedgerState& state, const LedgerLicence& licence) {
  if (!state.Current(licence)) return false;
  if (options.customer) {
    const std::string customer = AsciiLower(options.customer->text);
    if (customer != AsciiLower(licence.customer) && customer != AsciiLower(licence.email)) return false;
  }
  if (options.product && AsciiLower(options.product->text) != AsciiLower(licence.product)) return false;
  return !options.expiringBeforeDate || EndsBefore(licence, *options.expiringBeforeDate);
}

}  // namespace

int Renew(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  DeskLedger ledger;
  if (!ledger.OpenForWriting(options, system, key.id, exit)) return exit;
  const UtcTime now = system.utcNow();
  UtcTime issued;
  if (const std::string error = LicenceDates(options, now, issued); !error.empty()) return Usage(system, error);
  // After a key change the old licence is checked with the key it was signed by.
  RenewRun run{options, system, key, key.publicKey, ledger, now, issued, {}};
  // Seals the run once it has said what it did: the checkpoint marks its end.
  const auto sealed = [&](int code) {
    if (const std::string error = ledger.Seal(key); !error.empty()) {
      return Trouble(system, "cannot write the ledger " + Quoted(ledger.shown) + ": " + ShownText(error));
    }
    return code;
  };
  if (options.oldPub) {
    std::string error;
    const std::optional<std::string> pem = ReadNamed(*options.oldPub, kMaxKeyFileSize, system, error);
    if (!pem) return Usage(system, error);
    const std::optional<PublicKey> read = ReadPublicKeyPem(*pem);
    if (!read) return Usage(system, PathOf(*options.oldPub) + " is no P-256 public key PEM");
    run.oldKey = *read;
  }
  // What a stopped run left where this one writes; a dry run changes nothing.
  if (!options.dryRun) {
    std::vector<NativePath> folders;
    if (options.outDir) folders.push_back(system.absolutePath(options.outDir->path));
    if (options.out) {
      const NativePath out = system.absolutePath(options.out->path);
      folders.push_back(out.substr(0, NameStart<PathChar>(out)));
    }
    if (const std::string error = SettleStoppedRun(ledger, folders, system, run.sendTo); !error.empty()) {
      return Trouble(system, "cannot write the ledger " + Quoted(ledger.shown) + ": " + ShownText(error));
    }
  }
  if (options.from) {
    std::string error;
    // A missing or unreadable file named on the line is a usage error.
    const std::optional<std::string> bytes = ReadNamed(*options.from, kMaxLicenceFileSize + 1, system, error);
    if (!bytes) return Usage(system, error);
    const Renewed renewed = RenewOne(run, options.from->path, *bytes, options.out->path);
    if (renewed == Renewed::kTrouble) return kExitUsageError;
    system.writeOut(run.sendTo.Lines());
    return sealed(renewed == Renewed::kDone ? kExitDone : kExitNotDone);
  }

  std::vector<const LedgerLicence*> selected;
  for (const LedgerLicence& licence : ledger.state.licences) {
    if (Selected(options, ledger.state, licence)) selected.push_back(&licence);
  }
  if (selected.empty()) {
    system.writeErr(std::string(kProgram) + "no current licence in " + Quoted(ledger.shown) + " matches\n");
    return kExitNotDone;
  }
  // A dry run makes nothing, not even the folder.
  if (options.outDir && !options.dryRun) {
    if (const std::string error = system.ensureFolder(options.outDir->path); !error.empty()) {
      return Usage(system, "--out-dir " + PathOf(*options.outDir) + ": " + error);
    }
  }

  std::size_t renewed = 0;
  for (const LedgerLicence* licence : selected) {
    if (options.dryRun) {
      system.writeOut(ShownText(ledger.ShownFile(*licence)) + ": would be renewed (" + Quoted(licence->customer) +
                      (licence->computer.empty() ? "" : ", " + Quoted(licence->computer)) + ", last day " +
                      licence->expires + ")\n");
      continue;
    }
    const NativePath from = ledger.FileOf(*licence);
    NativePath out = from;
    if (options.outDir) {
      out = options.outDir->path;
      if (NameStart<PathChar>(out) != out.size()) out += PathChar(kBackslashSeparates ? '\\' : '/');
      out += from.substr(NameStart<PathChar>(from));
    }
    const FileRead read = system.readFile(from, kMaxLicenceFileSize + 1, true);
    if (!read.error.empty()) {
      system.writeErr(ShownText(ShownPath(from)) + ": not renewed: cannot read: " + ShownText(read.error) + "\n");
      continue;
    }
    const Renewed result = RenewOne(run, from, read.bytes, out);
    if (result == Renewed::kTrouble) return kExitUsageError;
    renewed += result == Renewed::kDone ? 1 : 0;
  }
  if (options.dryRun) {
    system.writeOut(std::to_string(selected.size()) + (selected.size() == 1 ? " licence" : " licences") +
                    " would be renewed; nothing was signed\n");
    return kExitDone;
  }
  system.writeOut(run.sendTo.Lines() + std::to_string(renewed) + " of " + std::to_string(selected.size()) +
                  (selected.size() == 1 ? " licence" : " licences") + " renewed\n");
  return sealed(renewed == selected.size() ? kExitDone : kExitNotDone);
}
