// The machine as `mvhwid report` and the C library see it: what each identity source gave, a digest per
// component, and where the program runs. Portable; the machine comes in as a table of functions that
// tests fill.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "component_digest.h"
#include "export_record.h"
#include "export_run.h"
#include "hwid_derivation.h"
#include "identity_sources.h"
#include "licence_request.h"

// kShared: a system UUID that is read and enters the HWID, but that many boards carry (IsSharedSystemUuid).
enum class ComponentState { kRead, kMissing, kPlaceholder, kTooShort, kShared };

// What the normaliser made of a source's raw text; a system UUID must also be long enough to count.
ComponentState StateOfComponent(std::string_view raw, bool isSystemUuid);
std::string_view ComponentStateName(ComponentState state);

struct ComponentReport {
  ComponentState state = ComponentState::kMissing;
  std::string digest;  // ComponentDigest of the normalised value
};

struct HypervisorHint {
  bool present = false;               // CPUID leaf 1, ECX bit 31
  std::optional<std::string> vendor;  // leaf 0x40000000's signature, when it is printable text
};

// A CPU without the bit answers leaf 0x40000000 with unrelated data: it is read only when the bit is set.
HypervisorHint ReadHypervisorWith(CpuidFunction cpuid);

struct MachineReport {
  std::string hwid;
  ComponentReport guid;
  ComponentReport systemUuid;
  ComponentReport cpu;
  std::optional<std::string> windows;  // the export's Windows line text; absent outside Windows
  HypervisorHint hypervisor;
  SmbiosSystemStrings system;
  std::optional<std::string> computer;    // as %COMPUTERNAME% shows it; the host name outside Windows
  std::optional<LicenceRequest> request;  // only in a request: written last, as "request"
};

// The report as a JSON object with a newline; texts that are not UTF-8 get U+FFFD.
std::string FormatReportJson(const MachineReport& report);

// What the report reads the machine through.
struct MachinePlatform {
  IdentitySources sources;
  std::string (*deriveHwid)(std::string_view fingerprintText) = DeriveHwid;
  std::string (*sha256Hex)(std::string_view bytes) = Sha256Hex;
  CpuidFunction cpuid = ExecuteCpuid;
  SmbiosSystemStrings (*readSystemStrings)() = ReadSystemStrings;
  std::function<std::optional<WindowsVersion>()> readWindowsVersion;  // absent outside Windows
  std::function<UtcTime()> readUtcTime;
  std::function<std::optional<std::string>()> readComputerName;
};

// The real machine: its sources, clock, Windows version and computer name.
MachinePlatform MakeMachinePlatform();

// The sources as read, as normalised, and the HWID derived from them (empty when hashing failed).
struct CollectedIdentity {
  IdentityValues raw;
  IdentityValues values;
  std::string hwid;
};
CollectedIdentity CollectIdentity(const MachinePlatform& platform);

// The HWID and each component's state and digest, the part of the report a licence check needs, with
// the rest of the report left empty; empty when the hashing provider failed.
std::optional<MachineReport> ReadIdentityReport(const MachinePlatform& platform);

// What `mvhwid report` prints, read from the platform; empty when the hashing provider failed. The
// library's report and licence check read the machine through these too, so all agree on every digest.
std::optional<MachineReport> BuildMachineReport(const MachinePlatform& platform);
