// Our keys against the openssl command: it reads what our key generator writes, we read what
// `openssl genpkey` writes, and each side verifies the other's signatures and agrees on the key id.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "licence_check.h"
#include "licence_samples.h"
#include "licence_signing.h"

namespace {

namespace fs = std::filesystem;

class OpenSslCommand : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("licence-openssl-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // True when the command, run in the test's folder, exits with 0.
  bool Run(const std::string& command) const {
    return std::system(("cd '" + dir_.string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
  }
  std::string Read(const char* name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  void Write(const char* name, std::string_view bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path dir_;
};

TEST_F(OpenSslCommand, ReadsTheKeysWeWriteAndAgreesOnTheKeyId) {
  const LicenceKeyPair pair = GenerateLicenceKeyPair().value();
  Write("private.pem", pair.privateKeyPem);
  Write("public.pem", pair.publicKeyPem);
  EXPECT_TRUE(pair.privateKeyPem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_TRUE(Run("openssl pkey -in private.pem -noout"));
  EXPECT_TRUE(Run("openssl ec -in private.pem -check -noout"));
  EXPECT_TRUE(Run("openssl ec -pubin -in public.pem -noout"));
  ASSERT_TRUE(Run("openssl pkey -in private.pem -pubout -out derived.pem"));
  EXPECT_EQ(Read("derived.pem"), pair.publicKeyPem);
  EXPECT_EQ(FormatPublicKeyPem(ReadPublicKeyPem(pair.publicKeyPem).value()), pair.publicKeyPem);

  ASSERT_TRUE(Run("openssl pkey -pubin -in public.pem -outform DER | openssl dgst -sha256 -r > id.txt"));
  EXPECT_EQ(Read("id.txt").substr(0, 16), LicenceKeyId(ReadPrivateKeyPem(pair.privateKeyPem).value()));
}

// Turns the openssl command's DER signature into r ‖ s without our signer.
LicenceSignature FromDer(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &bytes, static_cast<long>(der.size()));
  LicenceSignature rs{};
  if (sig != nullptr) {
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), rs.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), rs.data() + 32, 32);
    ECDSA_SIG_free(sig);
  }
  return rs;
}

TEST_F(OpenSslCommand, GenpkeyKeySignsLicencesBothWays) {
  ASSERT_TRUE(Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out private.pem"));
  ASSERT_TRUE(Run("openssl pkey -in private.pem -pubout -out public.pem"));
  const std::string privatePem = Read("private.pem");
  const auto publicKey = ReadPublicKeyPem(Read("public.pem"));
  ASSERT_TRUE(publicKey);
  const auto fromPrivate = ReadPrivateKeyPem(privatePem);
  ASSERT_TRUE(fromPrivate);
  EXPECT_EQ(fromPrivate->point, publicKey->point);

  const LicenceFields fields = SampleLicenceFields(LicenceKeyId(*publicKey));
  const std::string text = SignedText(fields).value();

  // Our signature, checked by the openssl command.
  const LicenceSignature ours = SignLicenceText(text, privatePem).value();
  const std::string licence = FormatLicence(fields, ours).value();
  EXPECT_EQ(
      CheckLicence(licence, {*publicKey, std::nullopt, SampleMachine(), kSampleNow}, SystemLicenceVerifier()).status,
      LicenceStatus::kValid);
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(ours.data(), 32, nullptr), BN_bin2bn(ours.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int derSize = i2d_ECDSA_SIG(sig, &der);
  Write("ours.der", std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(derSize)));
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  Write("signed.txt", text);
  EXPECT_TRUE(Run("openssl dgst -sha256 -verify public.pem -signature ours.der signed.txt >/dev/null"));

  // The openssl command's signature, checked by us.
  ASSERT_TRUE(Run("openssl dgst -sha256 -sign private.pem -out theirs.der signed.txt"));
  EXPECT_EQ(VerifyLicenceSignature(text, FromDer(Read("theirs.der")), *publicKey), SignatureCheck::kGood);
  EXPECT_EQ(VerifyLicenceSignature(text + " ", FromDer(Read("theirs.der")), *publicKey), SignatureCheck::kBad);
}

// One key type and one file form: anything else is refused, never converted.
TEST_F(OpenSslCommand, OtherKeysAndFormsAreRefused) {
  ASSERT_TRUE(Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256.pem"));
  ASSERT_TRUE(Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.pem"));
  ASSERT_TRUE(Run("openssl genpkey -algorithm ED25519 -out ed25519.pem"));
  ASSERT_TRUE(Run("openssl ec -in p256.pem -out sec1.pem"));
  ASSERT_TRUE(Run("openssl pkey -in p256.pem -aes256 -passout pass:secret -out encrypted.pem"));
  ASSERT_TRUE(Run("openssl pkey -in p384.pem -pubout -out p384-public.pem"));
  ASSERT_TRUE(Run("openssl ec -in p256.pem -pubout -conv_form compressed -out compressed-public.pem"));
  ASSERT_TRUE(ReadPrivateKeyPem(Read("p256.pem")));
  for (const char* name : {"p384.pem", "ed25519.pem", "sec1.pem", "encrypted.pem", "p384-public.pem"}) {
    EXPECT_FALSE(ReadPrivateKeyPem(Read(name))) << name;
  }
  for (const char* name : {"p384-public.pem", "compressed-public.pem", "p256.pem"}) {
    EXPECT_FALSE(ReadPublicKeyPem(Read(name))) << name;
  }
}

}  // namespace
