// mvhwid-licence renew: an old licence signed again with a new last day, once its signature holds.
#include "licence_check.h"
#include "licence_crypto.h"
#include "terminal_text.h"
#include "tool_common.h"

int Renew(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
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
  const std::string result = WriteLicence(options.out->path, fields, key, options, now, system);
  const std::string out = ShownText(ShownPath(options.out->path));
  if (!result.empty() && result != kAlreadyIssued) {
    system.writeErr(shown + ": not renewed: cannot write " + Quoted(ShownPath(options.out->path)) + ": " + result +
                    "\n");
    return kExitNotDone;
  }
  system.writeOut(shown + (result.empty() ? ": renewed as " : ": already renewed as ") + out + " (last day " +
                  (fields.expires ? FormatLicenceDate(*fields.expires) : std::string("never")) + ")" +
                  TestingNote(options, fields, now) + "\n");
  return kExitDone;
}
