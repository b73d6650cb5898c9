/*
 * Computes SHA-256 through bcrypt.dll, which is loaded from the system folder at run time; its
 * seven functions are looked up by name into a BcryptApi. Sha256Hex loads the DLL for a single
 * hash. Sha256HexWith checks that every function was found, opens the provider, sizes a hash
 * object, hashes once and closes the provider. Sha256Series does the loading and opening once in
 * its constructor and keeps the DLL, the function table, the provider handle and the hash-object
 * buffer in its Provider for each later Hex call. Every failure gives the empty string.
 */
#include <memory>
#include <vector>

#include "hex.h"
#include "hwid_derivation.h"
#include "platform_win.h"

namespace {

constexpr ULONG kDigestSize = 32;

// Only a status of 0 counts as success; any other value, including non-negative informational
// codes, is treated as failure.
bool Succeeded(NTSTATUS status) { return status == 0; }

}  // namespace

std::string Sha256Hex(std::string_view bytes) { return Sha256HexLoading(LoaderApi{}, bytes); }

std::string Sha256HexLoading(const LoaderApi& loader, std::string_view bytes) {
  // The module stays loaded until this function returns, which is after Sha256HexWith has finished
  // calling the pointers found in it.
  const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll", loader);
  return Sha256HexWith(FindBcryptFunctions(bcrypt.get(), loader), bytes);
}

BcryptApi FindBcryptFunctions(HMODULE bcrypt, const LoaderApi& loader) {
  BcryptApi api;
  api.openAlgorithmProvider =
      FindFunction<decltype(api.openAlgorithmProvider)>(bcrypt, "BCryptOpenAlgorithmProvider", loader);
  api.getProperty = FindFunction<decltype(api.getProperty)>(bcrypt, "BCryptGetProperty", loader);
  api.createHash = FindFunction<decltype(api.createHash)>(bcrypt, "BCryptCreateHash", loader);
  api.hashData = FindFunction<decltype(api.hashData)>(bcrypt, "BCryptHashData", loader);
  api.finishHash = FindFunction<decltype(api.finishHash)>(bcrypt, "BCryptFinishHash", loader);
  api.destroyHash = FindFunction<decltype(api.destroyHash)>(bcrypt, "BCryptDestroyHash", loader);
  api.closeAlgorithmProvider =
      FindFunction<decltype(api.closeAlgorithmProvider)>(bcrypt, "BCryptCloseAlgorithmProvider", loader);
  return api;
}

namespace {

// Opens the SHA-256 provider and asks the size of its hash object; false when either fails.
bool OpenSha256(const BcryptApi& api, BCRYPT_ALG_HANDLE& algorithm, DWORD& objectLength) {
  // The handle is reset first, so a failed open never leaves the caller holding a stale value that
  // looks open.
  algorithm = nullptr;
  if (!Succeeded(api.openAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    algorithm = nullptr;
    return false;
  }
  ULONG written = 0;
  if (!Succeeded(api.getProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                 sizeof objectLength, &written, 0))) {
    // The provider is closed here because callers only close a provider that OpenSha256 reports as
    // open.
    api.closeAlgorithmProvider(algorithm, 0);
    algorithm = nullptr;
    return false;
  }
  return true;
}

// One digest with an open provider. The hash object lives in our buffer of the size the provider asks
// for, not in one it allocates.
std::string HashWith(const BcryptApi& api, BCRYPT_ALG_HANDLE algorithm, std::vector<UCHAR>& hashObject,
                     std::string_view bytes) {
  BCRYPT_HASH_HANDLE rawHash = nullptr;
  // An empty buffer is passed as null with size 0.
  if (!Succeeded(api.createHash(algorithm, &rawHash, hashObject.empty() ? nullptr : hashObject.data(),
                                static_cast<ULONG>(hashObject.size()), nullptr, 0, 0))) {
    return {};
  }
  const auto destroyHash = [&api](BCRYPT_HASH_HANDLE h) { api.destroyHash(h); };
  // Holding the hash in a unique_ptr destroys it on both failure returns below and on the success
  // path.
  const std::unique_ptr<void, decltype(destroyHash)> hash(rawHash, destroyHash);

  // A digest of zeros after a failed hash or finish would pass for a real HWID: report no HWID instead.
  UCHAR digest[kDigestSize] = {};
  if (!Succeeded(api.hashData(hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                              static_cast<ULONG>(bytes.size()), 0)) ||
      !Succeeded(api.finishHash(hash.get(), digest, kDigestSize, 0))) {
    return {};
  }
  std::string hex;
  hex.reserve(std::size_t{2} * kDigestSize);
  for (UCHAR byte : digest) AppendHexByte(hex, byte);
  return hex;
}

bool Complete(const BcryptApi& api) {
  return api.openAlgorithmProvider != nullptr && api.getProperty != nullptr && api.createHash != nullptr &&
         api.hashData != nullptr && api.finishHash != nullptr && api.destroyHash != nullptr &&
         api.closeAlgorithmProvider != nullptr;
}

}  // namespace

struct Sha256Series::Provider {
  UniqueModule bcrypt{nullptr, &FreeLibrary};
  BcryptApi api;
  // This handle is non-null only when every function was found and OpenSha256 succeeded; Hex and
  // the destructor test this handle alone.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  std::vector<UCHAR> hashObject;
};

Sha256Series::Sha256Series() : provider(std::make_unique<Provider>()) {
  const LoaderApi loader;
  provider->bcrypt = LoadSystemLibrary(L"bcrypt.dll", loader);
  provider->api = FindBcryptFunctions(provider->bcrypt.get(), loader);
  DWORD objectLength = 0;
  // Complete is tested first, so OpenSha256 never calls through a null function pointer.
  if (Complete(provider->api) && OpenSha256(provider->api, provider->algorithm, objectLength)) {
    // One buffer, sized as the provider asks, is reused by every Hex call, one hash at a time.
    provider->hashObject.resize(objectLength);
  }
}

Sha256Series::~Sha256Series() {
  // The destructor body runs before the members are destroyed, so bcrypt is still loaded when its
  // close function is called.
  if (provider->algorithm != nullptr) provider->api.closeAlgorithmProvider(provider->algorithm, 0);
}

std::string Sha256Series::Hex(std::string_view bytes) {
  // When the constructor could not open the provider, every Hex call returns the empty string.
  if (provider->algorithm == nullptr) return {};
  return HashWith(provider->api, provider->algorithm, provider->hashObject, bytes);
}

std::string Sha256HexWith(const BcryptApi& api, std::string_view bytes) {
  BCRYPT_ALG_HANDLE rawProvider = nullptr;
  DWORD objectLength = 0;
  if (!Complete(api) || !OpenSha256(api, rawProvider, objectLength)) return {};
  const auto closeProvider = [&api](BCRYPT_ALG_HANDLE h) { api.closeAlgorithmProvider(h, 0); };
  // The provider is closed on the return after HashWith, whether or not the hash succeeded.
  const std::unique_ptr<void, decltype(closeProvider)> provider(rawProvider, closeProvider);
  std::vector<UCHAR> hashObject(objectLength);
  return HashWith(api, provider.get(), hashObject, bytes);
}
