#include "library_core.h"

#include <cstring>

namespace {

MachineComponent ComponentOf(const ComponentReport& component) {
  return {component.state == ComponentState::kRead, component.digest};
}

// A C string of at most N - 1 bytes, never ending inside a UTF-8 sequence; true when it was cut.
template <std::size_t N>
bool CopyText(char (&out)[N], std::string_view text) {
  std::size_t length = text.size();
  const bool cut = length >= N;
  if (cut) {
    length = N - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return cut;
}

void FillInfo(const LicenceCheck& check, mvhwid_licence_info& info) {
  const LicenceFields& f = check.fields;
  std::string features;
  for (const std::string& feature : f.features) features += (features.empty() ? "" : ",") + feature;
  bool cut = CopyText(info.product, f.product);
  cut = CopyText(info.customer, f.customer) || cut;
  cut = CopyText(info.email, f.email) || cut;
  cut = CopyText(info.features, features) || cut;
  cut = CopyText(info.expires, f.expires ? FormatLicenceDate(*f.expires) : "never") || cut;
  info.truncated = cut ? 1 : 0;
  info.tolerant = f.match == MatchRule::kTolerant ? 1 : 0;
  info.hwid_matched = check.match.hwid ? 1 : 0;
  info.guid_matched = check.match.guid ? 1 : 0;
  info.system_uuid_matched = check.match.systemUuid ? 1 : 0;
  info.cpu_matched = check.match.cpu ? 1 : 0;
}

int CodeOf(LicenceStatus status) {
  switch (status) {
    case LicenceStatus::kValid:
      return MVHWID_LICENCE_VALID;
    case LicenceStatus::kMalformed:
      return MVHWID_LICENCE_MALFORMED;
    case LicenceStatus::kOtherKey:
    case LicenceStatus::kBadSignature:
      return MVHWID_LICENCE_BAD_SIGNATURE;
    case LicenceStatus::kOtherMachine:
      return MVHWID_LICENCE_OTHER_MACHINE;
    case LicenceStatus::kIssuedInFuture:
      return MVHWID_LICENCE_ISSUED_IN_FUTURE;
    case LicenceStatus::kExpired:
      return MVHWID_LICENCE_EXPIRED;
    case LicenceStatus::kProviderFailed:
      return MVHWID_ERROR_HASHING;
  }
  return MVHWID_ERROR_HASHING;
}

}  // namespace

MachineIdentity IdentityOfReport(const MachineReport& report) {
  return {report.hwid, ComponentOf(report.guid), ComponentOf(report.systemUuid), ComponentOf(report.cpu)};
}

int ReportWith(const MachinePlatform& platform, char* json, std::size_t size, std::size_t* needed) {
  if (needed != nullptr) *needed = 0;
  if (json == nullptr && size != 0) return MVHWID_ERROR_ARGUMENT;
  const std::optional<MachineReport> report = BuildMachineReport(platform);
  if (!report) return MVHWID_ERROR_HASHING;
  const std::string text = FormatReportJson(*report);
  if (needed != nullptr) *needed = text.size() + 1;
  if (json == nullptr || size <= text.size()) return MVHWID_ERROR_BUFFER;
  std::memcpy(json, text.c_str(), text.size() + 1);
  return MVHWID_OK;
}

int CheckLicenceWith(const MachinePlatform& platform, const LicenceVerifier& verifier, const char* licence,
                     std::size_t size, const char* publicKeyPem, mvhwid_licence_info* info) {
  if (info != nullptr) *info = {};
  if (licence == nullptr || publicKeyPem == nullptr) return MVHWID_ERROR_ARGUMENT;
  const std::optional<PublicKey> key = ReadPublicKeyPem(publicKeyPem);
  if (!key) return MVHWID_ERROR_ARGUMENT;
  // A machine whose hashing failed has no HWID: the check says so once the signature is good.
  const std::optional<MachineReport> report = BuildMachineReport(platform);
  const MachineIdentity machine = report ? IdentityOfReport(*report) : MachineIdentity{};
  const LicenceCheck check =
      CheckLicence(std::string_view(licence, size), *key, machine, platform.readUtcTime(), verifier);
  if (info != nullptr && !check.fields.product.empty()) FillInfo(check, *info);
  return CodeOf(check.status);
}
