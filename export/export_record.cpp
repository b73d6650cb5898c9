/*
 * Builds an export record as UTF-16 text: a Format line, then Product, Name, Email, Phone, HWID,
 * Windows and Created lines, each key=value and each ended by CRLF. Numbers are written by a small
 * decimal writer.
 */
#include "export_record.h"

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";

// An unsigned decimal of at least `minDigits` digits, zero-padded: what printf's %u and %0Nu write.
void AppendDecimal(std::u16string& text, std::uint32_t value, std::size_t minDigits = 1) {
  // Ten digits hold any uint32_t, whose largest value is 4294967295.
  char16_t digits[10];
  std::size_t count = 0;
  // Digits are gathered least significant first; do-while makes 0 write "0".
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  // Padding only adds digits: value 7 with minDigits 2 gives "07", and a value wider than
  // minDigits keeps every digit.
  for (std::size_t i = count; i < minDigits; ++i) text += u'0';
  while (count > 0) text += digits[--count];
}

// Each key already carries its '='.
void AppendLine(std::u16string& record, std::u16string_view key, std::u16string_view value) {
  record.append(key);
  record.append(value);
  record.append(kLineEnd);
}

}  // namespace

// For example, 10, 0 and 19045 give "Windows 10.0 build 19045".
std::u16string FormatWindowsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  std::u16string text = u"Windows ";
  AppendDecimal(text, major);
  text += u'.';
  AppendDecimal(text, minor);
  text += u" build ";
  AppendDecimal(text, build);
  return text;
}

std::u16string FormatCreatedTime(const UtcTime& time) {
  // "%04u-%02u-%02uT%02u:%02u:%02uZ": each number, then the sign that follows it.
  const std::uint16_t numbers[] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
  // Six separators for the six numbers. The year gets four digits and the rest two, so a month of
  // 3 is written "03".
  constexpr std::u16string_view kFollowing = u"--T::Z";
  std::u16string text;
  for (std::size_t i = 0; i < kFollowing.size(); ++i) {
    AppendDecimal(text, numbers[i], i == 0 ? 4 : 2);
    text += kFollowing[i];
  }
  return text;
}

std::u16string BuildExportRecord(const HwidExportFields& fields) {
  std::u16string record = u"Format=MVX-HWID-1";
  record.append(kLineEnd);
  // A record without a product gets kFallbackProduct.
  AppendLine(record, u"Product=", fields.product ? std::u16string_view(*fields.product) : kFallbackProduct);
  AppendLine(record, u"Name=", fields.name);
  AppendLine(record, u"Email=", fields.email);
  AppendLine(record, u"Phone=", fields.phone);
  AppendLine(record, u"HWID=", fields.hwid);
  AppendLine(record, u"Windows=", FormatWindowsVersion(fields.windowsMajor, fields.windowsMinor, fields.windowsBuild));
  AppendLine(record, u"Created=", FormatCreatedTime(fields.createdUtc));
  return record;
}
