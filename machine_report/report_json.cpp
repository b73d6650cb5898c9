// The support report: what each identity source gave, a digest per component, and where it runs.
#include <nlohmann/json.hpp>

#include <memory>

#include "identity_normaliser.h"
#include "machine_report.h"

namespace {

constexpr std::uint32_t kFeatureLeaf = 1;
constexpr std::uint32_t kHypervisorBit = 1u << 31;
constexpr std::uint32_t kHypervisorLeaf = 0x40000000;

void StoreLittleEndian32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

nlohmann::ordered_json TextOrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json Component(const ComponentReport& component) {
  return {{"state", ComponentStateName(component.state)}, {"digest", component.digest}};
}

}  // namespace

ComponentState StateOfComponent(std::string_view raw, bool isSystemUuid) {
  if (raw.empty()) return ComponentState::kMissing;
  const std::string normalized = NormalizeIdentityValue(raw);
  if (normalized == "NA") return ComponentState::kPlaceholder;
  // Placeholders are "NA" by now: what collection still refuses in a system UUID is its length.
  if (isSystemUuid && !IsUsableUuidText(normalized)) return ComponentState::kTooShort;
  return ComponentState::kRead;
}

std::string_view ComponentStateName(ComponentState state) {
  switch (state) {
    case ComponentState::kRead:
      return "read";
    case ComponentState::kMissing:
      return "missing";
    case ComponentState::kPlaceholder:
      return "placeholder";
    case ComponentState::kTooShort:
      return "too_short";
    case ComponentState::kShared:
      return "shared";
  }
  return "missing";
}

HypervisorHint ReadHypervisorWith(CpuidFunction cpuid) {
  HypervisorHint hint;
  if (cpuid(0).eax < kFeatureLeaf || (cpuid(kFeatureLeaf).ecx & kHypervisorBit) == 0) return hint;
  hint.present = true;
  const CpuidRegisters r = cpuid(kHypervisorLeaf);
  std::string signature;
  StoreLittleEndian32(signature, r.ebx);
  StoreLittleEndian32(signature, r.ecx);
  StoreLittleEndian32(signature, r.edx);
  signature.resize(signature.find('\0') == std::string::npos ? signature.size() : signature.find('\0'));
  const bool printable = std::all_of(signature.begin(), signature.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!signature.empty() && printable) hint.vendor = signature;
  return hint;
}

std::string FormatReportJson(const MachineReport& report) {
  nlohmann::ordered_json json;
  json["hwid"] = report.hwid;
  json["components"] = {
      {"GUID", Component(report.guid)}, {"SYSUUID", Component(report.systemUuid)}, {"CPU", Component(report.cpu)}};
  json["windows"] = TextOrNull(report.windows);
  json["hypervisor"] = {{"present", report.hypervisor.present}, {"vendor", TextOrNull(report.hypervisor.vendor)}};
  json["system"] = {{"manufacturer", TextOrNull(report.system.manufacturer)},
                    {"product", TextOrNull(report.system.productName)}};
  json["computer"] = TextOrNull(report.computer);
  if (report.request) {
    json["request"] = {
        {"product", report.request->product}, {"customer", report.request->customer}, {"email", report.request->email}};
  }
  // Firmware strings are bytes of any kind: without exceptions, an invalid one must not end the program.
  // ASCII, so that no firmware string can steer the terminal it is printed on.
  // dump() itself, but with the adapter held through a plain shared_ptr: make_shared's deleter lookup
  // needs a libstdc++ function that a C program linking the static library does not have.
  std::string text;
  using Adapter = nlohmann::detail::output_string_adapter<char, std::string>;
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer(
      std::shared_ptr<nlohmann::detail::output_adapter_protocol<char>>(new Adapter(text)), ' ',
      nlohmann::ordered_json::error_handler_t::replace);
  serializer.dump(json, true, true, 2);
  return text + "\n";
}
