#include <cwchar>
#include <memory>

#include "identity_sources.h"
#include "platform_win.h"

namespace {

constexpr wchar_t kCryptographyKey[] = L"SOFTWARE\\Microsoft\\Cryptography";
constexpr DWORD kRsmbSignature = 0x52534D42;  // 'RSMB'
constexpr std::size_t kGuidBufferUnits = 256;
constexpr int kGuidUtf8Limit = 255;

}  // namespace

std::string ReadMachineGuid() { return ReadMachineGuidWith(RegistryApi{}); }

std::string ReadMachineGuidWith(const RegistryApi& api) {
  HKEY raw = nullptr;
  // A 32-bit process must ask for the 64-bit view; where that is refused, the default view will do.
  if (api.openKey(HKEY_LOCAL_MACHINE, kCryptographyKey, 0, KEY_READ | KEY_WOW64_64KEY, &raw) != ERROR_SUCCESS &&
      api.openKey(HKEY_LOCAL_MACHINE, kCryptographyKey, 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return {};
  }
  const auto closeKey = [&api](HKEY key) { api.closeKey(key); };
  const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(closeKey)> key(raw, closeKey);

  wchar_t data[kGuidBufferUnits] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  if (api.queryValue(key.get(), L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return {};
  }
  // A value that fills the whole buffer has no terminator inside it: bound it by the buffer.
  const int units = static_cast<int>(wcsnlen(data, kGuidBufferUnits));
  char utf8[kGuidUtf8Limit] = {};
  // A text whose UTF-8 form does not fit fails the conversion as a whole: the value counts as absent.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, data, units, utf8, kGuidUtf8Limit, nullptr, nullptr);
  return std::string(utf8, static_cast<std::size_t>(bytes > 0 ? bytes : 0));
}

bool FetchSmbiosTable(std::vector<std::uint8_t>& table) { return FetchSmbiosTableWith(GetSystemFirmwareTable, table); }

bool FetchSmbiosTableWith(GetSystemFirmwareTableFunction getTable, std::vector<std::uint8_t>& table) {
  const UINT size = getTable(kRsmbSignature, 0, nullptr, 0);
  if (size == 0) return false;
  std::vector<std::uint8_t> raw(size);
  if (getTable(kRsmbSignature, 0, raw.data(), size) != size) return false;
  return ExtractSmbiosTable(raw, table);
}
