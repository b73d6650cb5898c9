// The vendor's side of licences: a key pair, the private key read back, and signing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "licence_crypto.h"
#include "licence_file.h"

struct LicenceKeyPair {
  std::string privateKeyPem;  // PKCS#8 "-----BEGIN PRIVATE KEY-----", unencrypted
  std::string publicKeyPem;   // SubjectPublicKeyInfo "-----BEGIN PUBLIC KEY-----"
};

// A new P-256 key pair; empty when the provider fails.
std::optional<LicenceKeyPair> GenerateLicenceKeyPair();

// The public half of an unencrypted PKCS#8 PEM P-256 private key (also as `openssl genpkey` writes
// it); empty for any other key type, curve, form or an encrypted key.
std::optional<PublicKey> ReadPrivateKeyPem(std::string_view privateKeyPem);

// r ‖ s over SHA-256 of `signedText`; empty when the key cannot be read or the provider fails.
std::optional<LicenceSignature> SignLicenceText(std::string_view signedText, std::string_view privateKeyPem);
