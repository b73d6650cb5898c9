// The signed licence file (.mvlicence): its fields, the strict reader, and the writer of the text that
// is signed and of the whole file. Portable; no cryptography here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_record.h"

// Larger input is refused before it is split: a real licence is well under a kilobyte.
inline constexpr std::size_t kMaxLicenceFileSize = std::size_t{64} * 1024;

inline constexpr std::string_view kLicenceFormat = "MVX-LICENCE-1";

// ECDSA P-256 r and s, 32 big-endian bytes each.
using LicenceSignature = std::array<std::uint8_t, 64>;

enum class MatchRule { kExact, kTolerant };

// The longest feature list, joined by commas, that the C library's field holds whole; issue refuses a
// longer one.
inline constexpr std::size_t kMaxFeatureListLength = 511;

// Every value as its line spells it, except where a type says more. Texts are UTF-8.
struct LicenceFields {
  std::string product;   // one of kProductRows
  std::string customer;  // not empty; no control characters, no format characters but U+200C and U+200D
  std::string email;     // likewise, but empty for a customer known by name alone
  std::string hwid;      // 64 lowercase hex
  MatchRule match = MatchRule::kExact;
  std::string guid;        // component digests: 64 lowercase hex, or empty where the file has "-"
  std::string systemUuid;  // (the component's state was not "read" when the licence was issued)
  std::string cpu;
  UtcTime issued;
  std::optional<UtcTime> expires;     // the last valid UTC day (its time is not used); empty for "never"
  std::vector<std::string> features;  // each of ASCII letters, digits, '-', '_' or '.'; see kMaxFeatureListLength
  std::string keyId;                  // 16 lowercase hex
};

struct ParsedLicence {
  LicenceFields fields;
  std::string signedText;  // the lines before Signature=, without their line ends, joined with LF
  LicenceSignature signature{};
  std::string error;     // why the bytes are no licence; empty when they parsed
  std::size_t line = 0;  // the line of the error, from 1; 0 for the file as a whole
};

// Strict: the keys in order, each once, every value well formed, nothing but blank lines after
// Signature=. Line ends may be LF or CR LF; a UTF-8 byte-order mark, a final line end, blank lines at the
// end and one NUL after them are optional: the signed text contains none of them.
ParsedLicence ParseLicence(std::string_view bytes);

// The text to sign: the lines before Signature=, joined with LF. Empty when a value would not read
// back as it is (a line break in a name, a product that is no row, a malformed date).
std::optional<std::string> SignedText(const LicenceFields& fields);

// The file: every line ended by CR LF, like the .mvhwid file. Empty when SignedText is.
std::optional<std::string> FormatLicence(const LicenceFields& fields, const LicenceSignature& signature);

// "2026-12-07" as an Expires line holds it, a day that exists; "2026-12-07T12:08:40Z" as an Issued line.
bool ReadLicenceDate(std::string_view text, UtcTime& date);
bool ReadLicenceTime(std::string_view text, UtcTime& time);

// "2026-12-07T12:08:40Z" and "2026-12-07".
std::string FormatLicenceTime(const UtcTime& time);
std::string FormatLicenceDate(const UtcTime& date);
