#include <algorithm>
#include <cstddef>

#include "base64.h"
#include "licence_crypto.h"

namespace {

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING (66 bytes: no unused bits, the point) }
constexpr std::array<std::uint8_t, 26> kSpkiPrefix = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                                      0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                                      0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
constexpr std::size_t kDerSize = kSpkiPrefix.size() + 65;
constexpr std::string_view kPemBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kPemEnd = "-----END PUBLIC KEY-----";
constexpr std::size_t kPemLineLength = 64;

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
  std::string body;
  bool begun = false;
  bool ended = false;
  for (std::size_t at = 0; at < pem.size();) {
    const std::size_t lf = pem.find('\n', at);
    std::string_view line = pem.substr(at, lf == std::string_view::npos ? lf : lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    at = lf == std::string_view::npos ? pem.size() : lf + 1;
    if (ended) return std::nullopt;
    if (!begun) {
      if (line != kPemBegin) return std::nullopt;
      begun = true;
    } else if (line == kPemEnd) {
      ended = true;
    } else {
      if (line.empty() || line.size() > kPemLineLength) return std::nullopt;
      body += line;
    }
  }
  if (!ended) return std::nullopt;
  const auto der = DecodeBase64(body);
  if (!der) return std::nullopt;
  return PublicKeyFromDer(std::string_view(reinterpret_cast<const char*>(der->data()), der->size()));
}

std::string FormatPublicKeyPem(const PublicKey& key) {
  const std::string der = PublicKeyDer(key);
  const std::string body = EncodeBase64(std::span(reinterpret_cast<const std::uint8_t*>(der.data()), der.size()));
  std::string pem(kPemBegin);
  pem += '\n';
  for (std::size_t at = 0; at < body.size(); at += kPemLineLength) {
    pem += body.substr(at, kPemLineLength);
    pem += '\n';
  }
  pem += kPemEnd;
  pem += '\n';
  return pem;
}
