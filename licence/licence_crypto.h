// The cryptography of licences: ECDSA over P-256 with SHA-256. The public key's PEM and DER forms are
// portable; hashing and verifying are the platform's (OpenSSL natively, CNG from System32 on Windows).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "licence_file.h"

// The uncompressed point 0x04 ‖ X ‖ Y.
struct PublicKey {
  std::array<std::uint8_t, 65> point{};
};

// SubjectPublicKeyInfo "-----BEGIN PUBLIC KEY-----" PEM of a P-256 key, as an editor or a mail client
// may leave it (see ReadPem). Nothing but the one fixed DER form is accepted; whether the point lies on
// the curve is for the platform to say (LicenceVerifier::acceptKey).
std::optional<PublicKey> ReadPublicKeyPem(std::string_view pem);
std::string FormatPublicKeyPem(const PublicKey& key);
// The 91 bytes of its SubjectPublicKeyInfo DER; empty when the bytes are not that form.
std::string PublicKeyDer(const PublicKey& key);
std::optional<PublicKey> PublicKeyFromDer(std::string_view der);

enum class SignatureCheck {
  kGood,
  kBad,             // a wrong signature
  kKeyRefused,      // the platform does not take the key: its point is not on the curve
  kProviderFailed,  // the hashing or signature provider could not be used
};

// The first 16 lowercase hex digits of SHA-256 over the key's DER form; empty when hashing fails.
std::string LicenceKeyId(const PublicKey& key);

// Checks the 64-byte r ‖ s over SHA-256 of `signedText`.
SignatureCheck VerifyLicenceSignature(std::string_view signedText, const LicenceSignature& signature,
                                      const PublicKey& key);

// The seam CheckLicence goes through; tests fill it to fail the provider.
struct LicenceVerifier {
  // kGood when the platform takes the key, else kKeyRefused or kProviderFailed.
  std::function<SignatureCheck(const PublicKey&)> acceptKey;
  std::function<std::string(const PublicKey&)> keyId;
  std::function<SignatureCheck(std::string_view, const LicenceSignature&, const PublicKey&)> verify;
};

// LicenceKeyId and VerifyLicenceSignature for one check: the provider is set up once and the key
// taken once, for every call the check makes through it.
LicenceVerifier SystemLicenceVerifier();
