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

  // The rest of the check with a verifier that trusts every signature of the licence's own key, on the
  // machine the licence names, reading all it names: only a tolerant licence that names neither GUID
  // nor CPU beside its system UUID cannot hold there.
  const LicenceVerifier trusting = {
      [](const PublicKey&) { return SignatureCheck::kGood; },
      [&parsed](const PublicKey&) { return parsed.fields.keyId; },
      [](std::string_view, const LicenceSignature&, const PublicKey&) { return SignatureCheck::kGood; }};
  const LicenceFields& f = parsed.fields;
  const MachineIdentity machine = {f.hwid, {true, f.guid}, {true, f.systemUuid}, {true, f.cpu}};
  const PublicKey key{};
  const LicenceCheck check = CheckLicence(bytes, {key, f.product, machine, f.issued}, trusting);
  const bool holds = !IsTolerant(f) || !f.guid.empty() || !f.cpu.empty();
  const bool expected = holds ? (check.status == LicenceStatus::kValid || check.status == LicenceStatus::kExpired)
                              : check.status == LicenceStatus::kOtherMachine;
  if (!expected) std::abort();
  return 0;
}
