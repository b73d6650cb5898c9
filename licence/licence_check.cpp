/*
 * Decides whether a signed licence holds for a given machine at a given UTC time. Each step, in a
 * fixed order, returns at once with a status and a detail text: the verifier's presence, the key,
 * the parse, the key id, the signature, the product, the machine's HWID, the machine match, the
 * issue time and the expiry. The parsed fields enter the result only once the signature was good.
 * Calendar arithmetic on UtcTime backs the time rules.
 */
#include "licence_check.h"

#include <cstdint>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// An empty licensed value never matches, not even a machine component that was not read.
bool SameComponent(const std::string& licensed, const MachineComponent& machine) {
  return !licensed.empty() && machine.read && machine.digest == licensed;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(const UtcTime& date) {
  const std::int64_t month = date.month;
  // Counts years from March, so that a leap day falls at a year's end; January and February belong
  // to the year before.
  const std::int64_t year = std::int64_t{date.year} - (month <= 2 ? 1 : 0);
  // 400-year eras of 146097 days; negative years round down, not toward zero.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4*146097
  // + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

LicenceCheck Refused(LicenceStatus status, std::string detail) {
  LicenceCheck check;
  check.status = status;
  check.detail = std::move(detail);
  return check;
}

}  // namespace

// Plain UTC arithmetic: no time zone, and no leap seconds.
std::int64_t SecondsSinceEpoch(const UtcTime& time) {
  return DaysFromCivil(time) * kSecondsPerDay + std::int64_t{time.hour} * 3600 + std::int64_t{time.minute} * 60 +
         time.second;
}

bool IsTolerant(const LicenceFields& licence) {
  // A tolerant rule without a system UUID falls back to the strict HWID rule in MatchLicence.
  return licence.match == MatchRule::kTolerant && !licence.systemUuid.empty();
}

LicenceMatch MatchLicence(const LicenceFields& licence, const MachineIdentity& machine) {
  LicenceMatch match;
  match.hwid = !machine.hwid.empty() && machine.hwid == licence.hwid;
  match.guid = SameComponent(licence.guid, machine.guid);
  match.systemUuid = SameComponent(licence.systemUuid, machine.systemUuid);
  match.cpu = SameComponent(licence.cpu, machine.cpu);
  if (IsTolerant(licence)) {
    // Tolerant: the board's UUID must match, plus the GUID or the CPU.
    match.holds = match.systemUuid && (match.guid || match.cpu);
  } else {
    // Strict: the HWID must match, and the machine must have read its GUID or its system UUID.
    match.holds = match.hwid && (machine.guid.read || machine.systemUuid.read);
  }
  return match;
}

std::string_view LicenceStatusName(LicenceStatus status) {
  switch (status) {
    case LicenceStatus::kValid:
      return "valid";
    case LicenceStatus::kKeyRefused:
      return "key refused";
    case LicenceStatus::kMalformed:
      return "malformed";
    case LicenceStatus::kOtherKey:
      return "other key";
    case LicenceStatus::kBadSignature:
      return "bad signature";
    case LicenceStatus::kOtherProduct:
      return "other product";
    case LicenceStatus::kOtherMachine:
      return "other machine";
    case LicenceStatus::kIssuedInFuture:
      return "issued in the future";
    case LicenceStatus::kExpired:
      return "expired";
    case LicenceStatus::kProviderFailed:
      return "provider failed";
  }
  return "unknown";
}

LicenceCheck CheckLicence(std::string_view bytes, const LicenceCheckRequest& request, const LicenceVerifier& verifier) {
  const PublicKey& key = request.key;
  const MachineIdentity& machine = request.machine;
  const UtcTime& nowUtc = request.nowUtc;
  // All three callbacks are needed before any of them is called.
  if (!verifier.acceptKey || !verifier.keyId || !verifier.verify) {
    return Refused(LicenceStatus::kProviderFailed, "no verifier was given");
  }
  // A key the platform refuses is the caller's fault, whatever the licence holds.
  switch (verifier.acceptKey(key)) {
    case SignatureCheck::kGood:
      break;
    case SignatureCheck::kKeyRefused:
    case SignatureCheck::kBad:
      // A key the platform calls bad counts as refused, not as a bad signature.
      return Refused(LicenceStatus::kKeyRefused, "the public key is no point of the P-256 curve");
    case SignatureCheck::kProviderFailed:
      return Refused(LicenceStatus::kProviderFailed, "the public key could not be read by the provider");
  }

  // Parsing comes after the key check, so a refused key is reported even for a malformed file.
  ParsedLicence parsed = ParseLicence(bytes);
  if (!parsed.error.empty()) {
    return Refused(LicenceStatus::kMalformed, "line " + std::to_string(parsed.line) + ": " + parsed.error);
  }

  const std::string keyId = verifier.keyId(key);
  // An empty key id is the provider's failure, never another key.
  if (keyId.empty()) return Refused(LicenceStatus::kProviderFailed, "the key id could not be computed");
  if (keyId != parsed.fields.keyId) {
    return Refused(LicenceStatus::kOtherKey, "signed by key " + parsed.fields.keyId + ", not by key " + keyId);
  }

  switch (verifier.verify(parsed.signedText, parsed.signature, key)) {
    case SignatureCheck::kGood:
      break;
    case SignatureCheck::kBad:
      return Refused(LicenceStatus::kBadSignature, "the signature does not match the licence");
    case SignatureCheck::kKeyRefused:
      return Refused(LicenceStatus::kKeyRefused, "the public key is no point of the P-256 curve");
    case SignatureCheck::kProviderFailed:
      return Refused(LicenceStatus::kProviderFailed, "the signature could not be verified");
  }

  LicenceCheck check;
  // Fields reach the result only here, after the signature held, so a caller never sees the texts
  // of an unsigned or changed licence.
  check.fields = std::move(parsed.fields);
  // Without a product in the request, any product passes.
  if (request.product && *request.product != check.fields.product) {
    check.status = LicenceStatus::kOtherProduct;
    check.detail = "a licence for " + check.fields.product;
    return check;
  }
  // Reported as a provider failure, after the product check, so a licence for another product is
  // named as such first.
  if (machine.hwid.empty()) {
    check.status = LicenceStatus::kProviderFailed;
    check.detail = "the machine's HWID could not be computed";
    return check;
  }
  check.match = MatchLicence(check.fields, machine);
  if (!check.match.holds) {
    check.status = LicenceStatus::kOtherMachine;
  } else if (SecondsSinceEpoch(check.fields.issued) > SecondsSinceEpoch(nowUtc) + kSecondsPerDay) {
    check.status = LicenceStatus::kIssuedInFuture;
    check.detail =
        "issued " + FormatLicenceTime(check.fields.issued) + ", the clock shows " + FormatLicenceTime(nowUtc);
  } else if (check.fields.expires && DaysFromCivil(nowUtc) > DaysFromCivil(*check.fields.expires)) {
    check.status = LicenceStatus::kExpired;
    check.detail = "expired after " + FormatLicenceDate(*check.fields.expires);
  } else {
    check.status = LicenceStatus::kValid;
  }
  return check;
}
