#include "licence_signing_win.h"

#include <cstring>
#include <memory>
#include <vector>

#include "licence_private_key.h"

namespace {

constexpr std::size_t kCoordinateSize = 32;
constexpr ULONG kKeyBits = 256;

bool Succeeded(NTSTATUS status) { return status == 0; }

// BCRYPT_ECCPRIVATE_BLOB: the header, X, Y and the scalar. It holds the secret: wiped on every path.
struct PrivateBlob {
  std::vector<UCHAR> bytes = std::vector<UCHAR>(sizeof(BCRYPT_ECCKEY_BLOB) + 3 * kCoordinateSize);
  PrivateBlob() = default;
  PrivateBlob(const PrivateBlob&) = delete;
  PrivateBlob& operator=(const PrivateBlob&) = delete;
  ~PrivateBlob() { SecureZeroMemory(bytes.data(), bytes.size()); }
};

// The ECDSA provider, closed through the table that opened it; null when it cannot be opened.
auto OpenEcdsaProvider(const EcdsaSigningApi& api) {
  const auto close = [&api](BCRYPT_ALG_HANDLE h) { api.verifying.hashing.closeAlgorithmProvider(h, 0); };
  BCRYPT_ALG_HANDLE raw = nullptr;
  if (!Succeeded(api.verifying.hashing.openAlgorithmProvider(&raw, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
    raw = nullptr;
  }
  return std::unique_ptr<void, decltype(close)>(raw, close);
}

bool Complete(const EcdsaSigningApi& api) {
  const EcdsaBcryptApi& v = api.verifying;
  return v.hashing.openAlgorithmProvider != nullptr && v.hashing.closeAlgorithmProvider != nullptr &&
         v.importKeyPair != nullptr && v.verifySignature != nullptr && v.destroyKey != nullptr &&
         api.generateKeyPair != nullptr && api.finalizeKeyPair != nullptr && api.exportKey != nullptr &&
         api.signHash != nullptr;
}

}  // namespace

EcdsaSigningApi FindEcdsaSigningFunctions(HMODULE bcrypt, const LoaderApi& loader) {
  EcdsaSigningApi api;
  api.verifying = FindEcdsaBcryptFunctions(bcrypt, loader);
  api.generateKeyPair = FindFunction<decltype(api.generateKeyPair)>(bcrypt, "BCryptGenerateKeyPair", loader);
  api.finalizeKeyPair = FindFunction<decltype(api.finalizeKeyPair)>(bcrypt, "BCryptFinalizeKeyPair", loader);
  api.exportKey = FindFunction<decltype(api.exportKey)>(bcrypt, "BCryptExportKey", loader);
  api.signHash = FindFunction<decltype(api.signHash)>(bcrypt, "BCryptSignHash", loader);
  return api;
}

std::optional<LicenceKeyPair> GenerateLicenceKeyPairWith(const EcdsaSigningApi& api) {
  if (!Complete(api)) return std::nullopt;
  const auto provider = OpenEcdsaProvider(api);
  if (!provider) return std::nullopt;
  BCRYPT_KEY_HANDLE rawKey = nullptr;
  if (!Succeeded(api.generateKeyPair(provider.get(), &rawKey, kKeyBits, 0))) return std::nullopt;
  const auto destroyKey = [&api](BCRYPT_KEY_HANDLE h) { api.verifying.destroyKey(h); };
  const std::unique_ptr<void, decltype(destroyKey)> key(rawKey, destroyKey);
  if (!Succeeded(api.finalizeKeyPair(key.get(), 0))) return std::nullopt;

  PrivateBlob blob;
  ULONG size = 0;
  if (!Succeeded(api.exportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.bytes.data(),
                               static_cast<ULONG>(blob.bytes.size()), &size, 0)) ||
      size != blob.bytes.size()) {
    return std::nullopt;
  }
  BCRYPT_ECCKEY_BLOB header = {};
  std::memcpy(&header, blob.bytes.data(), sizeof header);
  if (header.dwMagic != BCRYPT_ECDSA_PRIVATE_P256_MAGIC || header.cbKey != kCoordinateSize) return std::nullopt;

  PrivateKeyParts parts;
  parts.publicKey.point[0] = 0x04;
  std::memcpy(parts.publicKey.point.data() + 1, blob.bytes.data() + sizeof header, 2 * kCoordinateSize);
  std::memcpy(parts.scalar.data(), blob.bytes.data() + sizeof header + 2 * kCoordinateSize, kCoordinateSize);
  LicenceKeyPair pair{FormatPkcs8PrivateKeyPem(parts), FormatPublicKeyPem(parts.publicKey)};
  SecureZeroMemory(parts.scalar.data(), parts.scalar.size());
  return pair;
}

std::optional<LicenceSignature> SignLicenceTextWith(const EcdsaSigningApi& api, std::string_view signedText,
                                                    std::string_view privateKeyPem) {
  if (!Complete(api)) return std::nullopt;
  std::optional<PrivateKeyParts> parts = ReadPkcs8PrivateKeyPem(privateKeyPem);
  if (!parts) return std::nullopt;
  PrivateBlob blob;
  const BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PRIVATE_P256_MAGIC, static_cast<ULONG>(kCoordinateSize)};
  std::memcpy(blob.bytes.data(), &header, sizeof header);
  std::memcpy(blob.bytes.data() + sizeof header, parts->publicKey.point.data() + 1, 2 * kCoordinateSize);
  std::memcpy(blob.bytes.data() + sizeof header + 2 * kCoordinateSize, parts->scalar.data(), kCoordinateSize);
  SecureZeroMemory(parts->scalar.data(), parts->scalar.size());

  UCHAR digest[kLicenceDigestSize] = {};
  if (!LicenceDigestWith(api.verifying.hashing, signedText, digest)) return std::nullopt;
  const auto provider = OpenEcdsaProvider(api);
  if (!provider) return std::nullopt;
  BCRYPT_KEY_HANDLE rawKey = nullptr;
  if (!Succeeded(api.verifying.importKeyPair(provider.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, &rawKey,
                                             blob.bytes.data(), static_cast<ULONG>(blob.bytes.size()), 0))) {
    return std::nullopt;
  }
  const auto destroyKey = [&api](BCRYPT_KEY_HANDLE h) { api.verifying.destroyKey(h); };
  const std::unique_ptr<void, decltype(destroyKey)> key(rawKey, destroyKey);

  LicenceSignature signature{};
  ULONG size = 0;
  if (!Succeeded(api.signHash(key.get(), nullptr, digest, static_cast<ULONG>(kLicenceDigestSize), signature.data(),
                              static_cast<ULONG>(signature.size()), &size, 0)) ||
      size != signature.size()) {
    return std::nullopt;
  }
  // A file whose stated point is not its scalar's would sign licences that its public key never verifies.
  if (!Succeeded(api.verifying.verifySignature(key.get(), nullptr, digest, static_cast<ULONG>(kLicenceDigestSize),
                                               signature.data(), static_cast<ULONG>(signature.size()), 0))) {
    return std::nullopt;
  }
  return signature;
}

std::optional<LicenceKeyPair> GenerateLicenceKeyPair() {
  const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll");
  return GenerateLicenceKeyPairWith(FindEcdsaSigningFunctions(bcrypt.get()));
}

std::optional<PublicKey> ReadPrivateKeyPem(std::string_view privateKeyPem) {
  const std::optional<PrivateKeyParts> parts = ReadPkcs8PrivateKeyPem(privateKeyPem);
  if (!parts) return std::nullopt;
  return parts->publicKey;
}

std::optional<LicenceSignature> SignLicenceText(std::string_view signedText, std::string_view privateKeyPem) {
  const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll");
  return SignLicenceTextWith(FindEcdsaSigningFunctions(bcrypt.get()), signedText, privateKeyPem);
}
