// One licence and the machine it was issued for, shared by the native and the Windows tests.
#pragma once

#include <string>

#include "licence_check.h"
#include "licence_file.h"

inline const std::string kSampleHwid = "ea4bc88470455aa1f583a1398d711ec707d9cb70b2f5164893bb13dd4138fe29";
inline const std::string kSampleGuid = "1d5c1f0a6b1e4a3e8d0b2f5e9c7a6b4d3e2f1a0b9c8d7e6f5a4b3c2d1e0f9a8b";
inline const std::string kSampleUuid = "7e0c4a1b2d3f4e5a6b7c8d9e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c";
inline const std::string kSampleCpu = "c3a5e7f9b1d3f5a7c9e1b3d5f7a9c1e3b5d7f9a1c3e5b7d9f1a3c5e7b9d1f3a5";

// The machine the sample licence was issued on, as it reads today.
inline MachineIdentity SampleMachine() {
  return {kSampleHwid, {true, kSampleGuid}, {true, kSampleUuid}, {true, kSampleCpu}};
}

inline LicenceFields SampleLicenceFields(const std::string& keyId) {
  LicenceFields f;
  f.product = "Nexolink J2534 PassThru";
  f.customer = "J\u00fcrgen Beispiel";
  f.email = "juergen@example.com";
  f.hwid = kSampleHwid;
  f.match = MatchRule::kTolerant;
  f.guid = kSampleGuid;
  f.systemUuid = kSampleUuid;
  f.cpu = kSampleCpu;
  f.issued = {2026, 1, 15, 10, 0, 0};
  f.expires = UtcTime{2026, 6, 30, 0, 0, 0};
  f.features = {"diagnostics", "flash"};
  f.keyId = keyId;
  return f;
}

// A day on which the sample licence is valid.
inline constexpr UtcTime kSampleNow = {2026, 3, 1, 12, 0, 0};
