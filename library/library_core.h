// The C library's report and licence check over a platform, so that tests give them machines, clocks
// and providers of their own; mvhwid_library.cpp passes the real ones.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "licence_check.h"
#include "machine_report.h"
#include "mvhwid.h"

// The identity a licence is checked against: a component counts only when its state is "read".
MachineIdentity IdentityOfReport(const MachineReport& report);

int ReportWith(const MachinePlatform& platform, char* json, std::size_t size, std::size_t* needed);
int RequestWith(const MachinePlatform& platform, const char* product, const char* customer, const char* email,
                char* json, std::size_t size, std::size_t* needed);

// Whether the home's functions and mvhwid_check_licence may write info at all.
bool InfoSizeAccepted(const mvhwid_licence_info* info);

struct LibraryCheck {
  int code = MVHWID_ERROR_ARGUMENT;
  LicenceCheck check;
};
// mvhwid_check_licence's check of non-null arguments, at `now`.
LibraryCheck CheckLicenceBytes(const MachinePlatform& platform, const LicenceVerifier& verifier,
                               std::string_view licence, const char* publicKeyPem, const char* product,
                               const UtcTime& now);

// The code into info, where info is not null, with the licence's texts once its signature was good and
// the latest time seen where the caller's struct has room for it.
int Reported(int code, const LicenceCheck* check, mvhwid_licence_info* info,
             const std::optional<UtcTime>& latestSeen = std::nullopt);

int CheckLicenceWith(const MachinePlatform& platform, const LicenceVerifier& verifier, const char* licence,
                     std::size_t size, const char* publicKeyPem, const char* product, mvhwid_licence_info* info);

int LicenceHasFeature(const mvhwid_licence_info* info, const char* feature);
