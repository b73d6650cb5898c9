// CNG's ECDSA for licences, behind a seam like the fingerprint's hashing: bcrypt.dll is loaded from the
// system folder for each check and its calls are found by name; tests fill the table to fail them.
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

// The verifier with bcrypt.dll loaded through `loader` for each call, and released afterwards.
LicenceVerifier LicenceVerifierLoading(const LoaderApi& loader);
