// Arbitrary field texts through the record: always the eight keys in order, each line ended by
// CR LF, and every value unchanged, as long as no value itself holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export_record.h"

namespace {

// Splits the input into five texts at 0xFFFF units; the first text may mark the product absent.
std::vector<std::u16string> Split(const std::u16string& units) {
  std::vector<std::u16string> parts(1);
  for (char16_t u : units) {
    if (u == 0xFFFF && parts.size() < 5) {
      parts.emplace_back();
    } else {
      parts.back() += u;
    }
  }
  parts.resize(5);
  return parts;
}

// ASCII text as UTF-16: the oracle writes the two number lines with printf, not the record's code.
std::u16string Printed(const char* format, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d = 0,
                       std::uint32_t e = 0, std::uint32_t f = 0) {
  char text[96] = {};
  std::snprintf(text, sizeof text, format, a, b, c, d, e, f);
  return std::u16string(text, text + std::strlen(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 14) return 0;
  HwidExportFields fields;
  auto word = [data](std::size_t at) { return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8); };
  fields.windowsMajor = word(0) << 16 | word(2);
  fields.windowsMinor = word(4);
  fields.windowsBuild = word(6) << 16 | word(8);
  fields.createdUtc = {static_cast<std::uint16_t>(word(10)), static_cast<std::uint16_t>(word(12)), 1, 2, 3, 4};
  std::u16string units((size - 14) / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[14 + 2 * i] | data[15 + 2 * i] << 8);
  }
  std::vector<std::u16string> texts = Split(units);
  if (!texts[0].empty() && texts[0][0] == u'\x1') {
    fields.product.reset();
  } else {
    fields.product = texts[0];
  }
  fields.name = texts[1];
  fields.email = texts[2];
  fields.phone = texts[3];
  fields.hwid = texts[4];

  const std::u16string record = BuildExportRecord(fields);
  for (const std::u16string& t : texts) {
    if (t.find(u"\r\n") != std::u16string::npos) return 0;  // the window's single-line fields cannot hold one
  }
  const std::u16string product = fields.product ? *fields.product : std::u16string(kFallbackProduct);
  const std::u16string expected =
      u"Format=MVX-HWID-1\r\nProduct=" + product + u"\r\nName=" + fields.name + u"\r\nEmail=" + fields.email +
      u"\r\nPhone=" + fields.phone + u"\r\nHWID=" + fields.hwid + u"\r\nWindows=" +
      Printed("Windows %u.%u build %u", fields.windowsMajor, fields.windowsMinor, fields.windowsBuild) +
      u"\r\nCreated=" +
      Printed("%04u-%02u-%02uT%02u:%02u:%02uZ", fields.createdUtc.year, fields.createdUtc.month, fields.createdUtc.day,
              fields.createdUtc.hour, fields.createdUtc.minute, fields.createdUtc.second) +
      u"\r\n";
  if (record != expected) std::abort();

  // Eight lines, keys in order: count the CR LF pairs and check each line's start.
  static const char16_t* const kKeys[] = {u"Format=MVX-HWID-1", u"Product=", u"Name=", u"Email=", u"Phone=", u"HWID=",
                                          u"Windows=",          u"Created="};
  std::size_t at = 0;
  for (const char16_t* key : kKeys) {
    if (record.compare(at, std::char_traits<char16_t>::length(key), key) != 0) std::abort();
    at = record.find(u"\r\n", at);
    if (at == std::u16string::npos) std::abort();
    at += 2;
  }
  if (at != record.size()) std::abort();
  return 0;
}
