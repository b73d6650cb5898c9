// The vendor's private key in the one form the tools write and read: an unencrypted PKCS#8 PEM of a
// P-256 key, laid out byte for byte as OpenSSL writes it (also `openssl genpkey`). Where the platform's
// cryptography cannot read PKCS#8 itself, its fixed layout is compared here; every other form is refused.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "licence_crypto.h"
#include "secret.h"

struct PrivateKeyParts {
  std::array<std::uint8_t, 32> scalar{};  // the secret: wiped when the parts go
  PublicKey publicKey;  // the point the file states, which is what the scalar's signatures verify with

  PrivateKeyParts() = default;
  PrivateKeyParts(const PrivateKeyParts&) = default;
  PrivateKeyParts& operator=(const PrivateKeyParts&) = default;
  ~PrivateKeyParts() { WipeBytes(scalar.data(), scalar.size()); }
};

// Empty for another key type or curve, explicit curve parameters, a key without its public point, an
// encrypted key, or any other byte out of place.
std::optional<PrivateKeyParts> ReadPkcs8PrivateKeyPem(std::string_view pem);
std::string FormatPkcs8PrivateKeyPem(const PrivateKeyParts& parts);
