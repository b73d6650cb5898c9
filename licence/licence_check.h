// Whether a licence file holds on this machine today: the match rule and the check with one status per
// cause. Portable; the signature goes through the verifier seam.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export_record.h"
#include "licence_crypto.h"
#include "licence_file.h"

// Seconds since 1970-01-01T00:00:00Z of a proleptic Gregorian UTC time.
std::int64_t SecondsSinceEpoch(const UtcTime& time);

// A component as the machine reads it now. Only a component that is read, and tells machines apart,
// can match: a placeholder, a missing value or a firmware default UUID that many boards share has the
// same digest on every machine that has it.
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

// Whether a licence is tolerant in effect: it says so and names a system UUID to hold on.
bool IsTolerant(const LicenceFields& licence);

// exact (or tolerant without a system UUID): the HWID, on a machine that reads its GUID or its system
// UUID; a machine that reads neither has no identity of its own. tolerant: the system UUID together
// with the GUID or the CPU, and never the HWID alone, since a report's digests are the customer's text
// and could pair one machine's HWID with another's components. The CPU brand is shared by every PC of
// a model and never counts alone.
LicenceMatch MatchLicence(const LicenceFields& licence, const MachineIdentity& machine);

enum class LicenceStatus {
  kValid,
  kKeyRefused,      // the platform does not take the public key (a point off the curve)
  kMalformed,       // not a licence file, or larger than kMaxLicenceFileSize
  kOtherKey,        // Key= names another key than the one we hold
  kBadSignature,    // a value changed since it was signed, or a signature not of this key
  kOtherProduct,    // signed for another product than the one asked about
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

// What a licence is checked against. Without a product, any product's licence passes (the desk's
// verify); the vendor's program always names its own.
struct LicenceCheckRequest {
  const PublicKey& key;
  std::optional<std::string_view> product;
  const MachineIdentity& machine;
  UtcTime nowUtc;
};

// Checks in this order, each step only after the ones before it passed: the key itself, size and form,
// the key id (before any signature is verified), the signature, the product, the machine, then the dates.
LicenceCheck CheckLicence(std::string_view bytes, const LicenceCheckRequest& request, const LicenceVerifier& verifier);
