// CNG's key generation and signing for the vendor's side, behind a seam like the verifier's: bcrypt.dll
// is loaded from the system folder for each call and its calls are found by name. The PKCS#8 file is
// laid out and read here (licence_private_key.h): crypt32 does not read PKCS#8 under Wine.
#pragma once

#include "licence_crypto_win.h"
#include "licence_signing.h"

struct EcdsaSigningApi {
  EcdsaBcryptApi verifying;  // its hashing, provider and key calls, and the check of each signature made
  decltype(&BCryptGenerateKeyPair) generateKeyPair = nullptr;
  decltype(&BCryptFinalizeKeyPair) finalizeKeyPair = nullptr;
  decltype(&BCryptExportKey) exportKey = nullptr;
  decltype(&BCryptSignHash) signHash = nullptr;
};
EcdsaSigningApi FindEcdsaSigningFunctions(HMODULE bcrypt, const LoaderApi& loader = {});

// Each needs every member it calls; a missing call is a provider that cannot be used.
std::optional<LicenceKeyPair> GenerateLicenceKeyPairWith(const EcdsaSigningApi& api);
std::optional<LicenceSignature> SignLicenceTextWith(const EcdsaSigningApi& api, std::string_view signedText,
                                                    std::string_view privateKeyPem);
