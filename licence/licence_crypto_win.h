// CNG's ECDSA for licences, behind a seam like the fingerprint's hashing: bcrypt.dll is loaded from the
// system folder once per check and its calls are found by name; tests fill the table to fail them.
#pragma once

#include "licence_crypto.h"
#include "platform_win.h"

struct EcdsaBcryptApi {
  BcryptApi hashing;  // its provider calls also open and close the ECDSA provider
  decltype(&BCryptImportKeyPair) importKeyPair = nullptr;
  decltype(&BCryptVerifySignature) verifySignature = nullptr;
  decltype(&BCryptDestroyKey) destroyKey = nullptr;
};
EcdsaBcryptApi FindEcdsaBcryptFunctions(HMODULE bcrypt, const LoaderApi& loader = {});

// The SHA-256 of a licence's signed text as the 32 bytes CNG signs and verifies; false when hashing fails.
inline constexpr std::size_t kLicenceDigestSize = 32;
bool LicenceDigestWith(const BcryptApi& api, std::string_view signedText, UCHAR (&digest)[kLicenceDigestSize]);

// Each needs every member it calls; a missing call is a provider that cannot be used.
std::string LicenceKeyIdWith(const BcryptApi& api, const PublicKey& key);
SignatureCheck VerifyLicenceSignatureWith(const EcdsaBcryptApi& api, std::string_view signedText,
                                          const LicenceSignature& signature, const PublicKey& key);

// A verifier over these calls: the ECDSA provider is opened and the key imported once, at the first call
// that needs them, and released with the last copy of the verifier.
LicenceVerifier LicenceVerifierWith(const EcdsaBcryptApi& api);

// The same with bcrypt.dll loaded from the system folder through `loader`, held as long as the verifier.
LicenceVerifier LicenceVerifierLoading(const LoaderApi& loader);
