#include <memory>
#include <vector>

#include "hex.h"
#include "hwid_derivation.h"
#include "platform_win.h"

namespace {

constexpr ULONG kDigestSize = 32;

bool Succeeded(NTSTATUS status) { return status == 0; }

}  // namespace

std::string Sha256Hex(std::string_view bytes) { return Sha256HexLoading(LoaderApi{}, bytes); }

std::string Sha256HexLoading(const LoaderApi& loader, std::string_view bytes) {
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

struct Sha256Series::Provider {
  UniqueModule bcrypt{nullptr, &FreeLibrary};
  BcryptApi api;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  std::vector<UCHAR> hashObject;
};

Sha256Series::Sha256Series() : provider(std::make_unique<Provider>()) {
  const LoaderApi loader;
  provider->bcrypt = LoadSystemLibrary(L"bcrypt.dll", loader);
  provider->api = FindBcryptFunctions(provider->bcrypt.get(), loader);
  const BcryptApi& api = provider->api;
  if (api.openAlgorithmProvider == nullptr || api.getProperty == nullptr || api.closeAlgorithmProvider == nullptr ||
      !Succeeded(api.openAlgorithmProvider(&provider->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    provider->algorithm = nullptr;
    return;
  }
  DWORD objectLength = 0;
  ULONG written = 0;
  if (!Succeeded(api.getProperty(provider->algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                 sizeof objectLength, &written, 0))) {
    api.closeAlgorithmProvider(provider->algorithm, 0);
    provider->algorithm = nullptr;
    return;
  }
  provider->hashObject.resize(objectLength);
}

Sha256Series::~Sha256Series() {
  if (provider->algorithm != nullptr) provider->api.closeAlgorithmProvider(provider->algorithm, 0);
}

std::string Sha256Series::Hex(std::string_view bytes) {
  const BcryptApi& api = provider->api;
  if (provider->algorithm == nullptr || api.createHash == nullptr || api.hashData == nullptr ||
      api.finishHash == nullptr || api.destroyHash == nullptr) {
    return {};
  }
  std::vector<UCHAR>& object = provider->hashObject;
  BCRYPT_HASH_HANDLE rawHash = nullptr;
  if (!Succeeded(api.createHash(provider->algorithm, &rawHash, object.empty() ? nullptr : object.data(),
                                static_cast<ULONG>(object.size()), nullptr, 0, 0))) {
    return {};
  }
  const auto destroyHash = [&api](BCRYPT_HASH_HANDLE h) { api.destroyHash(h); };
  const std::unique_ptr<void, decltype(destroyHash)> hash(rawHash, destroyHash);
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

std::string Sha256HexWith(const BcryptApi& api, std::string_view bytes) {
  if (api.openAlgorithmProvider == nullptr || api.getProperty == nullptr || api.createHash == nullptr ||
      api.hashData == nullptr || api.finishHash == nullptr || api.destroyHash == nullptr ||
      api.closeAlgorithmProvider == nullptr) {
    return {};
  }
  BCRYPT_ALG_HANDLE rawProvider = nullptr;
  if (!Succeeded(api.openAlgorithmProvider(&rawProvider, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return {};
  const auto closeProvider = [&api](BCRYPT_ALG_HANDLE h) { api.closeAlgorithmProvider(h, 0); };
  const std::unique_ptr<void, decltype(closeProvider)> provider(rawProvider, closeProvider);

  DWORD objectLength = 0;
  ULONG written = 0;
  if (!Succeeded(api.getProperty(provider.get(), BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                 sizeof objectLength, &written, 0))) {
    return {};
  }
  // The hash object lives in our buffer of the size the provider asks for, not in one it allocates.
  std::vector<UCHAR> hashObject(objectLength);
  UCHAR digest[kDigestSize] = {};

  BCRYPT_HASH_HANDLE rawHash = nullptr;
  if (!Succeeded(api.createHash(provider.get(), &rawHash, hashObject.empty() ? nullptr : hashObject.data(),
                                objectLength, nullptr, 0, 0))) {
    return {};
  }
  const auto destroyHash = [&api](BCRYPT_HASH_HANDLE h) { api.destroyHash(h); };
  const std::unique_ptr<void, decltype(destroyHash)> hash(rawHash, destroyHash);

  // A digest of zeros after a failed hash or finish would pass for a real HWID: report no HWID instead.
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
