/*
 * Builds the key=value fingerprint text from the three identity values, then hashes that text with
 * a "|" separator and kHwidSalt into the hex HWID. DeriveHwid gives the empty string when hashing
 * fails.
 */
#include "hwid_derivation.h"

#include "identity_sources.h"

std::string ComposeFingerprintText(std::string_view machineGuid, std::string_view systemUuid,
                                   std::string_view cpuBrand) {
  std::string text;
  text.reserve(256);
  text += "GUID=";
  text += machineGuid;
  text += ";SYSUUID=";
  text += systemUuid;
  text += ";CPU=";
  text += cpuBrand;
  return text;
}

std::string DeriveHwid(std::string_view fingerprintText) {
  std::string input(fingerprintText);
  input += '|';
  input += kHwidSalt;
  return Sha256Hex(input);
}
