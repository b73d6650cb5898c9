// The HWID: SHA-256 over the fingerprint text, a separator and a fixed salt, as lowercase hex.
#pragma once

#include <memory>
#include <string>
#include <string_view>

inline constexpr std::string_view kHwidSalt = "QUVRA-T6083-PLMB";

// "GUID=" + machineGuid + ";SYSUUID=" + systemUuid + ";CPU=" + cpuBrand, values inserted byte for byte.
std::string ComposeFingerprintText(std::string_view machineGuid, std::string_view systemUuid,
                                   std::string_view cpuBrand);

// Sha256Hex(fingerprintText + "|" + kHwidSalt): 64 lowercase hex characters, or empty when hashing fails.
std::string DeriveHwid(std::string_view fingerprintText);

// 64 lowercase hex characters of the SHA-256 digest; empty when the hashing provider cannot be used.
std::string Sha256Hex(std::string_view bytes);

// SHA-256 of many texts in a row, with the hashing provider opened once: the desk's ledger hashes each of
// its lines, and opening the provider costs more than a line's hash.
class Sha256Series {
 public:
  Sha256Series();
  ~Sha256Series();
  Sha256Series(const Sha256Series&) = delete;
  Sha256Series& operator=(const Sha256Series&) = delete;
  // As Sha256Hex.
  std::string Hex(std::string_view bytes);

 private:
  struct Provider;
  std::unique_ptr<Provider> provider;
};

// The machine's HWID from its three identity sources; empty when hashing fails.
std::string ComputeMachineHwid();
