/*
 * Verifies licence signatures and derives key ids through OpenSSL's EVP interface. A VerifierState
 * holds one imported key. SystemLicenceVerifier shares one state between its acceptKey and verify
 * callbacks, so verify reuses the key that acceptKey imported for the same point, while
 * VerifyLicenceSignature imports into a fresh state on every call. VerifyWith re-encodes the
 * fixed-width r ‖ s as DER and lets EVP_DigestVerify hash the signed text with SHA-256.
 */
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "hex.h"
#include "licence_crypto.h"

namespace {

using UniquePkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using UniquePkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using UniqueDigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using UniqueSignature = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;

// Eight digest bytes, written as the 16 hex digits of a key id.
constexpr std::size_t kKeyIdBytes = 8;

// kRefused is a point the EC library rejected, kFailed any other failure to import; CheckOf maps
// them to kKeyRefused and kProviderFailed.
enum class Imported { kTaken, kRefused, kFailed };

// The point as OpenSSL's own key, built from its parameters rather than through the DER decoders, which
// cost more than the verification itself. OpenSSL refuses a point off the curve here.
Imported ImportKey(const PublicKey& key, UniquePkey& pkey) {
  const UniquePkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_fromdata_init(context.get()) != 1) return Imported::kFailed;
  // The group name and the point are copied into writable locals because the OSSL_PARAM
  // constructors take non-const pointers.
  char group[] = "prime256v1";
  unsigned char point[sizeof key.point];
  std::copy(key.point.begin(), key.point.end(), point);
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY* raw = nullptr;
  // Cleared first so that the peek below finds this call's error and not one left on the queue by
  // an earlier call.
  ERR_clear_error();
  if (EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1) {
    // OpenSSL files a point it refuses under the EC library; anything else is the provider's trouble.
    const unsigned long error = ERR_peek_last_error();
    return ERR_GET_LIB(error) == ERR_LIB_EC ? Imported::kRefused : Imported::kFailed;
  }
  pkey.reset(raw);
  return Imported::kTaken;
}

SignatureCheck VerifyWith(EVP_PKEY* pkey, std::string_view signedText, const LicenceSignature& signature) {
  // OpenSSL verifies the DER form of (r, s); ours is fixed-width, so it is rebuilt from the two halves.
  UniqueSignature rs(ECDSA_SIG_new(), ECDSA_SIG_free);
  if (!rs) return SignatureCheck::kProviderFailed;
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds, so on any failure both are
  // freed here; BN_free ignores a null.
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(rs.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return SignatureCheck::kProviderFailed;
  }
  unsigned char* encoded = nullptr;
  // With a null output pointer, i2d allocates the DER buffer itself; the holder below frees it
  // with OPENSSL_free.
  const int encodedSize = i2d_ECDSA_SIG(rs.get(), &encoded);
  if (encodedSize <= 0) return SignatureCheck::kProviderFailed;
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> encodedHolder(
      encoded, [](unsigned char* p) { OPENSSL_free(p); });

  const UniqueDigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, pkey) != 1) {
    return SignatureCheck::kProviderFailed;
  }
  const int verified = EVP_DigestVerify(context.get(), encoded, static_cast<std::size_t>(encodedSize),
                                        reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size());
  // Only 1 counts as good; every other return of EVP_DigestVerify is reported as kBad.
  return verified == 1 ? SignatureCheck::kGood : SignatureCheck::kBad;
}

// One check's key, imported once for all its calls.
struct VerifierState {
  PublicKey key;
  UniquePkey pkey{nullptr, EVP_PKEY_free};
  Imported imported = Imported::kFailed;

  // Imports again when no key is held or the point differs. A refused or failed import leaves pkey
  // null, so the next call retries it even for the same point.
  Imported Take(const PublicKey& wanted) {
    if (!pkey || wanted.point != key.point) {
      pkey.reset();
      key = wanted;
      imported = ImportKey(wanted, pkey);
    }
    return imported;
  }
};

SignatureCheck CheckOf(Imported imported) {
  switch (imported) {
    case Imported::kTaken:
      return SignatureCheck::kGood;
    case Imported::kRefused:
      return SignatureCheck::kKeyRefused;
    case Imported::kFailed:
      break;
  }
  return SignatureCheck::kProviderFailed;
}

}  // namespace

std::string LicenceKeyId(const PublicKey& key) {
  const std::string der = PublicKeyDer(key);
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int size = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size != 32) return {};
  std::string id;
  for (std::size_t i = 0; i < kKeyIdBytes; ++i) AppendHexByte(id, digest[i]);
  return id;
}

SignatureCheck VerifyLicenceSignature(std::string_view signedText, const LicenceSignature& signature,
                                      const PublicKey& key) {
  // A state of its own: the key is imported for this call alone and freed when it returns.
  VerifierState state;
  const Imported imported = state.Take(key);
  if (imported != Imported::kTaken) return CheckOf(imported);
  return VerifyWith(state.pkey.get(), signedText, signature);
}

LicenceVerifier SystemLicenceVerifier() {
  // Captured by both lambdas, so every copy of the verifier shares the one imported key; keyId
  // does not use it.
  const auto state = std::make_shared<VerifierState>();
  LicenceVerifier verifier;
  verifier.acceptKey = [state](const PublicKey& key) { return CheckOf(state->Take(key)); };
  verifier.keyId = LicenceKeyId;
  verifier.verify = [state](std::string_view text, const LicenceSignature& signature, const PublicKey& key) {
    const Imported imported = state->Take(key);
    if (imported != Imported::kTaken) return CheckOf(imported);
    return VerifyWith(state->pkey.get(), text, signature);
  };
  return verifier;
}
