#include <algorithm>
#include <cstddef>

#include "licence_crypto.h"
#include "pem.h"

namespace {

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING (66 bytes: no unused bits, the point) }
constexpr std::array<std::uint8_t, 26> kSpkiPrefix = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                                      0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                                      0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
constexpr std::size_t kDerSize = kSpkiPrefix.size() + 65;
constexpr std::string_view kPemLabel = "PUBLIC KEY";

}  // namespace

std::string PublicKeyDer(const PublicKey& key) {
  std::string der(kSpkiPrefix.begin(), kSpkiPrefix.end());
  der.append(key.point.begin(), key.point.end());
  return der;
}

std::optional<PublicKey> PublicKeyFromDer(std::string_view der) {
  if (der.size() != kDerSize || !std::equal(kSpkiPrefix.begin(), kSpkiPrefix.end(), der.begin(),
                                            [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return std::nullopt;
  }
  PublicKey key;
  std::transform(der.begin() + kSpkiPrefix.size(), der.end(), key.point.begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
  if (key.point[0] != 0x04) return std::nullopt;
  return key;
}

std::optional<PublicKey> ReadPublicKeyPem(std::string_view pem) {
  const auto der = ReadPem(pem, kPemLabel);
  if (!der) return std::nullopt;
  return PublicKeyFromDer(std::string_view(reinterpret_cast<const char*>(der->data()), der->size()));
}

std::string FormatPublicKeyPem(const PublicKey& key) {
  const std::string der = PublicKeyDer(key);
  return FormatPem(std::span(reinterpret_cast<const std::uint8_t*>(der.data()), der.size()), kPemLabel);
}
