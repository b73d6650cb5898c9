#include "export_record.h"

#include <cstdio>

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::size_t kVersionBufferSize = 96;
// Room for six five-digit numbers, so that no value of a SYSTEMTIME is ever cut short.
constexpr std::size_t kTimeBufferSize = 40;

// The formatted texts are ASCII only: each byte is one UTF-16 unit.
std::u16string Widen(const char* ascii) {
  std::u16string wide;
  for (; *ascii != '\0'; ++ascii) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*ascii)));
  return wide;
}

void AppendLine(std::u16string& record, std::u16string_view key, std::u16string_view value) {
  record.append(key);
  record.append(value);
  record.append(kLineEnd);
}

}  // namespace

std::u16string FormatWindowsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  char text[kVersionBufferSize] = {};
  std::snprintf(text, sizeof text, "Windows %u.%u build %u", static_cast<unsigned>(major), static_cast<unsigned>(minor),
                static_cast<unsigned>(build));
  return Widen(text);
}

std::u16string FormatCreatedTime(const UtcTime& time) {
  char text[kTimeBufferSize] = {};
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned>(time.year),
                static_cast<unsigned>(time.month), static_cast<unsigned>(time.day), static_cast<unsigned>(time.hour),
                static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second));
  return Widen(text);
}

std::u16string BuildExportRecord(const HwidExportFields& fields) {
  std::u16string record = u"Format=MVX-HWID-1";
  record.append(kLineEnd);
  AppendLine(record, u"Product=", fields.product ? std::u16string_view(*fields.product) : kFallbackProduct);
  AppendLine(record, u"Name=", fields.name);
  AppendLine(record, u"Email=", fields.email);
  AppendLine(record, u"Phone=", fields.phone);
  AppendLine(record, u"HWID=", fields.hwid);
  AppendLine(record, u"Windows=", FormatWindowsVersion(fields.windowsMajor, fields.windowsMinor, fields.windowsBuild));
  AppendLine(record, u"Created=", FormatCreatedTime(fields.createdUtc));
  return record;
}
