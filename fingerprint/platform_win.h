// The Windows calls of the fingerprint, each table of functions a seam that tests can fill with
// wrappers around the real calls to inject failures.
#pragma once

#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system_library_win.h"

struct RegistryApi {
  decltype(&RegOpenKeyExW) openKey = RegOpenKeyExW;
  decltype(&RegQueryValueExW) queryValue = RegQueryValueExW;
  decltype(&RegCloseKey) closeKey = RegCloseKey;
};
std::string ReadMachineGuidWith(const RegistryApi& api);

using GetSystemFirmwareTableFunction = decltype(&GetSystemFirmwareTable);
bool FetchSmbiosTableWith(GetSystemFirmwareTableFunction getTable, std::vector<std::uint8_t>& table);

// bcrypt.dll is no known DLL: it is loaded from the system folder when a hash is made, never imported,
// and its seven calls are found by name. A member left null means the DLL lacks that call.
struct BcryptApi {
  decltype(&BCryptOpenAlgorithmProvider) openAlgorithmProvider = nullptr;
  decltype(&BCryptGetProperty) getProperty = nullptr;
  decltype(&BCryptCreateHash) createHash = nullptr;
  decltype(&BCryptHashData) hashData = nullptr;
  decltype(&BCryptFinishHash) finishHash = nullptr;
  decltype(&BCryptDestroyHash) destroyHash = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) closeAlgorithmProvider = nullptr;
};
BcryptApi FindBcryptFunctions(HMODULE bcrypt, const LoaderApi& loader = {});
// Needs every member; a missing call is a provider that cannot be used.
std::string Sha256HexWith(const BcryptApi& api, std::string_view bytes);
// Loads bcrypt.dll from the system folder for this one hash, and releases it afterwards.
std::string Sha256HexLoading(const LoaderApi& loader, std::string_view bytes);
