// Any bytes through the licence reader and the check: never a crash; a licence that reads is written
// back by FormatLicence to bytes that read the same, with the same signed text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "licence_check.h"
#include "licence_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ParsedLicence parsed = ParseLicence(bytes);
  if (!parsed.error.empty()) {
    if (!parsed.signedText.empty()) std::abort();
    return 0;
  }
  const auto text = SignedText(parsed.fields);
  const auto file = FormatLicence(parsed.fields, parsed.signature);
  if (!text || *text != parsed.signedText || !file) std::abort();
  const ParsedLicence again = ParseLicence(*file);
  if (!again.error.empty() || again.signedText != parsed.signedText || again.signature != parsed.signature) {
    std::abort();
  }

  // The rest of the check with a verifier that trusts every signature of the licence's own key.
  const LicenceVerifier trusting = {
      [&parsed](const PublicKey&) { return parsed.fields.keyId; },
      [](std::string_view, const LicenceSignature&, const PublicKey&) { return SignatureCheck::kGood; }};
  const MachineIdentity machine = {
      parsed.fields.hwid, {true, parsed.fields.guid}, {false, parsed.fields.systemUuid}, {true, parsed.fields.cpu}};
  const LicenceCheck check = CheckLicence(bytes, PublicKey{}, machine, parsed.fields.issued, trusting);
  if (check.status != LicenceStatus::kValid && check.status != LicenceStatus::kExpired) std::abort();
  return 0;
}
