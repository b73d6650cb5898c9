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

struct RegistryApi {
  decltype(&RegOpenKeyExW) openKey = RegOpenKeyExW;
  decltype(&RegQueryValueExW) queryValue = RegQueryValueExW;
  decltype(&RegCloseKey) closeKey = RegCloseKey;
};
std::string ReadMachineGuidWith(const RegistryApi& api);

using GetSystemFirmwareTableFunction = decltype(&GetSystemFirmwareTable);
bool FetchSmbiosTableWith(GetSystemFirmwareTableFunction getTable, std::vector<std::uint8_t>& table);

struct BcryptApi {
  decltype(&BCryptOpenAlgorithmProvider) openAlgorithmProvider = BCryptOpenAlgorithmProvider;
  decltype(&BCryptGetProperty) getProperty = BCryptGetProperty;
  decltype(&BCryptCreateHash) createHash = BCryptCreateHash;
  decltype(&BCryptHashData) hashData = BCryptHashData;
  decltype(&BCryptFinishHash) finishHash = BCryptFinishHash;
  decltype(&BCryptDestroyHash) destroyHash = BCryptDestroyHash;
  decltype(&BCryptCloseAlgorithmProvider) closeAlgorithmProvider = BCryptCloseAlgorithmProvider;
};
std::string Sha256HexWith(const BcryptApi& api, std::string_view bytes);
