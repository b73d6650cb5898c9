#include "licence_private_key.h"

#include <algorithm>
#include <vector>

#include "pem.h"
#include "secret.h"

namespace {

// SEQUENCE { INTEGER 0, SEQUENCE { id-ecPublicKey, prime256v1 }, OCTET STRING { ECPrivateKey:
//   SEQUENCE { INTEGER 1, OCTET STRING (32 bytes: the scalar) ...
constexpr std::array<std::uint8_t, 36> kScalarPrefix = {
    0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06,
    0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x04, 0x6d, 0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20};
// ... [1] { BIT STRING (66 bytes: no unused bits, the point) } } }
constexpr std::array<std::uint8_t, 5> kPointPrefix = {0xa1, 0x44, 0x03, 0x42, 0x00};
constexpr std::size_t kDerSize = kScalarPrefix.size() + 32 + kPointPrefix.size() + 65;
constexpr std::string_view kPemLabel = "PRIVATE KEY";

}  // namespace

std::optional<PrivateKeyParts> ReadPkcs8PrivateKeyPem(std::string_view pem) {
  auto der = ReadPem(pem, kPemLabel);
  if (!der) return std::nullopt;
  std::optional<PrivateKeyParts> parts;
  const auto scalarAt = der->begin() + kScalarPrefix.size();
  if (der->size() == kDerSize && std::equal(kScalarPrefix.begin(), kScalarPrefix.end(), der->begin()) &&
      std::equal(kPointPrefix.begin(), kPointPrefix.end(), scalarAt + 32) &&
      *(scalarAt + 32 + kPointPrefix.size()) == 0x04) {
    parts.emplace();
    std::copy(scalarAt, scalarAt + 32, parts->scalar.begin());
    std::copy(scalarAt + 32 + kPointPrefix.size(), der->end(), parts->publicKey.point.begin());
  }
  WipeSecret(*der);
  return parts;
}

std::string FormatPkcs8PrivateKeyPem(const PrivateKeyParts& parts) {
  std::vector<std::uint8_t> der;
  der.reserve(kDerSize);  // one buffer: growing it would leave copies of the scalar behind
  der.insert(der.end(), kScalarPrefix.begin(), kScalarPrefix.end());
  der.insert(der.end(), parts.scalar.begin(), parts.scalar.end());
  der.insert(der.end(), kPointPrefix.begin(), kPointPrefix.end());
  der.insert(der.end(), parts.publicKey.point.begin(), parts.publicKey.point.end());
  std::string pem = FormatPem(der, kPemLabel);
  WipeSecret(der);
  return pem;
}
