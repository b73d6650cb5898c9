// The .mvhwid export record: eight CR LF-ended lines built from one export's values, and its UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The product written when no row of the product list is selected.
inline constexpr std::u16string_view kFallbackProduct = u"Morvane J2534 PassThru";

// The most UTF-16 units a field can hold: the window's edit controls take no more.
inline constexpr std::size_t kMaxFieldLength = 32767;

struct UtcTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

// All texts are UTF-16, exactly as the window holds them; nothing is validated or trimmed.
struct HwidExportFields {
  std::optional<std::u16string> product;  // absent when no row is selected; present and empty is kept empty
  std::u16string name;
  std::u16string email;
  std::u16string phone;
  std::u16string hwid;
  std::uint32_t windowsMajor = 0;
  std::uint32_t windowsMinor = 0;
  std::uint32_t windowsBuild = 0;
  UtcTime createdUtc;
};

// "Windows 10.0 build 19045".
std::u16string FormatWindowsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

// "2026-12-07T12:08:40Z".
std::u16string FormatCreatedTime(const UtcTime& time);

// Format, Product, Name, Email, Phone, HWID, Windows and Created lines, each ended by CR LF.
std::u16string BuildExportRecord(const HwidExportFields& fields);

// The file's bytes: UTF-8 without BOM or terminator, up to the record's first NUL; a lone surrogate
// becomes U+FFFD. Empty only when the conversion fails.
std::optional<std::string> EncodeExportUtf8(const std::u16string& record);
