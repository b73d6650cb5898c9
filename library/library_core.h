// The C library's report and licence check over a platform, so that tests give them machines, clocks
// and providers of their own; mvhwid_library.cpp passes the real ones.
#pragma once

#include <cstddef>

#include "licence_check.h"
#include "machine_report.h"
#include "mvhwid.h"

// The identity a licence is checked against: a component counts only when its state is "read".
MachineIdentity IdentityOfReport(const MachineReport& report);

int ReportWith(const MachinePlatform& platform, char* json, std::size_t size, std::size_t* needed);
int RequestWith(const MachinePlatform& platform, const char* product, const char* customer, const char* email,
                char* json, std::size_t size, std::size_t* needed);

int CheckLicenceWith(const MachinePlatform& platform, const LicenceVerifier& verifier, const char* licence,
                     std::size_t size, const char* publicKeyPem, const char* product, mvhwid_licence_info* info);

int LicenceHasFeature(const mvhwid_licence_info* info, const char* feature);
