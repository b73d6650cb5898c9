// The licence's home through the C interface: install, check and remove over a platform, so that tests
// give them machines, clocks and files of their own; mvhwid_library.cpp passes the real ones.
#include "home_calls.h"

namespace {

// The clock rule comes after the machine and before the dates: only a licence whose signature, product
// and machine held, and which ends, is refused for a clock set back.
int WithClockRule(const LibraryCheck& checked, const UtcTime& now, const std::optional<UtcTime>& latestBefore) {
  const LicenceStatus status = checked.check.status;
  const bool dated =
      status == LicenceStatus::kValid || status == LicenceStatus::kIssuedInFuture || status == LicenceStatus::kExpired;
  if (dated && checked.check.fields.expires && IsClockSetBack(now, latestBefore)) {
    return MVHWID_LICENCE_CLOCK_SET_BACK;
  }
  return checked.code;
}

std::optional<LicenceHome> HomeOf(const HomeFileSystem& files, const char* home) {
  const std::optional<std::vector<std::string>> folders = HomeFolders(home);
  if (!folders) return std::nullopt;
  return OpenLicenceHome(files, *folders);
}

}  // namespace

int InstallLicenceWith(const MachinePlatform& platform, const LicenceVerifier& verifier, const HomeFileSystem& files,
                       const char* home, const char* licencePath, const char* publicKeyPem, const char* product,
                       mvhwid_licence_info* info) {
  if (!InfoSizeAccepted(info)) return MVHWID_ERROR_ARGUMENT;
  if (home == nullptr || licencePath == nullptr || publicKeyPem == nullptr || product == nullptr ||
      !HomeFolders(home)) {
    return Reported(MVHWID_ERROR_ARGUMENT, nullptr, info);
  }
  const std::optional<LicenceHome> licenceHome = HomeOf(files, home);
  if (!licenceHome) return Reported(MVHWID_ERROR_HOME, nullptr, info);
  std::string bytes;
  // One byte more than a licence may hold, so that a larger file is seen as one; a file that cannot be
  // read is checked as no bytes, which is no licence.
  if (files.readFile(licencePath, kMaxLicenceFileSize + 1, bytes) != FileRead::kRead) bytes.clear();
  const UtcTime now = platform.readUtcTime();
  std::optional<UtcTime> before;
  const UtcTime latest = licenceHome->SeeClock(now, before);
  const LibraryCheck checked = CheckLicenceBytes(platform, verifier, bytes, publicKeyPem, product, now);
  int code = WithClockRule(checked, now, before);
  if (code == MVHWID_LICENCE_VALID && !licenceHome->InstallLicence(bytes)) code = MVHWID_ERROR_HOME;
  return Reported(code, &checked.check, info, latest);
}

int CheckInstalledWith(const MachinePlatform& platform, const LicenceVerifier& verifier, const HomeFileSystem& files,
                       const char* home, const char* publicKeyPem, const char* product, mvhwid_licence_info* info) {
  if (!InfoSizeAccepted(info)) return MVHWID_ERROR_ARGUMENT;
  if (home == nullptr || publicKeyPem == nullptr || product == nullptr || !HomeFolders(home)) {
    return Reported(MVHWID_ERROR_ARGUMENT, nullptr, info);
  }
  const std::optional<LicenceHome> licenceHome = HomeOf(files, home);
  if (!licenceHome) return Reported(MVHWID_ERROR_HOME, nullptr, info);
  std::string bytes;
  const FileRead read = licenceHome->ReadLicence(kMaxLicenceFileSize + 1, bytes);
  const UtcTime now = platform.readUtcTime();
  std::optional<UtcTime> before;
  const UtcTime latest = licenceHome->SeeClock(now, before);
  if (read == FileRead::kNone) return Reported(MVHWID_LICENCE_NONE, nullptr, info, latest);
  if (read == FileRead::kFailed) return Reported(MVHWID_ERROR_HOME, nullptr, info, latest);
  const LibraryCheck checked = CheckLicenceBytes(platform, verifier, bytes, publicKeyPem, product, now);
  return Reported(WithClockRule(checked, now, before), &checked.check, info, latest);
}

int RemoveLicenceWith(const HomeFileSystem& files, const char* home) {
  if (home == nullptr || !HomeFolders(home)) return MVHWID_ERROR_ARGUMENT;
  const std::optional<LicenceHome> licenceHome = HomeOf(files, home);
  if (!licenceHome) return MVHWID_ERROR_HOME;
  switch (licenceHome->RemoveLicence()) {
    case FileRead::kRead:
      return MVHWID_OK;
    case FileRead::kNone:
      return MVHWID_LICENCE_NONE;
    case FileRead::kFailed:
      break;
  }
  return MVHWID_ERROR_HOME;
}
