#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "licence_private_key.h"
#include "licence_signing.h"

namespace {

using UniquePkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using UniqueBio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using UniqueDigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using UniqueSignature = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;

// OpenSSL's default would ask the terminal for a password: an encrypted key is refused instead.
int NoPassword(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) { return -1; }

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::optional<PublicKey> PublicKeyOf(EVP_PKEY* pkey) {
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(pkey, &der);
  if (size <= 0) return std::nullopt;
  std::optional<PublicKey> key =
      PublicKeyFromDer(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size)));
  OPENSSL_free(der);
  return key;
}

// The key, if it is an unencrypted PKCS#8 P-256 key: the one form the vendor's tools write and read.
UniquePkey ReadPkcs8(std::string_view pem) {
  UniquePkey none(nullptr, EVP_PKEY_free);
  // The layout CNG's side reads, so that a key works with the tool on either system.
  if (!ReadPkcs8PrivateKeyPem(pem)) return none;
  const UniqueBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return none;
  UniquePkey pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr), EVP_PKEY_free);
  // PublicKeyFromDer takes only the fixed P-256 form, so another curve or key type ends here.
  if (!pkey || !PublicKeyOf(pkey.get())) return none;
  return pkey;
}

}  // namespace

std::optional<LicenceKeyPair> GenerateLicenceKeyPair() {
  const UniquePkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  if (!pkey) return std::nullopt;
  const UniqueBio privateBio(BIO_new(BIO_s_mem()), BIO_free);
  const UniqueBio publicBio(BIO_new(BIO_s_mem()), BIO_free);
  if (!privateBio || !publicBio ||
      PEM_write_bio_PKCS8PrivateKey(privateBio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicBio.get(), pkey.get()) != 1) {
    return std::nullopt;
  }
  return LicenceKeyPair{BioText(privateBio.get()), BioText(publicBio.get())};
}

std::optional<PublicKey> ReadPrivateKeyPem(std::string_view privateKeyPem) {
  const UniquePkey pkey = ReadPkcs8(privateKeyPem);
  if (!pkey) return std::nullopt;
  return PublicKeyOf(pkey.get());
}

std::optional<LicenceSignature> SignLicenceText(std::string_view signedText, std::string_view privateKeyPem) {
  const UniquePkey pkey = ReadPkcs8(privateKeyPem);
  if (!pkey) return std::nullopt;
  const UniqueDigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1) {
    return std::nullopt;
  }
  const auto* text = reinterpret_cast<const unsigned char*>(signedText.data());
  std::size_t size = 0;
  if (EVP_DigestSign(context.get(), nullptr, &size, text, signedText.size()) != 1) return std::nullopt;
  std::vector<unsigned char> der(size);
  if (EVP_DigestSign(context.get(), der.data(), &size, text, signedText.size()) != 1) return std::nullopt;

  // OpenSSL signs in DER; the licence holds r and s at their fixed width of 32 bytes each.
  const unsigned char* derBytes = der.data();
  const UniqueSignature rs(d2i_ECDSA_SIG(nullptr, &derBytes, static_cast<long>(size)), ECDSA_SIG_free);
  if (!rs) return std::nullopt;
  LicenceSignature signature{};
  if (BN_bn2binpad(ECDSA_SIG_get0_r(rs.get()), signature.data(), 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(rs.get()), signature.data() + 32, 32) != 32) {
    return std::nullopt;
  }
  return signature;
}
