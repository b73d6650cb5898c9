// mvhwid-licence renew: an old licence signed again with a new last day, once its signature holds; the
// new one takes the old one's place in the ledger, and the old file moves aside.
#include "desk_ledger.h"
#include "hwid_derivation.h"
#include "licence_check.h"
#include "licence_crypto.h"
#include "terminal_text.h"
#include "tool_common.h"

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
  PublicKey oldKey = key.publicKey;
  std::string error;
  if (options.oldPub) {
    const std::optional<std::string> pem = ReadNamed(*options.oldPub, kMaxKeyFileSize, system, error);
    if (!pem) return Usage(system, error);
    const std::optional<PublicKey> read = ReadPublicKeyPem(*pem);
    if (!read) return Usage(system, PathOf(*options.oldPub) + " is no P-256 public key PEM");
    oldKey = *read;
  }
  const std::optional<std::string> bytes = ReadNamed(*options.from, kMaxLicenceFileSize + 1, system, error);
  if (!bytes) return Usage(system, error);

  const std::string shown = ShownText(ShownPath(options.from->path));
  // Only its signature is asked about: the machine and the dates are what renewing changes.
  const LicenceCheck old =
      CheckLicence(*bytes, {oldKey, std::nullopt, MachineIdentity{}, now}, SystemLicenceVerifier());
  if (old.status == LicenceStatus::kKeyRefused) {
    return Usage(system, "the old licence's key is refused by the cryptography provider: " + old.detail);
  }
  if (old.fields.keyId.empty()) {
    std::string line = shown + ": not renewed: " + std::string(LicenceStatusName(old.status));
    if (!old.detail.empty()) line += ": " + ShownText(old.detail);
    system.writeErr(line + (old.status == LicenceStatus::kOtherKey ? " (after a key change, give --old-pub)" : "") +
                    "\n");
    return kExitNotDone;
  }
  LicenceFields fields = old.fields;
  fields.expires = options.expiresDate;
  fields.issued = issued;
  fields.keyId = key.id;
  if (const std::string why = WhyNotIssuable(fields); !why.empty()) {
    system.writeErr(shown + ": not renewed: " + ShownText(why) + "\n");
    return kExitNotDone;
  }
  // A licence of an earlier key belongs to that key's ledger.
  const bool ours = old.fields.keyId == key.id;
  const std::string oldIdentity = Sha256Hex(ParseLicence(*bytes).signedText);
  const LedgerLicence* recorded = ours ? ledger.state.Find(oldIdentity) : nullptr;
  if (recorded != nullptr && !ledger.state.Current(*recorded) && !recorded->test) {
    const LedgerLicence* current = CurrentOf(ledger.state, oldIdentity);
    system.writeErr(shown + ": not renewed: the ledger has it superseded by " +
                    ShownText(current != nullptr ? current->file : std::string("?")) + "\n");
    return kExitNotDone;
  }
  const std::string oldFile = ShownPath(system.absolutePath(options.from->path));
  if (ours && recorded == nullptr) {
    // Issued before the ledger knew it: recorded now, so that its renewal has something to supersede.
    ledger.Add(ledger.LicenceLine(LedgerRecordOf(old.fields, oldFile, {}, false)));
    recorded = ledger.state.Find(oldIdentity);
  }
  error.clear();
  const std::string moved = ours ? MoveAside(oldFile, system, error) : "";
  std::string identity;
  const std::string result =
      error.empty() ? WriteLicence(options.out->path, fields, key, options, now, system, &identity) : error;
  const std::string out = ShownText(ShownPath(options.out->path));
  if (!result.empty() && result != kAlreadyIssued) {
    if (!moved.empty()) system.moveFile(NativePathOf(moved), NativePathOf(oldFile));
    system.writeErr(shown + ": not renewed: " +
                    (error.empty() ? "cannot write " + Quoted(ShownPath(options.out->path)) + ": " + result : error) +
                    "\n");
    return kExitNotDone;
  }
  if (ledger.state.Find(identity) == nullptr) {
    LedgerLicence renewed =
        LedgerRecordOf(fields, ShownPath(system.absolutePath(options.out->path)),
                       recorded != nullptr ? recorded->computer : "", !TestingNote(options, fields, now).empty());
    renewed.identity = identity;
    if (recorded != nullptr) renewed.from = recorded->from;
    ledger.Add(ledger.LicenceLine(renewed));
  }
  if (ours && identity != oldIdentity) {
    ledger.Add(ledger.SupersededLine({oldIdentity, identity, std::string(kSupersededByRenewal), moved}));
  }
  if (const std::string failed = ledger.Flush(); !failed.empty()) {
    if (result.empty()) system.removeFile(options.out->path);
    if (!moved.empty()) system.moveFile(NativePathOf(moved), NativePathOf(oldFile));
    return Trouble(system, "cannot write the ledger " + Quoted(ledger.shown) + ": " + ShownText(failed) +
                               "; the licence was not renewed");
  }
  system.writeOut(shown + (result.empty() ? ": renewed as " : ": already renewed as ") + out + " (last day " +
                  (fields.expires ? FormatLicenceDate(*fields.expires) : std::string("never")) + ")" +
                  (moved.empty() ? "" : "; the old one is now " + ShownText(moved)) +
                  TestingNote(options, fields, now) + "\n");
  return kExitDone;
}
