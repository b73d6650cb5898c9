// mvhwid-licence keygen: the vendor's key pair, both halves or neither.
#include "licence_crypto.h"
#include "secret.h"
#include "terminal_text.h"
#include "tool_common.h"

int Keygen(const Options& options, const LicenceToolSystem& system) {
  const NativePath keyPath = options.out->path + Ascii<PathChar>(".key");
  const NativePath pubPath = options.out->path + Ascii<PathChar>(".pub");
  const std::string keyShown = ShownPath(keyPath);
  const std::string pubShown = ShownPath(pubPath);
  for (const auto& [path, shown] : {std::pair{keyPath, keyShown}, std::pair{pubPath, pubShown}}) {
    if (system.pathExists(path)) return Usage(system, Quoted(shown) + " already exists; keys are never replaced");
  }
  std::optional<LicenceKeyPair> pair = system.generateKeyPair();
  if (!pair) {
    system.writeErr(std::string(kProgram) + "the key could not be made: the cryptography provider failed\n");
    return kExitNotDone;
  }
  std::string error = system.writeNewFile(keyPath, pair->privateKeyPem, true);
  WipeSecret(pair->privateKeyPem);
  if (!error.empty()) {
    system.writeErr(std::string(kProgram) + "cannot write " + Quoted(keyShown) + ": " + ShownText(error) + "\n");
    return kExitNotDone;
  }
  error = system.writeNewFile(pubPath, pair->publicKeyPem, false);
  if (!error.empty()) {
    // Half a pair is worse than none: the next keygen would refuse the name.
    system.removeFile(keyPath);
    system.writeErr(std::string(kProgram) + "cannot write " + Quoted(pubShown) + ": " + ShownText(error) + "\n");
    return kExitNotDone;
  }
  const std::optional<PublicKey> key = ReadPublicKeyPem(pair->publicKeyPem);
  system.writeOut("wrote " + ShownText(keyShown) + " (private: keep it off the support PCs) and " +
                  ShownText(pubShown) + ", key " + (key ? LicenceKeyId(*key) : std::string("?")) + "\n");
  return kExitDone;
}
