#include "library_core.h"

#include <algorithm>
#include <cstring>

namespace {

// The first version's size, which every later version keeps as its start: callers built against it
// pass it for as long as they are run.
constexpr std::size_t kInfoFirstSize = 1136;
static_assert(sizeof(mvhwid_licence_info) >= kInfoFirstSize);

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
  text.copy(out, length);
  out[length] = '\0';
  return cut;
}

// The features that fit whole, separated by commas; true when any was left out. A word cut short
// could be another feature's name.
template <std::size_t N>
bool CopyFeatures(char (&out)[N], const std::vector<std::string>& features) {
  std::string list;
  bool cut = false;
  for (const std::string& feature : features) {
    const std::size_t length = list.size() + (list.empty() ? 0 : 1) + feature.size();
    if (length >= N) {
      cut = true;
      break;
    }
    if (!list.empty()) list += ',';
    list += feature;
  }
  std::memcpy(out, list.c_str(), list.size() + 1);
  return cut;
}

void FillInfo(const LicenceCheck& check, mvhwid_licence_info& info) {
  const LicenceFields& f = check.fields;
  bool cut = CopyText(info.product, f.product);
  cut = CopyText(info.customer, f.customer) || cut;
  cut = CopyText(info.email, f.email) || cut;
  cut = CopyFeatures(info.features, f.features) || cut;
  cut = CopyText(info.expires, f.expires ? FormatLicenceDate(*f.expires) : "never") || cut;
  info.truncated = cut ? 1 : 0;
  info.tolerant = IsTolerant(f) ? 1 : 0;
  info.hwid_matched = check.match.hwid ? 1 : 0;
  info.guid_matched = check.match.guid ? 1 : 0;
  info.system_uuid_matched = check.match.systemUuid ? 1 : 0;
  info.cpu_matched = check.match.cpu ? 1 : 0;
}

int CodeOf(LicenceStatus status) {
  switch (status) {
    case LicenceStatus::kValid:
      return MVHWID_LICENCE_VALID;
    case LicenceStatus::kKeyRefused:
      return MVHWID_ERROR_ARGUMENT;
    case LicenceStatus::kMalformed:
      return MVHWID_LICENCE_MALFORMED;
    case LicenceStatus::kOtherKey:
      return MVHWID_LICENCE_OTHER_KEY;
    case LicenceStatus::kBadSignature:
      return MVHWID_LICENCE_BAD_SIGNATURE;
    case LicenceStatus::kOtherProduct:
      return MVHWID_LICENCE_OTHER_PRODUCT;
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

// The check's result into the caller's struct, of whatever later or equal version it is: the bytes
// this library knows, no more than the caller's size says, with the caller's size kept.
int Reported(int code, const LicenceCheck* check, mvhwid_licence_info* info, const std::optional<UtcTime>& latestSeen) {
  if (info == nullptr) return code;
  mvhwid_licence_info filled = {};
  filled.size = info->size;
  filled.result = code;
  if (check != nullptr && !check->fields.product.empty()) FillInfo(*check, filled);
  if (latestSeen) CopyText(filled.latest_seen, FormatLicenceTime(*latestSeen));
  std::memcpy(info, &filled, std::min<std::size_t>(info->size, sizeof filled));
  return code;
}

bool InfoSizeAccepted(const mvhwid_licence_info* info) { return info == nullptr || info->size >= kInfoFirstSize; }

MachineIdentity IdentityOfReport(const MachineReport& report) {
  return {report.hwid, ComponentOf(report.guid), ComponentOf(report.systemUuid), ComponentOf(report.cpu)};
}

namespace {

// The report, with the request when one is given, under mvhwid_report's buffer rules.
int WriteReport(const MachinePlatform& platform, const std::optional<LicenceRequest>& request, char* json,
                std::size_t size, std::size_t* needed) {
  std::optional<MachineReport> report = BuildMachineReport(platform);
  if (!report) return MVHWID_ERROR_HASHING;
  report->request = request;
  const std::string text = FormatReportJson(*report);
  if (needed != nullptr) *needed = text.size() + 1;
  if (json == nullptr || size <= text.size()) return MVHWID_ERROR_BUFFER;
  std::memcpy(json, text.c_str(), text.size() + 1);
  return MVHWID_OK;
}

}  // namespace

int ReportWith(const MachinePlatform& platform, char* json, std::size_t size, std::size_t* needed) {
  if (needed != nullptr) *needed = 0;
  if (json == nullptr && size != 0) return MVHWID_ERROR_ARGUMENT;
  return WriteReport(platform, std::nullopt, json, size, needed);
}

int RequestWith(const MachinePlatform& platform, const char* product, const char* customer, const char* email,
                char* json, std::size_t size, std::size_t* needed) {
  if (needed != nullptr) *needed = 0;
  if (product == nullptr || customer == nullptr || email == nullptr || (json == nullptr && size != 0)) {
    return MVHWID_ERROR_ARGUMENT;
  }
  LicenceRequest request{product, customer, email};
  // Refused here rather than at the desk: the desk would refuse the licence, and the user would wait for nothing.
  if (!WhyNotRequest(request).empty()) return MVHWID_ERROR_ARGUMENT;
  return WriteReport(platform, std::move(request), json, size, needed);
}

LibraryCheck CheckLicenceBytes(const MachinePlatform& platform, const LicenceVerifier& verifier,
                               std::string_view licence, const char* publicKeyPem, const char* product,
                               const UtcTime& now) {
  LibraryCheck result;
  const std::optional<PublicKey> key = ReadPublicKeyPem(publicKeyPem);
  if (!key) return result;
  // Taken before the machine is read: a key the system refuses costs no reading, and on Windows the
  // verifier holds bcrypt.dll loaded meanwhile, so that the machine's hashes find it loaded.
  const SignatureCheck taken = verifier.acceptKey ? verifier.acceptKey(*key) : SignatureCheck::kProviderFailed;
  if (taken == SignatureCheck::kKeyRefused) return result;
  // A machine whose hashing failed has no HWID: the check says so once the signature is good.
  const std::optional<MachineReport> report = ReadIdentityReport(platform);
  const MachineIdentity machine = report ? IdentityOfReport(*report) : MachineIdentity{};
  result.check = CheckLicence(licence, {*key, std::string_view(product), machine, now}, verifier);
  result.code = CodeOf(result.check.status);
  return result;
}

int CheckLicenceWith(const MachinePlatform& platform, const LicenceVerifier& verifier, const char* licence,
                     std::size_t size, const char* publicKeyPem, const char* product, mvhwid_licence_info* info) {
  // A struct smaller than the first version's is no struct of ours: not a byte of it is touched.
  if (!InfoSizeAccepted(info)) return MVHWID_ERROR_ARGUMENT;
  if (licence == nullptr || publicKeyPem == nullptr || product == nullptr) {
    return Reported(MVHWID_ERROR_ARGUMENT, nullptr, info);
  }
  const LibraryCheck checked = CheckLicenceBytes(platform, verifier, std::string_view(licence, size), publicKeyPem,
                                                 product, platform.readUtcTime());
  return Reported(checked.code, &checked.check, info);
}

int LicenceHasFeature(const mvhwid_licence_info* info, const char* feature) {
  if (info == nullptr || feature == nullptr || info->size < kInfoFirstSize || info->result != MVHWID_LICENCE_VALID) {
    return 0;
  }
  const std::string_view wanted(feature);
  // The caller's memory: read no further than the field, even without its NUL.
  const char* end = std::find(std::begin(info->features), std::end(info->features), '\0');
  const std::string_view list(info->features, static_cast<std::size_t>(end - info->features));
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    if (!wanted.empty() && list.substr(start, comma - start) == wanted) return 1;
    start = comma + 1;
  }
  return 0;
}
