// The machine's identity and the report over it, shared by `mvhwid report` and the C library.
#include "machine_report.h"

#include "terminal_text.h"

CollectedIdentity CollectIdentity(const MachinePlatform& platform) {
  CollectedIdentity c;
  // The HWID is derived from the normalised values; the raw ones are kept so that each component's
  // state can be judged from what its source gave.
  c.raw = ReadRawIdentityValues(platform.sources);
  c.values = NormalizeIdentityValues(c.raw);
  c.hwid = platform.deriveHwid(ComposeFingerprintText(c.values.machineGuid, c.values.systemUuid, c.values.cpuBrand));
  return c;
}

std::optional<MachineReport> ReadIdentityReport(const MachinePlatform& platform) {
  const CollectedIdentity c = CollectIdentity(platform);
  MachineReport report;
  report.hwid = c.hwid;
  // Any failed hash, the HWID's or a component's digest, empties the whole report, and it is
  // checked only once all three components are built.
  bool hashed = !c.hwid.empty();
  const auto component = [&](const std::string& raw, const std::string& value, bool isSystemUuid) {
    ComponentReport r;
    r.state = StateOfComponent(raw, isSystemUuid);
    // A digest is taken of every component, a missing one too.
    r.digest = ComponentDigest(value, platform.sha256Hex);
    // Only a system UUID that already counts as read can become shared.
    if (isSystemUuid && r.state == ComponentState::kRead && IsSharedSystemUuid(value))
      r.state = ComponentState::kShared;
    hashed = hashed && !r.digest.empty();
    return r;
  };
  report.guid = component(c.raw.machineGuid, c.values.machineGuid, false);
  report.systemUuid = component(c.raw.systemUuid, c.values.systemUuid, true);
  report.cpu = component(c.raw.cpuBrand, c.values.cpuBrand, false);
  if (!hashed) return std::nullopt;
  return report;
}

std::optional<MachineReport> BuildMachineReport(const MachinePlatform& platform) {
  std::optional<MachineReport> report = ReadIdentityReport(platform);
  if (!report) return std::nullopt;
  if (const std::optional<WindowsVersion> version = platform.readWindowsVersion()) {
    // A version that the export encoding refuses shows as "?"; without a version, windows stays
    // empty.
    report->windows = ShownText(
        EncodeExportUtf8(FormatWindowsVersion(version->windowsMajor, version->windowsMinor, version->windowsBuild))
            .value_or("?"));
  }
  report->hypervisor = ReadHypervisorWith(platform.cpuid);
  report->system = platform.readSystemStrings();
  report->computer = platform.readComputerName();
  return report;
}
