/*
 * Verifies licence signatures and derives key ids through CNG calls found by name in bcrypt.dll. A
 * CngVerifier owns the module, the ECDSA P-256 provider and the imported key. Take imports once
 * per distinct point and keeps the outcome, and Verify hashes the signed text through the hashing
 * table before CNG checks the raw r ‖ s against that digest. VerifierOf wraps one shared
 * CngVerifier in the three LicenceVerifier callbacks, so copies share it and the last copy
 * releases it.
 */
#include "licence_crypto_win.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A key id is the first 16 hex digits of the SHA-256 hex, that is, its first 8 bytes.
constexpr std::size_t kKeyIdLength = 16;
// Each of X and Y on P-256; the point is 0x04 followed by both, 1 + 2 × 32 = 65 bytes.
constexpr std::size_t kCoordinateSize = 32;

bool Succeeded(NTSTATUS status) { return status == 0; }

constexpr NTSTATUS kStatusNoMemory = static_cast<NTSTATUS>(0xC0000017);

// Reads one lowercase hex digit, as Sha256HexWith writes them: 'c' gives 12.
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

// Sha256HexWith gives lowercase hex; CNG signs and verifies over the digest's bytes.
bool LicenceDigestWith(const BcryptApi& api, std::string_view bytes, UCHAR (&digest)[kLicenceDigestSize]) {
  // The digest comes back as 64 hex digits, and each pair becomes one byte: "3f" gives 3 << 4 | 15
  // = 63. Any other length counts as failed hashing.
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
  // A hash shorter than 16 digits means hashing failed and gives an empty id.
  std::string id = Sha256HexWith(api, PublicKeyDer(key));
  if (id.size() < kKeyIdLength) return {};
  id.resize(kKeyIdLength);
  return id;
}

namespace {

// One check's provider and key: bcrypt.dll is loaded and the key imported once for all its calls, and
// both are released together, the module last.
struct CngVerifier {
  // Declared first, so it is destroyed last, after the destructor's Release has called destroyKey
  // and closeAlgorithmProvider from the module.
  UniqueModule bcrypt{nullptr, FreeLibrary};
  EcdsaBcryptApi api;
  PublicKey key;
  // tried and taken cache the outcome of the last import, failures included, for the point held in
  // key.
  bool tried = false;
  SignatureCheck taken = SignatureCheck::kProviderFailed;
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_KEY_HANDLE handle = nullptr;

  explicit CngVerifier(const EcdsaBcryptApi& calls) : api(calls) {}
  CngVerifier(const CngVerifier&) = delete;
  CngVerifier& operator=(const CngVerifier&) = delete;
  ~CngVerifier() { Release(); }

  void Release() {
    // The key goes before the provider it was imported into; both handles are nulled so that
    // Release may run again.
    if (handle != nullptr) api.destroyKey(handle);
    if (provider != nullptr) api.hashing.closeAlgorithmProvider(provider, 0);
    handle = nullptr;
    provider = nullptr;
  }

  SignatureCheck Take(const PublicKey& wanted) {
    if (tried && wanted.point == key.point) return taken;
    Release();
    key = wanted;
    tried = true;
    taken = Import();
    return taken;
  }

  SignatureCheck Import() {
    // Every call that Import and Verify need must have been found; a missing one fails before
    // anything is opened.
    if (api.hashing.openAlgorithmProvider == nullptr || api.hashing.closeAlgorithmProvider == nullptr ||
        api.importKeyPair == nullptr || api.verifySignature == nullptr || api.destroyKey == nullptr) {
      return SignatureCheck::kProviderFailed;
    }
    if (!Succeeded(api.hashing.openAlgorithmProvider(&provider, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
      // Nulled so that Release does not close a provider that never opened.
      provider = nullptr;
      return SignatureCheck::kProviderFailed;
    }
    // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y without the point's leading 0x04.
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 2 * kCoordinateSize);
    const BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, static_cast<ULONG>(kCoordinateSize)};
    std::memcpy(blob.data(), &header, sizeof header);
    // Copies bytes 1 to 64 of the point, X then Y, after the header.
    std::memcpy(blob.data() + sizeof header, key.point.data() + 1, 2 * kCoordinateSize);
    // The provider is open and the blob well formed: a refusal is about the point, unless memory ran out.
    const NTSTATUS status = api.importKeyPair(provider, nullptr, BCRYPT_ECCPUBLIC_BLOB, &handle, blob.data(),
                                              static_cast<ULONG>(blob.size()), 0);
    if (!Succeeded(status)) {
      handle = nullptr;
      return status == kStatusNoMemory ? SignatureCheck::kProviderFailed : SignatureCheck::kKeyRefused;
    }
    return SignatureCheck::kGood;
  }

  SignatureCheck Verify(std::string_view signedText, const LicenceSignature& signature, const PublicKey& wanted) {
    const SignatureCheck keyTaken = Take(wanted);
    if (keyTaken != SignatureCheck::kGood) return keyTaken;
    // CNG verifies a digest, not the text, so the text is hashed here first.
    UCHAR digest[kLicenceDigestSize] = {};
    if (!LicenceDigestWith(api.hashing, signedText, digest)) return SignatureCheck::kProviderFailed;
    LicenceSignature rs = signature;
    const NTSTATUS status = api.verifySignature(handle, nullptr, digest, static_cast<ULONG>(kLicenceDigestSize),
                                                rs.data(), static_cast<ULONG>(rs.size()), 0);
    // Once the provider has taken the key, a refusal (STATUS_INVALID_SIGNATURE, or another status for an
    // r or s out of range) is about the signature.
    return Succeeded(status) ? SignatureCheck::kGood : SignatureCheck::kBad;
  }
};

LicenceVerifier VerifierOf(const std::shared_ptr<CngVerifier>& state) {
  LicenceVerifier verifier;
  verifier.acceptKey = [state](const PublicKey& key) { return state->Take(key); };
  // The key id uses only the hashing calls, not the cached provider or key.
  verifier.keyId = [state](const PublicKey& key) { return LicenceKeyIdWith(state->api.hashing, key); };
  verifier.verify = [state](std::string_view text, const LicenceSignature& signature, const PublicKey& key) {
    return state->Verify(text, signature, key);
  };
  return verifier;
}

}  // namespace

SignatureCheck VerifyLicenceSignatureWith(const EcdsaBcryptApi& api, std::string_view signedText,
                                          const LicenceSignature& signature, const PublicKey& key) {
  CngVerifier verifier(api);
  return verifier.Verify(signedText, signature, key);
}

// Not make_shared: its deleter lookup needs a libstdc++ function that a C program linking the static
// library does not have.
LicenceVerifier LicenceVerifierWith(const EcdsaBcryptApi& api) {
  // Here bcrypt stays null: the verifier frees no module, and the calls in api are used as given.
  return VerifierOf(std::shared_ptr<CngVerifier>(new CngVerifier(api)));
}

LicenceVerifier LicenceVerifierLoading(const LoaderApi& loader) {
  UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll", loader);
  const std::shared_ptr<CngVerifier> state(new CngVerifier(FindEcdsaBcryptFunctions(bcrypt.get(), loader)));
  // Moved in after the table is filled, so the module lives exactly as long as the shared state
  // and is freed after its handles.
  state->bcrypt = std::move(bcrypt);
  return VerifierOf(state);
}

// Each call loads bcrypt.dll afresh and frees it on return.
std::string LicenceKeyId(const PublicKey& key) { return LicenceVerifierLoading(LoaderApi{}).keyId(key); }

SignatureCheck VerifyLicenceSignature(std::string_view signedText, const LicenceSignature& signature,
                                      const PublicKey& key) {
  return LicenceVerifierLoading(LoaderApi{}).verify(signedText, signature, key);
}

// One load per returned verifier; the key is imported again only when a different point is asked
// for.
LicenceVerifier SystemLicenceVerifier() { return LicenceVerifierLoading(LoaderApi{}); }
