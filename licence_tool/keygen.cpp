// mvhwid-licence keygen: the vendor's key pair and its ledger, all three or none.
#include "desk_ledger.h"
#include "licence_crypto.h"
#include "secret.h"
#include "terminal_text.h"
#include "tool_common.h"

// Makes the vendor's key pair and its ledger beside the --out path, as that path plus ".key",
// ".pub" and the ledger extension, or makes nothing. It refuses before generating anything if any
// of the three exists. It writes the private key, then the public key, then the ledger. The
// ledger's header carries the key number computed from the public PEM, and its checkpoint is
// signed with the private PEM. A failure at a later step removes the files the earlier steps
// wrote. The private PEM is wiped on each path once it is last needed. On success it prints the
// three names and the key number.
int Keygen(const Options& options, const LicenceToolSystem& system) {
  const NativePath keyPath = options.out->path + Ascii<PathChar>(".key");
  const NativePath pubPath = options.out->path + Ascii<PathChar>(".pub");
  const std::string keyShown = ShownPath(keyPath);
  const std::string pubShown = ShownPath(pubPath);
  const NativePath ledgerPath = options.out->path + Ascii<PathChar>(kLedgerExtension);
  const std::string ledgerShown = ShownPath(ledgerPath);
  for (const auto& [path, shown] :
       {std::pair{keyPath, keyShown}, std::pair{pubPath, pubShown}, std::pair{ledgerPath, ledgerShown}}) {
    if (system.pathExists(path)) return Usage(system, Quoted(shown) + " already exists; keys are never replaced");
  }
  std::optional<LicenceKeyPair> pair = system.generateKeyPair();
  if (!pair) {
    system.writeErr(std::string(kProgram) + "the key could not be made: the cryptography provider failed\n");
    return kExitNotDone;
  }
  std::string error = system.writeNewFile(keyPath, pair->privateKeyPem, true);
  if (!error.empty()) {
    WipeSecret(pair->privateKeyPem);
    system.writeErr(std::string(kProgram) + "cannot write " + Quoted(keyShown) + ": " + ShownText(error) + "\n");
    return kExitNotDone;
  }
  error = system.writeNewFile(pubPath, pair->publicKeyPem, false);
  if (!error.empty()) {
    // Half a pair is worse than none: the next keygen would refuse the name.
    system.removeFile(keyPath);
    WipeSecret(pair->privateKeyPem);
    system.writeErr(std::string(kProgram) + "cannot write " + Quoted(pubShown) + ": " + ShownText(error) + "\n");
    return kExitNotDone;
  }
  const std::optional<PublicKey> key = ReadPublicKeyPem(pair->publicKeyPem);
  const std::string keyId = key ? LicenceKeyId(*key) : std::string();
  const std::string ledger = keyId.empty() ? "" : NewLedgerBytes(keyId, pair->privateKeyPem, system.utcNow());
  WipeSecret(pair->privateKeyPem);
  error = ledger.empty() ? "the key's number could not be computed, or its checkpoint signed" : "";
  if (error.empty()) error = system.writeNewFile(ledgerPath, ledger, false);
  if (!error.empty()) {
    system.removeFile(keyPath);
    system.removeFile(pubPath);
    system.writeErr(std::string(kProgram) + "cannot write " + Quoted(ledgerShown) + ": " + ShownText(error) + "\n");
    return kExitNotDone;
  }
  system.writeOut("wrote " + ShownText(keyShown) + " (private: keep it off the support PCs), " + ShownText(pubShown) +
                  " and the ledger " + ShownText(ledgerShown) + ", key " + keyId + "\n");
  return kExitDone;
}
