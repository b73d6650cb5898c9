/*
 * Builds the .mvhwid export record as UTF-16: a fixed Format line, then one key=value line per
 * field, each ended by CR LF. BuildExportRecord sets the order and calls the two formatters for
 * the Windows and Created values. AppendLine only joins key, value and line end, so values go in
 * exactly as given.
 */
#include "export_record.h"

#include "digits.h"

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";

void AppendLine(std::u16string& record, std::u16string_view key, std::u16string_view value) {
  record.append(key);
  record.append(value);
  record.append(kLineEnd);
}

}  // namespace

std::u16string FormatWindowsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  std::u16string text = u"Windows ";
  AppendUnsigned(text, major);
  text += u'.';
  AppendUnsigned(text, minor);
  text += u" build ";
  AppendUnsigned(text, build);
  return text;
}

std::u16string FormatCreatedTime(const UtcTime& time) {
  // "%04u-%02u-%02uT%02u:%02u:%02uZ": each number, then the sign that follows it.
  const std::uint16_t numbers[] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
  // Each number is followed by its sign: the year takes 4 digits and the others take 2, so 2026,
  // 12, 7, 12, 8, 40 gives 2026-12-07T12:08:40Z.
  constexpr std::u16string_view kFollowing = u"--T::Z";
  std::u16string text;
  for (std::size_t i = 0; i < kFollowing.size(); ++i) {
    AppendUnsigned(text, numbers[i], i == 0 ? 4 : 2);
    text += kFollowing[i];
  }
  return text;
}

std::u16string BuildExportRecord(const HwidExportFields& fields) {
  std::u16string record = u"Format=MVX-HWID-1";
  record.append(kLineEnd);
  // An absent product writes kFallbackProduct, but a present empty one writes an empty Product
  // line.
  AppendLine(record, u"Product=", fields.product ? std::u16string_view(*fields.product) : kFallbackProduct);
  AppendLine(record, u"Name=", fields.name);
  AppendLine(record, u"Email=", fields.email);
  AppendLine(record, u"Phone=", fields.phone);
  AppendLine(record, u"HWID=", fields.hwid);
  AppendLine(record, u"Windows=", FormatWindowsVersion(fields.windowsMajor, fields.windowsMinor, fields.windowsBuild));
  AppendLine(record, u"Created=", FormatCreatedTime(fields.createdUtc));
  return record;
}
