#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "hex.h"
#include "licence_crypto.h"

namespace {

using UniquePkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using UniqueDigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using UniqueSignature = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;

constexpr std::size_t kKeyIdBytes = 8;

}  // namespace

std::string LicenceKeyId(const PublicKey& key) {
  const std::string der = PublicKeyDer(key);
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int size = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size != 32) return {};
  std::string id;
  for (std::size_t i = 0; i < kKeyIdBytes; ++i) AppendHexByte(id, digest[i]);
  return id;
}

SignatureCheck VerifyLicenceSignature(std::string_view signedText, const LicenceSignature& signature,
                                      const PublicKey& key) {
  const std::string der = PublicKeyDer(key);
  const auto* derBytes = reinterpret_cast<const unsigned char*>(der.data());
  // A point off the curve is refused here: no signature can be of that key.
  const UniquePkey pkey(d2i_PUBKEY(nullptr, &derBytes, static_cast<long>(der.size())), EVP_PKEY_free);
  if (!pkey) return SignatureCheck::kBad;

  // OpenSSL verifies the DER form of (r, s); ours is fixed-width, so it is rebuilt from the two halves.
  UniqueSignature rs(ECDSA_SIG_new(), ECDSA_SIG_free);
  if (!rs) return SignatureCheck::kProviderFailed;
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(rs.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return SignatureCheck::kProviderFailed;
  }
  unsigned char* encoded = nullptr;
  const int encodedSize = i2d_ECDSA_SIG(rs.get(), &encoded);
  if (encodedSize <= 0) return SignatureCheck::kProviderFailed;
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> encodedHolder(
      encoded, [](unsigned char* p) { OPENSSL_free(p); });

  const UniqueDigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1) {
    return SignatureCheck::kProviderFailed;
  }
  const int verified = EVP_DigestVerify(context.get(), encoded, static_cast<std::size_t>(encodedSize),
                                        reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size());
  return verified == 1 ? SignatureCheck::kGood : SignatureCheck::kBad;
}

LicenceVerifier SystemLicenceVerifier() { return {LicenceKeyId, VerifyLicenceSignature}; }
