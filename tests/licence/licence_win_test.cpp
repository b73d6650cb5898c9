// A licence signed natively verifies with CNG from System32, and every failure of bcrypt.dll (absent,
// a call missing, a call refusing) gives its status, with every handle released once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "licence_check.h"
#include "licence_crypto_win.h"
#include "licence_samples.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Signed once by a throwaway key made with `openssl genpkey`, whose private half was then deleted.
std::string Licence() { return ReadFile(HWID_LICENCE_DATA "/test-licence.mvlicence"); }
PublicKey Key() { return ReadPublicKeyPem(ReadFile(HWID_LICENCE_DATA "/test-public-key.pem")).value(); }

LicenceCheck Check(std::string_view bytes, const LicenceVerifier& verifier = SystemLicenceVerifier(),
                   const PublicKey& key = Key()) {
  return CheckLicence(bytes, {key, std::nullopt, SampleMachine(), kSampleNow}, verifier);
}

TEST(LicenceCng, NativelySignedLicenceVerifies) {
  const std::string licence = Licence();
  ASSERT_FALSE(licence.empty());
  const LicenceCheck check = Check(licence);
  EXPECT_EQ(check.status, LicenceStatus::kValid) << check.detail;
  EXPECT_EQ(LicenceKeyId(Key()), check.fields.keyId);
}

TEST(LicenceCng, ChangedValueOrSignatureIsABadSignature) {
  std::string customer = Licence();
  customer.replace(customer.find("Beispiel"), 8, "Beispeil");
  std::string signature = Licence();
  const std::size_t at = signature.find("Signature=") + 10;
  signature[at] = signature[at] == 'A' ? 'B' : 'A';
  std::string zero = Licence();
  zero.replace(zero.find("Signature=") + 10, 88, std::string(86, 'A') + "==");
  for (const std::string& bytes : {customer, signature, zero}) {
    EXPECT_EQ(Check(bytes).status, LicenceStatus::kBadSignature);
  }
  std::string keyId = Licence();
  keyId[keyId.find("Key=") + 4] ^= 1;
  EXPECT_EQ(Check(keyId).status, LicenceStatus::kOtherKey);
}

// ---- Seams ----------------------------------------------------------------------------------

struct Script {
  bool failEcdsaOpen = false;
  bool failHashOpen = false;
  bool failImport = false;
};
Script gScript;
int gOpened = 0;
int gClosed = 0;
int gImported = 0;
int gDestroyed = 0;

NTSTATUS WINAPI Open(BCRYPT_ALG_HANDLE* provider, LPCWSTR algorithm, LPCWSTR implementation, ULONG flags) {
  const bool ecdsa = std::wstring_view(algorithm) == BCRYPT_ECDSA_P256_ALGORITHM;
  if ((ecdsa && gScript.failEcdsaOpen) || (!ecdsa && gScript.failHashOpen)) return static_cast<NTSTATUS>(0xC0000001);
  const NTSTATUS status = BCryptOpenAlgorithmProvider(provider, algorithm, implementation, flags);
  if (status == 0) ++gOpened;
  return status;
}

NTSTATUS WINAPI Close(BCRYPT_ALG_HANDLE provider, ULONG flags) {
  ++gClosed;
  return BCryptCloseAlgorithmProvider(provider, flags);
}

NTSTATUS WINAPI Import(BCRYPT_ALG_HANDLE provider, BCRYPT_KEY_HANDLE importKey, LPCWSTR type, BCRYPT_KEY_HANDLE* key,
                       PUCHAR input, ULONG size, ULONG flags) {
  if (gScript.failImport) return static_cast<NTSTATUS>(0xC000000D);
  const NTSTATUS status = BCryptImportKeyPair(provider, importKey, type, key, input, size, flags);
  if (status == 0) ++gImported;
  return status;
}

NTSTATUS WINAPI Destroy(BCRYPT_KEY_HANDLE key) {
  ++gDestroyed;
  return BCryptDestroyKey(key);
}

EcdsaBcryptApi RealWrapped() {
  EcdsaBcryptApi api;
  api.hashing = {Open, BCryptGetProperty, BCryptCreateHash, BCryptHashData, BCryptFinishHash, BCryptDestroyHash, Close};
  api.importKeyPair = Import;
  api.verifySignature = BCryptVerifySignature;
  api.destroyKey = Destroy;
  return api;
}

struct SeamCase {
  const char* name;
  Script script;
  void (*damage)(EcdsaBcryptApi&);
  LicenceStatus status;
};

class BcryptFaults : public testing::TestWithParam<SeamCase> {};

TEST_P(BcryptFaults, GiveTheirStatusAndReleaseEveryHandle) {
  gScript = GetParam().script;
  gOpened = gClosed = gImported = gDestroyed = 0;
  EcdsaBcryptApi api = RealWrapped();
  if (GetParam().damage != nullptr) GetParam().damage(api);
  const LicenceCheck check = Check(Licence(), LicenceVerifierWith(api));
  EXPECT_EQ(check.status, GetParam().status) << check.detail;
  EXPECT_EQ(gClosed, gOpened);
  EXPECT_EQ(gDestroyed, gImported);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BcryptFaults,
    testing::Values(SeamCase{"Real", {}, nullptr, LicenceStatus::kValid},
                    SeamCase{"HashProviderRefused", {.failHashOpen = true}, nullptr, LicenceStatus::kProviderFailed},
                    SeamCase{"EcdsaProviderRefused", {.failEcdsaOpen = true}, nullptr, LicenceStatus::kProviderFailed},
                    SeamCase{"VerifyMissing",
                             {},
                             [](EcdsaBcryptApi& a) { a.verifySignature = nullptr; },
                             LicenceStatus::kProviderFailed},
                    SeamCase{"ImportMissing",
                             {},
                             [](EcdsaBcryptApi& a) { a.importKeyPair = nullptr; },
                             LicenceStatus::kProviderFailed},
                    SeamCase{"FinishHashMissing",
                             {},
                             [](EcdsaBcryptApi& a) { a.hashing.finishHash = nullptr; },
                             LicenceStatus::kProviderFailed},
                    SeamCase{"KeyRefused", {.failImport = true}, nullptr, LicenceStatus::kKeyRefused}),
    [](const testing::TestParamInfo<SeamCase>& p) { return std::string(p.param.name); });

HMODULE WINAPI NoLibrary(LPCWSTR, HANDLE, DWORD) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// One check opens the ECDSA provider and imports the key once, for every call it makes.
TEST(LicenceCng, OneCheckTakesTheKeyOnce) {
  gScript = {};
  gOpened = gClosed = gImported = gDestroyed = 0;
  const LicenceVerifier verifier = LicenceVerifierWith(RealWrapped());
  EXPECT_EQ(verifier.acceptKey(Key()), SignatureCheck::kGood);
  EXPECT_EQ(Check(Licence(), verifier).status, LicenceStatus::kValid);
  EXPECT_EQ(gImported, 1);
}

// Windows' CNG validates a public point as it imports it. Wine 8's bcrypt imports any point, and the
// key is then found wrong by its id or its signatures: recorded here, so that a Wine that starts
// refusing shows up.
TEST(LicenceCng, KeyOffTheCurve) {
  PublicKey offCurve = Key();
  offCurve.point[64] ^= 1;
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  EXPECT_EQ(SystemLicenceVerifier().acceptKey(offCurve), wine ? SignatureCheck::kGood : SignatureCheck::kKeyRefused);
  EXPECT_EQ(Check(Licence(), SystemLicenceVerifier(), offCurve).status,
            wine ? LicenceStatus::kOtherKey : LicenceStatus::kKeyRefused);
}

TEST(LicenceCng, MissingBcryptIsAFailedProvider) {
  LoaderApi loader;
  loader.loadLibraryEx = NoLibrary;
  EXPECT_EQ(Check(Licence(), LicenceVerifierLoading(loader)).status, LicenceStatus::kProviderFailed);
}

}  // namespace
