/*
 * Computes SHA-256 with OpenSSL's one-shot EVP_Digest and writes it as 64 lowercase hex
 * characters. Sha256Series forwards each text to Sha256Hex.
 */
#include <openssl/evp.h>

#include "hex.h"
#include "hwid_derivation.h"

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int size = 0;
  // A failed digest, or one that is not 32 bytes long, gives the empty string rather than partial
  // hex.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size != 32) return {};
  std::string hex;
  hex.reserve(64);
  for (unsigned int i = 0; i < size; ++i) AppendHexByte(hex, digest[i]);
  return hex;
}

// OpenSSL's one-shot digest needs nothing opened.
struct Sha256Series::Provider {};
Sha256Series::Sha256Series() = default;
Sha256Series::~Sha256Series() = default;
std::string Sha256Series::Hex(std::string_view bytes) { return Sha256Hex(bytes); }
