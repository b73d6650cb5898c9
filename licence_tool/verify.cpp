// mvhwid-licence verify: a licence's signature and fields, and whether it holds on a machine's file.
#include <array>

#include "component_digest.h"
#include "desk_ledger.h"
#include "licence_check.h"
#include "licence_crypto.h"
#include "received_file.h"
#include "stated_identity.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

std::string DigestOrDash(const std::string& digest) { return digest.empty() ? "-" : digest; }

void ShowFields(const LicenceFields& f, const LicenceToolSystem& system) {
  std::string features;
  for (const std::string& feature : f.features) features += (features.empty() ? "" : " ") + feature;
  const std::array<std::pair<std::string_view, std::string>, 13> rows = {{
      {"Product", f.product},
      {"Customer", f.customer},
      {"Email", f.email.empty() ? "-" : f.email},
      {"HWID", f.hwid},
      {"Match", f.match == MatchRule::kTolerant ? "tolerant" : "exact"},
      {"GUID", DigestOrDash(f.guid)},
      {"SYSUUID", DigestOrDash(f.systemUuid)},
      {"CPU", DigestOrDash(f.cpu)},
      {"Issued", FormatLicenceTime(f.issued)},
      {"Expires", f.expires ? FormatLicenceDate(*f.expires) : "never"},
      {"Features", features.empty() ? "-" : features},
      {"Key", f.keyId},
      {"Identity", LicenceIdentity(f)},
  }};
  std::string text;
  for (const auto& [name, value] : rows) text += std::string(name) + ": " + ShownText(value) + "\n";
  system.writeOut(text);
}

// What the machine file says of the machine; a component counts only when it was really read.
std::optional<MachineIdentity> MachineOf(const ReceivedFile& received) {
  if (received.reading.verdict == Verdict::kInvalid || received.reading.fields.hwid.empty()) return std::nullopt;
  const StatedIdentity identity = StatedIdentityOf(received);
  MachineIdentity machine;
  machine.hwid = received.reading.fields.hwid;
  if (received.kind != ReceivedKind::kReport) {
    // An export states no components: its HWID is all there is, and only the HWID of a machine that
    // reads nothing tells that it has no identity. The GUID stands for that, and matches no digest.
    machine.guid.read = !identity.nothingRead;
    return machine;
  }
  const std::string placeholder = PlaceholderComponentDigest();
  const std::array<bool, 3> read = {identity.guid, identity.systemUuid, identity.cpu};
  std::array<MachineComponent*, 3> components = {&machine.guid, &machine.systemUuid, &machine.cpu};
  for (std::size_t i = 0; i < components.size(); ++i) {
    const ReportComponent& c = received.components[i];
    components[i]->read = read[i] && c.digest != placeholder;
    components[i]->digest = c.digest;
  }
  return machine;
}

}  // namespace

int Verify(const Options& options, const LicenceToolSystem& system) {
  std::string error;
  const std::optional<std::string> pubPem = ReadNamed(*options.pub, kMaxKeyFileSize, system, error);
  if (!pubPem) return Usage(system, error);
  const std::optional<PublicKey> key = ReadPublicKeyPem(*pubPem);
  if (!key) return Usage(system, PathOf(*options.pub) + " is no P-256 public key PEM");
  // One byte more than a licence may have, so that a larger file is refused as such.
  const std::optional<std::string> bytes = ReadNamed(*options.licence, kMaxLicenceFileSize + 1, system, error);
  if (!bytes) return Usage(system, error);
  std::optional<MachineIdentity> machine;
  bool componentsKnown = false;  // the machine's file is a report, which states them
  if (options.machine) {
    const std::optional<std::string> machineBytes = ReadNamed(*options.machine, kMaxExportFileSize, system, error);
    if (!machineBytes) return Usage(system, error);
    const ReceivedFile received = ReadReceivedFile(*machineBytes);
    machine = MachineOf(received);
    if (!machine) return Usage(system, PathOf(*options.machine) + " gives no HWID: it is no usable report or export");
    componentsKnown = received.kind == ReceivedKind::kReport;
  }

  // Without a machine the check runs against one that matches nothing, and stops short of the verdict
  // on the machine.
  const MachineIdentity checkedOn = machine.value_or(MachineIdentity{});
  const LicenceCheck check =
      CheckLicence(*bytes, {*key, std::nullopt, checkedOn, system.utcNow()}, SystemLicenceVerifier());
  if (check.status == LicenceStatus::kKeyRefused) {
    return Usage(system, PathOf(*options.pub) + " is refused by the cryptography provider: " + check.detail);
  }
  // The check fills the fields only once the signature is good.
  const bool signatureGood = !check.fields.keyId.empty();
  const std::string shownLicence = ShownText(ShownPath(options.licence->path));
  if (!signatureGood) {
    std::string line = shownLicence + ": " + std::string(LicenceStatusName(check.status));
    if (!check.detail.empty()) line += ": " + ShownText(check.detail);
    system.writeErr(line + "\n");
    return kExitNotDone;
  }
  system.writeOut(shownLicence + ": signature good\n");
  ShowFields(check.fields, system);
  if (!machine) {
    if (check.fields.expires && DayBefore(*check.fields.expires, system.utcNow())) {
      system.writeOut("expired: the last valid day was " + FormatLicenceDate(*check.fields.expires) + "\n");
      return kExitNotDone;
    }
    return kExitDone;
  }
  const LicenceMatch& m = check.match;
  const LicenceFields& f = check.fields;
  // A component the licence does not name, or the machine's file does not state, is not known to differ.
  const auto component = [componentsKnown](const std::string& licensed, bool matched) {
    return licensed.empty() || !componentsKnown ? "not known" : matched ? "yes" : "no";
  };
  system.writeOut(std::string("matched: HWID ") + (m.hwid ? "yes" : "no") + ", GUID " + component(f.guid, m.guid) +
                  ", SYSUUID " + component(f.systemUuid, m.systemUuid) + ", CPU " + component(f.cpu, m.cpu) + "\n");
  const std::string on = "on " + ShownText(ShownPath(options.machine->path)) + ": ";
  // A tolerant licence holds by the components, which an export does not state.
  if (IsTolerant(f) && !componentsKnown) {
    system.writeOut(on + "not known from an export: verify against a report\n");
    return kExitNotDone;
  }
  system.writeOut(on + std::string(LicenceStatusName(check.status)) + "\n");
  if (check.status == LicenceStatus::kValid && !componentsKnown) {
    // An exact licence holds where the PC reads its MachineGuid or a board UUID of its own.
    system.writeOut(on +
                    "an export does not show whether the PC reads its MachineGuid: on one that reads none and whose "
                    "board's UUID many boards share, the program refuses the licence (a report shows it)\n");
  }
  return check.status == LicenceStatus::kValid ? kExitDone : kExitNotDone;
}
