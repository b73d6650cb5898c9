// The vendor's side with CNG: a key pair made here reads back and signs what CNG verifies, a key that
// `openssl genpkey` made signs here too, and every failing bcrypt call gives no key or signature, with
// every handle released once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "licence_private_key.h"
#include "licence_signing_win.h"

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream file(HWID_LICENCE_DATA "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

constexpr std::string_view kText = "Format=MVX-LICENCE-1\r\nCustomer=J\xc3\xbcrgen Beispiel\r\n";

TEST(LicenceSigningCng, NewPairSignsWhatItsPublicKeyVerifies) {
  const std::optional<LicenceKeyPair> pair = GenerateLicenceKeyPair();
  ASSERT_TRUE(pair);
  const std::optional<PublicKey> fromPrivate = ReadPrivateKeyPem(pair->privateKeyPem);
  const std::optional<PublicKey> published = ReadPublicKeyPem(pair->publicKeyPem);
  ASSERT_TRUE(fromPrivate && published);
  EXPECT_EQ(fromPrivate->point, published->point);

  const std::optional<LicenceSignature> signature = SignLicenceText(kText, pair->privateKeyPem);
  ASSERT_TRUE(signature);
  EXPECT_EQ(VerifyLicenceSignature(kText, *signature, *published), SignatureCheck::kGood);
  EXPECT_EQ(VerifyLicenceSignature("Format=MVX-LICENCE-1\r\n", *signature, *published), SignatureCheck::kBad);
  // ECDSA signs with a fresh nonce each time.
  EXPECT_NE(SignLicenceText(kText, pair->privateKeyPem), signature);
  EXPECT_NE(GenerateLicenceKeyPair()->publicKeyPem, pair->publicKeyPem);
}

TEST(LicenceSigningCng, OpenSslKeySignsAndAForeignPointIsRefused) {
  const std::string pem = ReadFile("signing-test-key.pem");
  const PublicKey key = ReadPublicKeyPem(ReadFile("signing-test-key.pub")).value();
  const std::optional<LicenceSignature> signature = SignLicenceText(kText, pem);
  ASSERT_TRUE(signature);
  EXPECT_EQ(VerifyLicenceSignature(kText, *signature, key), SignatureCheck::kGood);

  // The file's point is another key's: its licences would never verify, so none is signed.
  PrivateKeyParts parts = ReadPkcs8PrivateKeyPem(pem).value();
  parts.publicKey = ReadPublicKeyPem(ReadFile("test-public-key.pem")).value();
  EXPECT_FALSE(SignLicenceText(kText, FormatPkcs8PrivateKeyPem(parts)));
  EXPECT_FALSE(SignLicenceText(kText, ReadFile("refused/no-public-point.pem")));
}

// ---- Seams ----------------------------------------------------------------------------------

enum class Fail { kNone, kOpen, kGenerate, kFinalize, kExport, kImport, kSign, kVerify };
Fail gFail = Fail::kNone;
int gProviders = 0;  // open minus closed
int gKeys = 0;       // made minus destroyed

constexpr NTSTATUS kRefused = static_cast<NTSTATUS>(0xC0000001);

NTSTATUS WINAPI Open(BCRYPT_ALG_HANDLE* provider, LPCWSTR algorithm, LPCWSTR implementation, ULONG flags) {
  if (gFail == Fail::kOpen && std::wstring_view(algorithm) == BCRYPT_ECDSA_P256_ALGORITHM) return kRefused;
  const NTSTATUS status = BCryptOpenAlgorithmProvider(provider, algorithm, implementation, flags);
  if (status == 0) ++gProviders;
  return status;
}
NTSTATUS WINAPI Close(BCRYPT_ALG_HANDLE provider, ULONG flags) {
  --gProviders;
  return BCryptCloseAlgorithmProvider(provider, flags);
}
NTSTATUS WINAPI Generate(BCRYPT_ALG_HANDLE provider, BCRYPT_KEY_HANDLE* key, ULONG bits, ULONG flags) {
  if (gFail == Fail::kGenerate) return kRefused;
  const NTSTATUS status = BCryptGenerateKeyPair(provider, key, bits, flags);
  if (status == 0) ++gKeys;
  return status;
}
NTSTATUS WINAPI Finalize(BCRYPT_KEY_HANDLE key, ULONG flags) {
  return gFail == Fail::kFinalize ? kRefused : BCryptFinalizeKeyPair(key, flags);
}
NTSTATUS WINAPI Export(BCRYPT_KEY_HANDLE key, BCRYPT_KEY_HANDLE exportKey, LPCWSTR type, PUCHAR output, ULONG size,
                       ULONG* result, ULONG flags) {
  return gFail == Fail::kExport ? kRefused : BCryptExportKey(key, exportKey, type, output, size, result, flags);
}
NTSTATUS WINAPI Import(BCRYPT_ALG_HANDLE provider, BCRYPT_KEY_HANDLE importKey, LPCWSTR type, BCRYPT_KEY_HANDLE* key,
                       PUCHAR input, ULONG size, ULONG flags) {
  if (gFail == Fail::kImport) return kRefused;
  const NTSTATUS status = BCryptImportKeyPair(provider, importKey, type, key, input, size, flags);
  if (status == 0) ++gKeys;
  return status;
}
NTSTATUS WINAPI Sign(BCRYPT_KEY_HANDLE key, VOID* padding, PUCHAR hash, ULONG hashSize, PUCHAR signature,
                     ULONG signatureSize, ULONG* result, ULONG flags) {
  if (gFail == Fail::kSign) return kRefused;
  return BCryptSignHash(key, padding, hash, hashSize, signature, signatureSize, result, flags);
}
NTSTATUS WINAPI Verify(BCRYPT_KEY_HANDLE key, VOID* padding, PUCHAR hash, ULONG hashSize, PUCHAR signature,
                       ULONG signatureSize, ULONG flags) {
  if (gFail == Fail::kVerify) return static_cast<NTSTATUS>(0xC000A000);
  return BCryptVerifySignature(key, padding, hash, hashSize, signature, signatureSize, flags);
}
NTSTATUS WINAPI Destroy(BCRYPT_KEY_HANDLE key) {
  --gKeys;
  return BCryptDestroyKey(key);
}

EcdsaSigningApi Wrapped() {
  const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll");
  EcdsaSigningApi api = FindEcdsaSigningFunctions(bcrypt.get());
  api.verifying.hashing.openAlgorithmProvider = Open;
  api.verifying.hashing.closeAlgorithmProvider = Close;
  api.verifying.importKeyPair = Import;
  api.verifying.verifySignature = Verify;
  api.verifying.destroyKey = Destroy;
  api.generateKeyPair = Generate;
  api.finalizeKeyPair = Finalize;
  api.exportKey = Export;
  api.signHash = Sign;
  return api;
}

TEST(LicenceSigningCngSeams, EachFailingCallGivesNothingAndReleasesEveryHandle) {
  // Linked statically by the test, so the wrappers stay valid once the loaded module is released.
  const EcdsaSigningApi api = Wrapped();
  const std::string pem = ReadFile("signing-test-key.pem");
  struct Case {
    Fail fail;
    bool keygenFails;
    bool signingFails;
  };
  const Case cases[] = {
      {Fail::kNone, false, false},    {Fail::kOpen, true, true},    {Fail::kGenerate, true, false},
      {Fail::kFinalize, true, false}, {Fail::kExport, true, false}, {Fail::kImport, false, true},
      {Fail::kSign, false, true},     {Fail::kVerify, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fail));
    gFail = c.fail;
    EXPECT_EQ(GenerateLicenceKeyPairWith(api).has_value(), !c.keygenFails);
    EXPECT_EQ(SignLicenceTextWith(api, kText, pem).has_value(), !c.signingFails);
    EXPECT_EQ(gProviders, 0);
    EXPECT_EQ(gKeys, 0);
  }
  gFail = Fail::kNone;

  EcdsaSigningApi missing = api;
  missing.signHash = nullptr;
  EXPECT_FALSE(SignLicenceTextWith(missing, kText, pem));
  missing = api;
  missing.exportKey = nullptr;
  EXPECT_FALSE(GenerateLicenceKeyPairWith(missing));
  EXPECT_FALSE(SignLicenceTextWith(FindEcdsaSigningFunctions(nullptr), kText, pem));
}

}  // namespace
