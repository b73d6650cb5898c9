#include "licence_crypto_win.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kKeyIdLength = 16;
constexpr std::size_t kCoordinateSize = 32;

bool Succeeded(NTSTATUS status) { return status == 0; }

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

// Sha256HexWith gives lowercase hex; CNG signs and verifies over the digest's bytes.
bool LicenceDigestWith(const BcryptApi& api, std::string_view bytes, UCHAR (&digest)[kLicenceDigestSize]) {
  const std::string hex = Sha256HexWith(api, bytes);
  if (hex.size() != 2 * kLicenceDigestSize) return false;
  for (std::size_t i = 0; i < kLicenceDigestSize; ++i) {
    digest[i] = static_cast<UCHAR>(HexValue(hex[2 * i]) << 4 | HexValue(hex[2 * i + 1]));
  }
  return true;
}

EcdsaBcryptApi FindEcdsaBcryptFunctions(HMODULE bcrypt, const LoaderApi& loader) {
  EcdsaBcryptApi api;
  api.hashing = FindBcryptFunctions(bcrypt, loader);
  api.importKeyPair = FindFunction<decltype(api.importKeyPair)>(bcrypt, "BCryptImportKeyPair", loader);
  api.verifySignature = FindFunction<decltype(api.verifySignature)>(bcrypt, "BCryptVerifySignature", loader);
  api.destroyKey = FindFunction<decltype(api.destroyKey)>(bcrypt, "BCryptDestroyKey", loader);
  return api;
}

std::string LicenceKeyIdWith(const BcryptApi& api, const PublicKey& key) {
  std::string id = Sha256HexWith(api, PublicKeyDer(key));
  if (id.size() < kKeyIdLength) return {};
  id.resize(kKeyIdLength);
  return id;
}

SignatureCheck VerifyLicenceSignatureWith(const EcdsaBcryptApi& api, std::string_view signedText,
                                          const LicenceSignature& signature, const PublicKey& key) {
  if (api.hashing.openAlgorithmProvider == nullptr || api.hashing.closeAlgorithmProvider == nullptr ||
      api.importKeyPair == nullptr || api.verifySignature == nullptr || api.destroyKey == nullptr) {
    return SignatureCheck::kProviderFailed;
  }
  UCHAR digest[kLicenceDigestSize] = {};
  if (!LicenceDigestWith(api.hashing, signedText, digest)) return SignatureCheck::kProviderFailed;

  BCRYPT_ALG_HANDLE rawProvider = nullptr;
  if (!Succeeded(api.hashing.openAlgorithmProvider(&rawProvider, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
    return SignatureCheck::kProviderFailed;
  }
  const auto closeProvider = [&api](BCRYPT_ALG_HANDLE h) { api.hashing.closeAlgorithmProvider(h, 0); };
  const std::unique_ptr<void, decltype(closeProvider)> provider(rawProvider, closeProvider);

  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y without the point's leading 0x04.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 2 * kCoordinateSize);
  const BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, static_cast<ULONG>(kCoordinateSize)};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, key.point.data() + 1, 2 * kCoordinateSize);

  BCRYPT_KEY_HANDLE rawKey = nullptr;
  // A point off the curve is refused here: no signature can be of that key.
  if (!Succeeded(api.importKeyPair(provider.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &rawKey, blob.data(),
                                   static_cast<ULONG>(blob.size()), 0))) {
    return SignatureCheck::kBad;
  }
  const auto destroyKey = [&api](BCRYPT_KEY_HANDLE h) { api.destroyKey(h); };
  const std::unique_ptr<void, decltype(destroyKey)> publicKey(rawKey, destroyKey);

  LicenceSignature rs = signature;
  const NTSTATUS status = api.verifySignature(publicKey.get(), nullptr, digest, static_cast<ULONG>(kLicenceDigestSize),
                                              rs.data(), static_cast<ULONG>(rs.size()), 0);
  // Once the provider has taken the key, a refusal (STATUS_INVALID_SIGNATURE, or another status for an r
  // or s out of range) is about the signature.
  return Succeeded(status) ? SignatureCheck::kGood : SignatureCheck::kBad;
}

LicenceVerifier LicenceVerifierLoading(const LoaderApi& loader) {
  LicenceVerifier verifier;
  verifier.keyId = [loader](const PublicKey& key) {
    const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll", loader);
    return LicenceKeyIdWith(FindBcryptFunctions(bcrypt.get(), loader), key);
  };
  verifier.verify = [loader](std::string_view text, const LicenceSignature& signature, const PublicKey& key) {
    const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll", loader);
    return VerifyLicenceSignatureWith(FindEcdsaBcryptFunctions(bcrypt.get(), loader), text, signature, key);
  };
  return verifier;
}

std::string LicenceKeyId(const PublicKey& key) { return LicenceVerifierLoading(LoaderApi{}).keyId(key); }

SignatureCheck VerifyLicenceSignature(std::string_view signedText, const LicenceSignature& signature,
                                      const PublicKey& key) {
  return LicenceVerifierLoading(LoaderApi{}).verify(signedText, signature, key);
}

LicenceVerifier SystemLicenceVerifier() { return LicenceVerifierLoading(LoaderApi{}); }
