// The PKCS#8 layout read and written without OpenSSL: `openssl genpkey`'s key reads back as its own
// public key and is written again byte for byte; every other form of key, and any byte out of place,
// is refused. The fixtures are throwaway keys that the openssl command made.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "licence_private_key.h"
#include "pem.h"

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream file(HWID_LICENCE_DATA "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Pkcs8PrivateKey, OpenSslKeyGivesItsPublicKeyAndIsWrittenAgainUnchanged) {
  const std::string pem = ReadFile("signing-test-key.pem");
  const std::optional<PrivateKeyParts> parts = ReadPkcs8PrivateKeyPem(pem);
  ASSERT_TRUE(parts);
  EXPECT_EQ(FormatPublicKeyPem(parts->publicKey), ReadFile("signing-test-key.pub"));
  EXPECT_EQ(FormatPkcs8PrivateKeyPem(*parts), pem);
  std::string crlf;
  for (const char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(ReadPkcs8PrivateKeyPem(crlf));
}

TEST(Pkcs8PrivateKey, OtherFormsAreRefused) {
  for (const char* name :
       {"no-public-point.pem", "explicit-curve.pem", "encrypted.pem", "traditional.pem", "p384.pem", "ed25519.pem"}) {
    const std::string pem = ReadFile(std::string("refused/") + name);
    ASSERT_FALSE(pem.empty()) << name;
    EXPECT_FALSE(ReadPkcs8PrivateKeyPem(pem)) << name;
  }
}

TEST(Pkcs8PrivateKey, AnyByteOutOfPlaceIsRefused) {
  const std::vector<std::uint8_t> der = ReadPem(ReadFile("signing-test-key.pem"), "PRIVATE KEY").value();
  ASSERT_EQ(der.size(), 138U);
  // Each fixed byte: lengths, version, both OIDs, the tags around the scalar and the point, and 0x04.
  std::vector<std::size_t> fixed;
  for (std::size_t at = 0; at < 36; ++at) fixed.push_back(at);
  for (std::size_t at = 68; at < 74; ++at) fixed.push_back(at);
  for (const std::size_t at : fixed) {
    std::vector<std::uint8_t> changed = der;
    changed[at] ^= 0x01;
    EXPECT_FALSE(ReadPkcs8PrivateKeyPem(FormatPem(changed, "PRIVATE KEY"))) << "byte " << at;
  }
  std::vector<std::uint8_t> longer = der;
  longer.push_back(0);
  std::vector<std::uint8_t> shorter(der.begin(), der.end() - 1);
  for (const auto& bytes : {longer, shorter}) EXPECT_FALSE(ReadPkcs8PrivateKeyPem(FormatPem(bytes, "PRIVATE KEY")));
  // The scalar and the point are the key's own bytes: changing them leaves the layout readable.
  std::vector<std::uint8_t> scalar = der;
  scalar[40] ^= 0x01;
  EXPECT_TRUE(ReadPkcs8PrivateKeyPem(FormatPem(scalar, "PRIVATE KEY")));
}

TEST(Pkcs8PrivateKey, TextAroundTheBlockIsRefused) {
  const std::string pem = ReadFile("signing-test-key.pem");
  const std::string cases[] = {"Bag Attributes\n" + pem, pem + pem, pem.substr(0, pem.size() - 1) + "X\n",
                               pem + "Bag Attributes\n"};
  for (const std::string& text : cases) {
    EXPECT_FALSE(ReadPkcs8PrivateKeyPem(text));
  }
}

// ---- PEM as editors and mail clients leave it -------------------------------------------------------

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// One base64 line of any length, as some tools write it.
std::string OneBodyLine(const std::string& pem) {
  const std::size_t begin = pem.find('\n') + 1;
  const std::size_t end = pem.find("-----END");
  return pem.substr(0, begin) + Replaced(pem.substr(begin, end - begin), "\n", "") + "\n" + pem.substr(end);
}

struct PemCase {
  const char* name;
  std::string (*change)(const std::string& pem);
  bool reads;
};

class PublicKeyPem : public testing::TestWithParam<PemCase> {};

TEST_P(PublicKeyPem, ReadsTheSameKeyOrNone) {
  const std::string pem = ReadFile("signing-test-key.pub");
  const std::optional<PublicKey> key = ReadPublicKeyPem(GetParam().change(pem));
  ASSERT_EQ(key.has_value(), GetParam().reads);
  if (key) {
    EXPECT_EQ(key->point, ReadPublicKeyPem(pem)->point);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PublicKeyPem,
    testing::Values(
        PemCase{"AsWritten", [](const std::string& p) { return p; }, true},
        PemCase{"CrLf", [](const std::string& p) { return Replaced(p, "\n", "\r\n"); }, true},
        PemCase{"TrailingBlanks", [](const std::string& p) { return Replaced(p, "\n", " \t\n"); }, true},
        PemCase{"BlankLinesEverywhere",
                [](const std::string& p) { return "\n\r\n" + Replaced(p, "\n", "\n\n") + "  \n"; }, true},
        PemCase{"NoFinalLineEnd", [](const std::string& p) { return p.substr(0, p.size() - 1); }, true},
        PemCase{"OneLongBodyLine", OneBodyLine, true},
        PemCase{"TextBefore", [](const std::string& p) { return "Key:\n" + p; }, false},
        PemCase{"TwoBlocks", [](const std::string& p) { return p + p; }, false},
        PemCase{"NoEnd", [](const std::string& p) { return p.substr(0, p.find("-----END")); }, false},
        PemCase{"BlankInsideALine", [](const std::string& p) { return Replaced(p, "MFkw", "MF kw"); }, false},
        PemCase{"OtherLabel", [](const std::string& p) { return Replaced(p, "PUBLIC KEY", "EC PUBLIC KEY"); }, false},
        PemCase{"OtherBeginLine",
                [](const std::string& p) { return Replaced(p, "BEGIN PUBLIC KEY", "BEGIN EC PUBLIC KEY"); }, false}),
    [](const testing::TestParamInfo<PemCase>& p) { return std::string(p.param.name); });

}  // namespace
