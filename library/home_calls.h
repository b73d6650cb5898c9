// mvhwid_install_licence, mvhwid_check_installed and mvhwid_remove_licence over a platform, a verifier
// and the home's file system.
#pragma once

#include "library_core.h"
#include "licence_home.h"

int InstallLicenceWith(const MachinePlatform& platform, const LicenceVerifier& verifier, const HomeFileSystem& files,
                       const char* home, const char* licencePath, const char* publicKeyPem, const char* product,
                       mvhwid_licence_info* info);
int CheckInstalledWith(const MachinePlatform& platform, const LicenceVerifier& verifier, const HomeFileSystem& files,
                       const char* home, const char* publicKeyPem, const char* product, mvhwid_licence_info* info);
int RemoveLicenceWith(const HomeFileSystem& files, const char* home);
