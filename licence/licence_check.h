// Whether a licence file holds on this machine today: the match rule and the check with one status per
// cause. Portable; the signature goes through the verifier seam.
#pragma once

#include <string>
#include <string_view>

#include "export_record.h"
#include "licence_crypto.h"
#include "licence_file.h"

// A component as the machine reads it now. Only a component whose state is "read" can match: a
// placeholder or missing value has the same digest on every machine that lacks it.
struct MachineComponent {
  bool read = false;
  std::string digest;  // as in the report: 64 lowercase hex
};

struct MachineIdentity {
  std::string hwid;  // empty when the machine's hashing provider failed
  MachineComponent guid;
  MachineComponent systemUuid;
  MachineComponent cpu;
};

struct LicenceMatch {
  bool hwid = false;
  bool guid = false;
  bool systemUuid = false;
  bool cpu = false;
  bool holds = false;  // the licence's match rule over the four above
};

// exact: the HWID. tolerant: the HWID, or the system UUID together with the GUID or the CPU; the CPU
// brand is shared by every PC of a model and never counts alone.
LicenceMatch MatchLicence(const LicenceFields& licence, const MachineIdentity& machine);

enum class LicenceStatus {
  kValid,
  kMalformed,       // not a licence file, or larger than kMaxLicenceFileSize
  kOtherKey,        // Key= names another key than the one we hold
  kBadSignature,    // a value changed since it was signed, or a signature not of this key
  kOtherMachine,    // the match rule does not hold
  kIssuedInFuture,  // more than a day after the machine's clock: a clock set back
  kExpired,         // the machine's UTC day is after Expires
  kProviderFailed,  // hashing or signature verification could not be done
};
std::string_view LicenceStatusName(LicenceStatus status);

struct LicenceCheck {
  LicenceStatus status = LicenceStatus::kMalformed;
  std::string detail;    // the malformed line and reason, or both key ids
  LicenceFields fields;  // filled only once the signature is good; empty before
  LicenceMatch match;    // likewise
};

// Checks in this order, each step only after the ones before it passed: size and form, the key id
// (before any cryptography), the signature, the machine, then the dates.
LicenceCheck CheckLicence(std::string_view bytes, const PublicKey& key, const MachineIdentity& machine,
                          const UtcTime& nowUtc, const LicenceVerifier& verifier);
