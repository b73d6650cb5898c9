/*
 * Reads and writes the .mvlicence text. ParseLicence splits the bytes into lines, requires the
 * fourteen keys of kKeys in their fixed order, and passes each value to ReadValue, which both
 * checks it and stores it in LicenceFields. The accepted lines, key and value, are joined with LF
 * into the signed text. SignedText goes the other way: LineValues spells each field as its line
 * would, and every value is run back through ReadValue so that only text that parses back is
 * signed. FormatLicence ends each line with CR LF and appends the base64 signature.
 */
#include "licence_file.h"

#include <algorithm>

#include "base64.h"
#include "digits.h"
#include "format_characters.h"
#include "licence_request.h"

namespace {

// One index per line, in file order; kKeys, ReadValue and LineValues all follow it. kSignatureLine
// is both the last line's index and the count of 13 signed lines.
enum LineIndex : std::size_t {
  kFormatLine,
  kProductLine,
  kCustomerLine,
  kEmailLine,
  kHwidLine,
  kMatchLine,
  kGuidLine,
  kSystemUuidLine,
  kCpuLine,
  kIssuedLine,
  kExpiresLine,
  kFeaturesLine,
  kKeyLine,
  kSignatureLine,
  kLineCount,
};

constexpr std::array<std::string_view, kLineCount> kKeys = {"Format",  "Product",  "Customer", "Email",    "HWID",
                                                            "Match",   "GUID",     "SYSUUID",  "CPU",      "Issued",
                                                            "Expires", "Features", "Key",      "Signature"};

// A digest line holding "-" stands for an empty digest.
constexpr std::string_view kNoDigest = "-";
constexpr std::string_view kNever = "never";
constexpr std::size_t kDigestLength = 64;
constexpr std::size_t kKeyIdLength = 16;

// Exact length and lowercase only: an uppercase digit or one digit too many is refused.
bool IsLowerHex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A name or address stays on its line and shows as what it is.
// Licences already signed with a line separator in a name still hold: the desk refuses them in new ones.
bool IsNameText(std::string_view text) { return !text.empty() && IsPlainText(text, false); }

bool IsFeatureWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Exactly `width` ASCII digits.
bool ReadNumber(std::string_view text, std::size_t width, std::uint16_t& value) {
  // The width bounds the number: four digits reach at most 9999, within uint16_t. value is written
  // only on success.
  if (text.size() != width) return false;
  unsigned number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  value = static_cast<std::uint16_t>(number);
  return true;
}

std::uint16_t DaysInMonth(std::uint16_t year, std::uint16_t month) {
  constexpr std::array<std::uint16_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be 1 to 12; ReadLicenceDate checks that before calling.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ReadFeatures(std::string_view text, std::vector<std::string>& features) {
  features.clear();
  // An empty value means no features. Otherwise every comma-separated word must be valid, so
  // "a,,b" or a trailing comma is refused.
  if (text.empty()) return true;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view word = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (!IsFeatureWord(word)) return false;
    features.emplace_back(word);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

bool ReadDigest(std::string_view text, std::string& digest) {
  if (text == kNoDigest) {
    digest.clear();
    return true;
  }
  // Stored even when malformed; ParseLicence then returns a fresh result that drops these fields.
  digest = text;
  return IsLowerHex(text, kDigestLength);
}

// Reads the value of line `index` into `fields`; the reason when it is not well formed.
std::string_view ReadValue(std::size_t index, std::string_view value, LicenceFields& fields) {
  // An empty reason means well formed. Fields may be partly written before a value is refused.
  switch (index) {
    case kFormatLine:
      return value == kLicenceFormat ? "" : "the format is not MVX-LICENCE-1";
    case kProductLine:
      fields.product = value;
      return IsProductRowText(value) ? "" : "the product is not one of the product list";
    case kCustomerLine:
      fields.customer = value;
      return IsNameText(value) ? "" : "the customer is empty, not UTF-8 or holds a control or format character";
    case kEmailLine:
      // A customer known by name alone has no address.
      fields.email = value;
      return IsPlainText(value, false) ? "" : "the e-mail address is not UTF-8 or holds a control or format character";
    case kHwidLine:
      fields.hwid = value;
      return IsLowerHex(value, kDigestLength) ? "" : "the HWID is not 64 lowercase hex digits";
    case kMatchLine:
      // Only these two words, with exactly this case.
      if (value == "exact") {
        fields.match = MatchRule::kExact;
      } else if (value == "tolerant") {
        fields.match = MatchRule::kTolerant;
      } else {
        return "the match rule is neither exact nor tolerant";
      }
      return "";
    case kGuidLine:
      return ReadDigest(value, fields.guid) ? "" : "the GUID digest is neither 64 lowercase hex digits nor -";
    case kSystemUuidLine:
      return ReadDigest(value, fields.systemUuid) ? "" : "the SYSUUID digest is neither 64 lowercase hex digits nor -";
    case kCpuLine:
      return ReadDigest(value, fields.cpu) ? "" : "the CPU digest is neither 64 lowercase hex digits nor -";
    case kIssuedLine:
      return ReadLicenceTime(value, fields.issued) ? "" : "the issue time is not YYYY-MM-DDTHH:MM:SSZ";
    case kExpiresLine:
      // "never" leaves expires empty; any other value must be a date that exists.
      if (value == kNever) {
        fields.expires.reset();
        return "";
      }
      fields.expires.emplace();
      return ReadLicenceDate(value, *fields.expires) ? "" : "the expiry is neither YYYY-MM-DD nor never";
    case kFeaturesLine:
      return ReadFeatures(value, fields.features) ? "" : "the features are not comma-separated words";
    case kKeyLine:
      fields.keyId = value;
      return IsLowerHex(value, kKeyIdLength) ? "" : "the key id is not 16 lowercase hex digits";
    // The signature line: ParseLicence decodes it itself, and SignedText stops before it.
    default:
      return "";
  }
}

// The inverse of ReadDigest: an empty digest is written as "-".
std::string DigestValue(const std::string& digest) { return digest.empty() ? std::string(kNoDigest) : digest; }

std::array<std::string, kSignatureLine> LineValues(const LicenceFields& f) {
  std::string features;
  for (const std::string& word : f.features) {
    if (!features.empty()) features += ',';
    features += word;
  }
  // The order of these values must stay that of kKeys, since SignedText pairs them by index.
  return {std::string(kLicenceFormat),
          f.product,
          f.customer,
          f.email,
          f.hwid,
          f.match == MatchRule::kExact ? "exact" : "tolerant",
          DigestValue(f.guid),
          DigestValue(f.systemUuid),
          DigestValue(f.cpu),
          FormatLicenceTime(f.issued),
          f.expires ? FormatLicenceDate(*f.expires) : std::string(kNever),
          features,
          f.keyId};
}

ParsedLicence Malformed(std::size_t line, std::string reason) {
  ParsedLicence parsed;
  parsed.line = line;
  parsed.error = std::move(reason);
  return parsed;
}

}  // namespace

bool ReadLicenceDate(std::string_view text, UtcTime& date) {
  // "2026-12-07": dashes at offsets 4 and 7, digits between them.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!ReadNumber(text.substr(0, 4), 4, date.year) || !ReadNumber(text.substr(5, 2), 2, date.month) ||
      !ReadNumber(text.substr(8, 2), 2, date.day)) {
    return false;
  }
  // The day must exist: 2024-02-29 passes, while 2025-02-29 and 2025-04-31 do not.
  return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

// No leap second: no UTC clock of ours shows one.
bool ReadLicenceTime(std::string_view text, UtcTime& time) {
  // "2026-12-07T12:08:40Z": T at offset 10, colons at 13 and 16, Z at 19.
  if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z') return false;
  // The date part fills year, month and day of the same UtcTime.
  return ReadLicenceDate(text.substr(0, 10), time) && ReadNumber(text.substr(11, 2), 2, time.hour) &&
         ReadNumber(text.substr(14, 2), 2, time.minute) && ReadNumber(text.substr(17, 2), 2, time.second) &&
         time.hour < 24 && time.minute < 60 && time.second < 60;
}

std::string FormatLicenceDate(const UtcTime& date) {
  std::string text;
  AppendUnsigned(text, date.year, 4);
  text += '-';
  AppendUnsigned(text, date.month, 2);
  text += '-';
  AppendUnsigned(text, date.day, 2);
  return text;
}

std::string FormatLicenceTime(const UtcTime& time) {
  std::string text = FormatLicenceDate(time);
  text += 'T';
  AppendUnsigned(text, time.hour, 2);
  text += ':';
  AppendUnsigned(text, time.minute, 2);
  text += ':';
  AppendUnsigned(text, time.second, 2);
  text += 'Z';
  return text;
}

ParsedLicence ParseLicence(std::string_view bytes) {
  // Checked before the file is split, so a huge input builds no line vector.
  if (bytes.size() > kMaxLicenceFileSize) return Malformed(0, "the file is larger than 64 KiB");
  // A C caller that passes strlen + 1 hands over the string's NUL too.
  if (bytes.ends_with('\0')) bytes.remove_suffix(1);
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());

  std::vector<std::string_view> lines;
  // Splits on LF. A CR is allowed only right before an LF, so a lone CR anywhere else is
  // malformed. A final LF adds no empty line: "A\r\nB\r\n" gives A and B.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t lf = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, lf == std::string_view::npos ? lf : lf - at);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) {
      return Malformed(lines.size() + 1, "a line ends in a carriage return without a line feed");
    }
    lines.push_back(line);
    at = lf == std::string_view::npos ? bytes.size() : lf + 1;
  }

  ParsedLicence parsed;
  for (std::size_t i = 0; i < kLineCount; ++i) {
    const std::size_t number = i + 1;
    // Fewer lines than keys: names the first key that is missing.
    if (i == lines.size()) return Malformed(number, "the " + std::string(kKeys[i]) + " line is missing");
    const std::string_view line = lines[i];
    const std::size_t equals = line.find('=');
    const std::string_view key = line.substr(0, equals);
    if (equals == std::string_view::npos || key != kKeys[i]) {
      const bool known = std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
      return Malformed(number, "expected " + std::string(kKeys[i]) + "= here" +
                                   (known ? ", found " + std::string(key) + "= out of order or twice" : ""));
    }
    const std::string_view value = line.substr(equals + 1);
    // The signature is not part of the signed text; it must decode to exactly 64 bytes.
    if (i == kSignatureLine) {
      const auto signature = DecodeBase64(value);
      if (!signature || signature->size() != parsed.signature.size()) {
        return Malformed(number, "the signature is not base64 of 64 bytes");
      }
      std::copy(signature->begin(), signature->end(), parsed.signature.begin());
      continue;
    }
    const std::string_view reason = ReadValue(i, value, parsed.fields);
    if (!reason.empty()) return Malformed(number, std::string(reason));
    // The whole line, key and value, goes into the signed text, as SignedText writes it.
    if (i > 0) parsed.signedText += '\n';
    parsed.signedText += line;
  }
  // Mail clients and editors add blank lines at the end; the signature covers none of them.
  for (std::size_t i = kLineCount; i < lines.size(); ++i) {
    // Lines of only spaces or tabs after the signature are allowed; any other character is text
    // after it.
    if (lines[i].find_first_not_of(" \t") != std::string_view::npos) {
      return Malformed(i + 1, "there is text after the signature");
    }
  }
  return parsed;
}

std::optional<std::string> SignedText(const LicenceFields& fields) {
  // Checked word by word first: a word holding a comma would be joined into a list that reads back
  // as more words and still passes.
  if (!std::all_of(fields.features.begin(), fields.features.end(), IsFeatureWord)) return std::nullopt;
  const auto values = LineValues(fields);
  std::string text;
  // A scratch record: only ReadValue's verdict is used.
  LicenceFields check;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!ReadValue(i, values[i], check).empty()) return std::nullopt;
    if (i > 0) text += '\n';
    text += kKeys[i];
    text += '=';
    text += values[i];
  }
  return text;
}

std::optional<std::string> FormatLicence(const LicenceFields& fields, const LicenceSignature& signature) {
  std::optional<std::string> text = SignedText(fields);
  if (!text) return std::nullopt;
  std::string file;
  file.reserve(text->size() + 128);
  for (const char c : *text) {
    // Each LF becomes CR LF; the signed text itself keeps LF alone.
    if (c == '\n') file += '\r';
    file += c;
  }
  // The signature line follows the last signed line, and the file ends with CR LF.
  file += "\r\nSignature=";
  file += EncodeBase64(signature);
  file += "\r\n";
  return file;
}
