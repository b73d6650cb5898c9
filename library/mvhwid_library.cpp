/*
 * Exports the C interface by handing each call to a core function, together with the real machine
 * platform, the system's licence verifier and, for the home's calls, the machine's home file
 * system, each obtained at every call. Only mvhwid_compute and mvhwid_version do their work here.
 * The rest add nothing to the core functions, so tests that drive those with platforms of their
 * own exercise the same paths the exported functions take.
 */
#include <cstring>
#include <string>

#include "home_calls.h"
#include "hwid_derivation.h"
#include "library_core.h"
#include "mvhwid.h"

int MVHWID_CALL mvhwid_compute(char hwid[65]) {
  if (hwid == nullptr) return MVHWID_ERROR_ARGUMENT;
  const std::string computed = ComputeMachineHwid();
  // Any result that is not exactly 64 characters counts as a hashing failure, and the caller still
  // gets a valid C string, the empty one.
  if (computed.size() != 64) {
    hwid[0] = '\0';
    return MVHWID_ERROR_HASHING;
  }
  // Copies 65 bytes: the 64 characters and the NUL that c_str places after them.
  std::memcpy(hwid, computed.c_str(), 65);
  return MVHWID_OK;
}

int MVHWID_CALL mvhwid_report(char* json, size_t size, size_t* needed) {
  return ReportWith(MakeMachinePlatform(), json, size, needed);
}

int MVHWID_CALL mvhwid_request(const char* product, const char* customer, const char* email, char* json, size_t size,
                               size_t* needed) {
  return RequestWith(MakeMachinePlatform(), product, customer, email, json, size, needed);
}

int MVHWID_CALL mvhwid_check_licence(const char* licence, size_t size, const char* public_key_pem, const char* product,
                                     mvhwid_licence_info* info) {
  return CheckLicenceWith(MakeMachinePlatform(), SystemLicenceVerifier(), licence, size, public_key_pem, product, info);
}

int MVHWID_CALL mvhwid_licence_has_feature(const mvhwid_licence_info* info, const char* feature) {
  return LicenceHasFeature(info, feature);
}

const char* MVHWID_CALL mvhwid_version(void) { return HWID_VERSION; }

int MVHWID_CALL mvhwid_install_licence(const char* home, const char* licence_path, const char* public_key_pem,
                                       const char* product, mvhwid_licence_info* info) {
  return InstallLicenceWith(MakeMachinePlatform(), SystemLicenceVerifier(), MachineHomeFileSystem(), home, licence_path,
                            public_key_pem, product, info);
}

int MVHWID_CALL mvhwid_check_installed(const char* home, const char* public_key_pem, const char* product,
                                       mvhwid_licence_info* info) {
  return CheckInstalledWith(MakeMachinePlatform(), SystemLicenceVerifier(), MachineHomeFileSystem(), home,
                            public_key_pem, product, info);
}

// Removal takes no platform or verifier: it touches only the home's files.
int MVHWID_CALL mvhwid_remove_licence(const char* home) { return RemoveLicenceWith(MachineHomeFileSystem(), home); }
