// The other direction from the reader's target: any values the window or mvhwid can export, through
// the record and its UTF-8 bytes, read back by the vendor's reader. Every file the tool writes must be
// read with the same fields, the lone surrogates that the encoding replaced aside.
//
// Input: product selector, HWID flag and 32 bytes, three version words, six time bytes, then three
// fields, each a repeat count (2 bytes), a pattern length (1 byte) and that many UTF-16 units.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "export_file_reader.h"
#include "export_record.h"
#include "products.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes(data), left(size) {}

  std::uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *bytes++;
  }
  // Each read in its own statement: the operands of one expression are read in no fixed order.
  std::uint16_t Word() {
    const unsigned low = Byte();
    return static_cast<std::uint16_t>(low | static_cast<unsigned>(Byte()) << 8);
  }
  std::uint32_t Long() {
    const std::uint32_t low = Word();
    return low | static_cast<std::uint32_t>(Word()) << 16;
  }

  // What a single-line edit control can hold: any units but NUL, CR and LF, at most its limit.
  std::u16string Field() {
    const std::size_t repeats = Word();
    std::u16string pattern(Byte(), u' ');
    for (char16_t& unit : pattern) {
      unit = static_cast<char16_t>(Word());
      if (unit == u'\0' || unit == u'\r' || unit == u'\n') unit = u' ';
    }
    std::u16string field;
    for (std::size_t i = 0; i < repeats && field.size() < kMaxFieldLength && !pattern.empty(); ++i) field += pattern;
    if (field.size() > kMaxFieldLength) field.resize(kMaxFieldLength);
    return field;
  }

 private:
  const std::uint8_t* bytes;
  std::size_t left;
};

std::string Utf8Of(const std::u16string& text) { return EncodeExportUtf8(text).value_or("\xFF"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  HwidExportFields fields;
  const std::size_t product = input.Byte() % (kProductRows.size() + 1);
  if (product < kProductRows.size()) fields.product = std::u16string(kProductRows[product]);
  const bool noHwid = (input.Byte() & 1) != 0;
  for (int i = 0; i < 32; ++i) {
    const std::uint8_t b = input.Byte();
    fields.hwid += static_cast<char16_t>("0123456789abcdef"[b >> 4]);
    fields.hwid += static_cast<char16_t>("0123456789abcdef"[b & 0xF]);
  }
  if (noHwid) fields.hwid.clear();
  fields.windowsMajor = input.Long();
  fields.windowsMinor = input.Long();
  fields.windowsBuild = input.Long();
  // A time a clock can give, up to the last year the Created line's four digits can hold.
  UtcTime& t = fields.createdUtc;
  t.year = static_cast<std::uint16_t>(1601 + input.Word() % (9999 - 1601 + 1));
  t.month = static_cast<std::uint16_t>(1 + input.Byte() % 12);
  t.day = static_cast<std::uint16_t>(1 + input.Byte() % 28);
  t.hour = static_cast<std::uint16_t>(input.Byte() % 24);
  t.minute = static_cast<std::uint16_t>(input.Byte() % 60);
  t.second = static_cast<std::uint16_t>(input.Byte() % 60);
  fields.name = input.Field();
  fields.email = input.Field();
  fields.phone = input.Field();

  const std::optional<std::string> bytes = EncodeExportUtf8(BuildExportRecord(fields));
  if (!bytes || bytes->size() > kMaxExportFileSize) std::abort();
  const ExportFileReading reading = ReadExportFile(*bytes);
  const ExportFileFields& read = reading.fields;
  if (reading.verdict == Verdict::kInvalid) std::abort();
  if (read.product != Utf8Of(fields.product.value_or(std::u16string(kFallbackProduct))) ||
      read.name != Utf8Of(fields.name) || read.email != Utf8Of(fields.email) || read.phone != Utf8Of(fields.phone) ||
      read.hwid != Utf8Of(fields.hwid) || read.windowsMajor != fields.windowsMajor ||
      read.windowsMinor != fields.windowsMinor || read.windowsBuild != fields.windowsBuild ||
      read.createdUtc.year != t.year || read.createdUtc.month != t.month || read.createdUtc.day != t.day ||
      read.createdUtc.hour != t.hour || read.createdUtc.minute != t.minute || read.createdUtc.second != t.second) {
    std::abort();
  }
  // Only an empty HWID is a repair the reader reports for a file the tool wrote.
  if ((reading.verdict == Verdict::kReadable) != noHwid) std::abort();
  return 0;
}
