/*
 * Reads an .mvhwid export: eight Key=value lines in a fixed order, from Format to Created. Read
 * caps the size, drops a UTF-8 byte-order mark or converts UTF-16 that has one, refuses bad UTF-8
 * or a NUL at its line and column, splits off at most ten lines, and warns of each line-end
 * oddity. It then checks every key and value in turn: CheckKey and CheckValue leave their error in
 * pending, which Read hands to Fail, so the first failure ends the reading as invalid with its
 * fields cleared. Without warnings the verdict is valid; with any, it is readable.
 */
#include "export_file_reader.h"

#include <algorithm>
#include <array>

#include "digits.h"
#include "products.h"
#include "utf8.h"

namespace {

// The order is the file's: key i belongs on line i + 1, and KeyIndex gives kKeys.size() for any
// other key.
constexpr std::array<std::string_view, 8> kKeys = {"Format", "Product", "Name",    "Email",
                                                   "Phone",  "HWID",    "Windows", "Created"};
constexpr std::size_t kHwidLength = 64;

enum class LineEnd { kCrLf, kLf, kCr, kNone };

struct Line {
  std::string_view text;
  LineEnd end = LineEnd::kNone;
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The 1-based character column of a byte offset within one line of valid UTF-8.
std::size_t ColumnAt(std::string_view line, std::size_t offset) {
  // Clamping lets an offset at or past the line's end give the column after its last character.
  // Example: in "Né=x" the '=' is at byte 3; N and the lead byte of é count, so its column is 3.
  offset = std::min(offset, line.size());
  const auto begin = line.begin();
  return 1 + static_cast<std::size_t>(std::count_if(begin, begin + static_cast<std::ptrdiff_t>(offset), [](char c) {
           return !IsContinuation(static_cast<unsigned char>(c));
         }));
}

// Line and column of a byte offset in text whose bytes before the offset are valid UTF-8.
ReadError PlaceOf(std::string_view text, std::size_t offset, std::string reason) {
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  }
  return {line, ColumnAt(text.substr(lineStart), offset - lineStart), std::move(reason)};
}

// The offset of the first byte that breaks strict UTF-8 or is a NUL, or npos.
std::size_t FindEncodingFault(std::string_view text, bool& isNul) {
  char32_t code = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = DecodeUtf8(text, i, code);
    // DecodeUtf8 gives a length of 0 at a byte that breaks strict UTF-8; a decoded code point 0 is
    // a NUL, which isNul tells apart.
    if (length == 0) return i;
    if (code == 0) {
      isNul = true;
      return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

// UTF-16 after its byte-order mark to UTF-8; false with an error at an odd length or the first
// unpaired surrogate.
bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& out, ReadError& error) {
  // An odd length has no place to point at, so the error's line and column are 0.
  if (bytes.size() % 2 != 0) {
    error = {0, 0, "a UTF-16 file with an odd number of bytes: it was cut short"};
    return false;
  }
  if (Utf16BytesToUtf8(bytes, bigEndian, out)) return true;
  // The place is the end of what the conversion had written into out before it stopped.
  error = PlaceOf(out, out.size(), "an unpaired UTF-16 surrogate");
  return false;
}

// Up to `limit` lines; a line end is CR LF, a lone LF or a lone CR.
std::vector<Line> SplitLines(std::string_view text, std::size_t limit) {
  std::vector<Line> lines;
  std::size_t start = 0;
  // A line end at the very end of the text yields no empty last line, while two in a row there
  // yield one empty line. Example: "a\r\nb\n" gives "a" ending CR LF and "b" ending LF.
  while (start < text.size() && lines.size() < limit) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(start), LineEnd::kNone});
      break;
    }
    LineEnd kind = LineEnd::kLf;
    std::size_t next = end + 1;
    if (text[end] == '\r') {
      kind = LineEnd::kCr;
      if (next < text.size() && text[next] == '\n') {
        kind = LineEnd::kCrLf;
        ++next;
      }
    }
    lines.push_back({text.substr(start, end - start), kind});
    start = next;
  }
  return lines;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A decimal number as the tool writes it (no sign, no leading zero, within 32 bits) at `at`;
// advances past it, or returns false with `at` where the number should start.
bool ParseNumber(std::string_view text, std::size_t& at, std::uint32_t& value) {
  const std::size_t start = at;
  std::uint64_t number = 0;
  while (at < text.size() && IsDigit(text[at])) {
    number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
    // A 0 followed by another digit is refused, but a lone 0 is not; testing for overflow at each
    // digit keeps the 64-bit sum small. Example: "4294967296" fails at its last digit, and at goes
    // back to its start.
    if ((at > start && text[start] == '0') || number > 0xFFFFFFFFu) {
      at = start;
      return false;
    }
    ++at;
  }
  value = static_cast<std::uint32_t>(number);
  return at > start;
}

bool ParseLiteral(std::string_view text, std::size_t& at, std::string_view literal) {
  for (const char c : literal) {
    // at is left on the first byte that differs, which becomes the misfit offset ParseWindows
    // reports.
    if (at >= text.size() || text[at] != c) return false;
    ++at;
  }
  return true;
}

// "Windows <major>.<minor> build <build>"; npos when it fits, else the offset of the first misfit.
std::size_t ParseWindows(std::string_view value, ExportFileFields& fields) {
  std::size_t at = 0;
  // The parts are read in turn, and the first that fails stops the rest; the numbers are stored as
  // they parse. Example: "Windows 10,0 build 1" fails at offset 10, and text after the build
  // number is a misfit at its start.
  if (!ParseLiteral(value, at, "Windows ") || !ParseNumber(value, at, fields.windowsMajor) ||
      !ParseLiteral(value, at, ".") || !ParseNumber(value, at, fields.windowsMinor) ||
      !ParseLiteral(value, at, " build ") || !ParseNumber(value, at, fields.windowsBuild)) {
    return at;
  }
  return at == value.size() ? std::string_view::npos : at;
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// "YYYY-MM-DDThh:mm:ssZ"; npos when it fits, else the offset of the first misfit.
// `outOfRange` tells a well-formed but impossible time from a malformed one.
std::size_t ParseCreated(std::string_view value, UtcTime& time, bool& outOfRange) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    // A value cut short is a misfit at its own length; one that runs on is a misfit at offset 20.
    if (i >= value.size()) return i;
    if (kShape[i] == 'd' ? !IsDigit(value[i]) : value[i] != kShape[i]) return i;
  }
  if (value.size() != kShape.size()) return kShape.size();
  auto number = [&](std::size_t at, std::size_t digits) {
    std::uint16_t n = 0;
    for (std::size_t i = at; i < at + digits; ++i) n = static_cast<std::uint16_t>(n * 10 + (value[i] - '0'));
    return n;
  };
  time = {number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
  constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // From here every return is a range error, and its offset points at the field: 0 year, 5 month,
  // 8 day, 11 hour, 14 minute, 17 second. Example: day 29 of month 2, in a year not divisible by
  // 4, allows only 28 days and returns 8.
  outOfRange = true;
  // The oldest time Windows gives a program is 1601-01-01.
  if (time.year < 1601) return 0;
  if (time.month < 1 || time.month > 12) return 5;
  const unsigned days = kDays[time.month - 1U] + (time.month == 2 && IsLeapYear(time.year) ? 1 : 0);
  if (time.day < 1 || time.day > days) return 8;
  if (time.hour > 23) return 11;
  if (time.minute > 59) return 14;
  if (time.second > 59) return 17;
  outOfRange = false;
  return std::string_view::npos;
}

bool IsKnownProduct(std::string_view product) {
  // The product is compared in UTF-16, against the fallback product and every row of the product
  // table.
  const std::u16string text = Utf8ToUtf16(product);
  return text == kFallbackProduct || std::find(kProductRows.begin(), kProductRows.end(), text) != kProductRows.end();
}

std::size_t KeyIndex(std::string_view key) {
  // A case-sensitive lookup.
  return static_cast<std::size_t>(std::find(kKeys.begin(), kKeys.end(), key) - kKeys.begin());
}

// Without an '=', the whole line is the key.
std::string_view KeyOf(std::string_view line) { return line.substr(0, line.find('=')); }

std::string Named(std::string_view key) { return std::string(key) + "="; }

// One reading per Reader: Read and Fail both move result out. Warnings gathered before a failure
// stay in the result that Fail returns.
class Reader {
 public:
  ExportFileReading Read(std::string_view bytes);

 private:
  ExportFileReading Fail(ReadError error) {
    result.verdict = Verdict::kInvalid;
    result.fields = {};
    result.error = std::move(error);
    return std::move(result);
  }
  // Checks line `index`'s key; false with pending set when it is not the expected one.
  bool CheckKey(const std::vector<Line>& lines, std::size_t index);
  // Checks and stores one value; false with pending set when it does not pass.
  bool CheckValue(std::size_t index, std::string_view line);

  ExportFileReading result;
  ReadError pending;
};

bool Reader::CheckKey(const std::vector<Line>& lines, std::size_t index) {
  const std::string_view expected = kKeys[index];
  const std::string_view line = lines[index].text;
  const bool hasEquals = line.find('=') != std::string_view::npos;
  const std::string_view key = KeyOf(line);
  // The text before the first '=' must be exactly the expected key.
  if (hasEquals && key == expected) return true;

  const bool expectedLater = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(index) + 1, lines.end(),
                                         [&](const Line& l) { return KeyOf(l.text) == expected; });
  const std::size_t found = hasEquals ? KeyIndex(key) : kKeys.size();
  std::string reason;
  if (found < index) {
    reason = "a second " + Named(key) + " line where " + Named(expected) + " belongs";
  } else if (expectedLater) {
    reason = "the keys are out of order: " + Named(expected) + " comes later";
  } else if (found < kKeys.size()) {
    reason = "the " + Named(expected) + " line is missing";
  } else {
    reason = "expected the " + Named(expected) + " line";
  }
  pending = {index + 1, 1, std::move(reason)};
  return false;
}

bool Reader::CheckValue(std::size_t index, std::string_view line) {
  // CheckKey has passed, so the line starts with the key and '=', and the value begins right after
  // them.
  const std::size_t valueAt = kKeys[index].size() + 1;
  const std::string_view value = line.substr(valueAt);
  const std::size_t lineNumber = index + 1;
  auto fault = [&](std::size_t offset, std::string reason) {
    pending = {lineNumber, ColumnAt(line, valueAt + offset), std::move(reason)};
    return false;
  };
  ExportFileFields& fields = result.fields;
  switch (index) {
    case 0:
      if (value != "MVX-HWID-1") return fault(0, "not an MVX-HWID-1 file");
      return true;
    case 1:
      if (!IsKnownProduct(value)) return fault(0, "not one of the tool's products");
      fields.product = value;
      return true;
    case 2:
      fields.name = value;
      return true;
    case 3:
      fields.email = value;
      return true;
    case 4:
      fields.phone = value;
      return true;
    case 5: {
      // An empty HWID passes with a warning, which leaves the verdict readable and fields.hwid
      // empty.
      if (value.empty()) {
        result.warnings.emplace_back(
            "no HWID: the customer's hashing provider failed, so no licence can be issued for this file");
        return true;
      }
      const auto badDigit = std::find_if_not(value.begin(), value.end(), IsHexDigit);
      const auto digits = static_cast<std::size_t>(badDigit - value.begin());
      // A non-hex character within the first 64 is reported where it is; beyond 64, the length is
      // the fault. Examples: "abc!" faults at 3, 63 hex digits at 63 as cut short, 70 hex digits
      // at 64 as too long.
      if (digits < value.size() && digits < kHwidLength) return fault(digits, "the HWID holds a non-hex character");
      if (value.size() < kHwidLength) {
        return fault(value.size(), "the HWID has " + std::to_string(value.size()) + " characters, not 64: cut short");
      }
      if (value.size() > kHwidLength) return fault(kHwidLength, "the HWID is longer than 64 characters");
      fields.hwid = value;
      // Upper-case hex digits are stored in lower case, with a warning.
      if (std::any_of(value.begin(), value.end(), [](char c) { return c >= 'A' && c <= 'F'; })) {
        std::transform(fields.hwid.begin(), fields.hwid.end(), fields.hwid.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
        result.warnings.emplace_back("the HWID is in upper case (read as lower case)");
      }
      return true;
    }
    case 6: {
      const std::size_t misfit = ParseWindows(value, fields);
      if (misfit != std::string_view::npos) return fault(misfit, "not \"Windows <major>.<minor> build <build>\"");
      fields.windows = value;
      return true;
    }
    default: {
      bool outOfRange = false;
      const std::size_t misfit = ParseCreated(value, fields.createdUtc, outOfRange);
      if (misfit != std::string_view::npos) {
        return fault(misfit,
                     outOfRange ? "not a possible UTC date and time" : "not a UTC time as YYYY-MM-DDThh:mm:ssZ");
      }
      fields.created = value;
      return true;
    }
  }
}

ExportFileReading Reader::Read(std::string_view bytes) {
  if (bytes.size() > kMaxExportFileSize) return TooLargeExportFile(bytes.size());
  if (bytes.empty()) return Fail({0, 0, "the file is empty"});

  // decoded must outlive text, which views it once UTF-16 has been converted.
  std::string decoded;
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
    result.warnings.emplace_back("a UTF-8 byte-order mark at the start (removed)");
  } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    result.warnings.emplace_back("saved as UTF-16 (converted to UTF-8)");
    ReadError error;
    // FF FE marks little-endian and FE FF big-endian; the mark itself is not decoded.
    if (!DecodeUtf16(text.substr(2), text[0] == '\xFE', decoded, error)) return Fail(std::move(error));
    text = decoded;
  }

  bool isNul = false;
  const std::size_t fault = FindEncodingFault(text, isNul);
  if (fault != std::string_view::npos) {
    return Fail(PlaceOf(text, fault,
                        isNul ? "a NUL byte: a binary file, or UTF-16 without a byte-order mark" : "not valid UTF-8"));
  }

  // Ten lines at most: enough to see the eight, a trailing empty one, and anything beyond.
  std::vector<Line> lines = SplitLines(text, kKeys.size() + 2);
  // Only one empty line after all eight is forgiven; dropping it before the loop keeps it from
  // being taken for extra text.
  if (lines.size() == kKeys.size() + 1 && lines.back().text.empty()) {
    lines.pop_back();
    result.warnings.emplace_back("an empty line after the last line (ignored)");
  }
  // Each kind of line end is warned of once, however many lines use it, and a mix gives both
  // warnings.
  const bool anyLf = std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.end == LineEnd::kLf; });
  const bool anyCr = std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.end == LineEnd::kCr; });
  if (anyLf) result.warnings.emplace_back("lines end in LF, not CR LF (converted by a mail client?)");
  if (anyCr) result.warnings.emplace_back("lines end in CR, not CR LF");
  if (!lines.empty() && lines.back().end == LineEnd::kNone) {
    result.warnings.emplace_back("no line end after the last line");
  }

  // Lines are checked in order, and the first failing key or value ends the reading.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (i >= lines.size()) {
      return Fail({i + 1, 1, "the file ends before the " + Named(kKeys[i]) + " line: it was cut short"});
    }
    if (!CheckKey(lines, i) || !CheckValue(i, lines[i].text)) return Fail(std::move(pending));
  }
  if (lines.size() > kKeys.size()) {
    const std::string_view line = lines[kKeys.size()].text;
    const bool isKey = line.find('=') != std::string_view::npos && KeyIndex(KeyOf(line)) < kKeys.size();
    return Fail({kKeys.size() + 1, 1,
                 isKey ? "a second " + Named(KeyOf(line)) + " line after the Created= line"
                       : std::string("more text after the Created= line")});
  }
  result.verdict = result.warnings.empty() ? Verdict::kValid : Verdict::kReadable;
  return std::move(result);
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kValid:
      return "valid";
    case Verdict::kReadable:
      return "readable";
    // Any other value, kInvalid included, is named invalid.
    default:
      return "invalid";
  }
}

ExportFileReading ReadExportFile(std::string_view bytes) { return Reader().Read(bytes); }

bool StartsLikeExportFile(std::string_view text) {
  // Only the first line is looked at, and any of the eight keys before its first '=' counts, not
  // Format alone.
  const std::size_t equals = text.substr(0, text.find_first_of("\r\n")).find('=');
  return equals != std::string_view::npos && KeyIndex(text.substr(0, equals)) < kKeys.size();
}

ExportFileReading TooLargeExportFile(std::uint64_t size) {
  ExportFileReading reading;
  std::string reason = "too large for an .mvhwid file (";
  // The size is shown in whole KiB, rounded down and capped at 32 bits.
  AppendUnsigned(reason, static_cast<std::uint32_t>(std::min<std::uint64_t>(size / 1024, 0xFFFFFFFFu)));
  reason += " KiB; at most 512 KiB are read)";
  reading.error = {0, 0, std::move(reason)};
  return reading;
}

HwidExportFields ToExportFields(const ExportFileFields& fields) {
  // Only the parsed Windows numbers and creation time carry over; the Windows and Created texts
  // are not copied.
  HwidExportFields out;
  out.product = Utf8ToUtf16(fields.product);
  out.name = Utf8ToUtf16(fields.name);
  out.email = Utf8ToUtf16(fields.email);
  out.phone = Utf8ToUtf16(fields.phone);
  out.hwid = Utf8ToUtf16(fields.hwid);
  out.windowsMajor = fields.windowsMajor;
  out.windowsMinor = fields.windowsMinor;
  out.windowsBuild = fields.windowsBuild;
  out.createdUtc = fields.createdUtc;
  return out;
}

bool ReadWindowsValue(std::string_view value, ExportFileFields& fields) {
  // True only when the whole value fits; numbers parsed before a misfit stay in fields.
  return ParseWindows(value, fields) == std::string_view::npos;
}
