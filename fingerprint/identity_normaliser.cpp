/*
 * Trims blanks from raw source texts and maps empty or placeholder values to "NA". A placeholder
 * is one of a fixed list in any ASCII case, or a text of only zeros or only F once separators are
 * dropped. IsUsableUuidText adds a 32-byte minimum on top of both tests.
 */
#include "identity_normaliser.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kMinUuidTextLength = 32;

constexpr std::array<std::string_view, 16> kPlaceholders = {
    "NA",
    "N/A",
    "NONE",
    "UNKNOWN",
    "UNSPECIFIED",
    "NOT SPECIFIED",
    "DEFAULT",
    "DEFAULT STRING",
    "SYSTEM SERIAL NUMBER",
    "SYSTEM PRODUCT NAME",
    "TO BE FILLED BY O.E.M.",
    "TO BE FILLED BY OEM",
    "O.E.M.",
    "OEM",
    "INVALID",
    "NOT APPLICABLE",
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsSeparator(char c) { return c == '-' || c == '{' || c == '}' || c == ' '; }

// toupper in the C locale, without depending on the process's locale.
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string NormalizeIdentityValue(std::string_view raw) {
  while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
  while (!raw.empty() && IsBlank(raw.front())) raw.remove_prefix(1);
  if (raw.empty() || IsPlaceholderValue(raw)) return "NA";
  return std::string(raw);
}

bool IsPlaceholderValue(std::string_view value) {
  std::string upper(value);
  // Upper-casing is ASCII only: "n/a" becomes "N/A" and matches the list, and bytes outside a to z
  // are left alone.
  std::transform(upper.begin(), upper.end(), upper.begin(), ToUpperAscii);
  if (std::find(kPlaceholders.begin(), kPlaceholders.end(), upper) != kPlaceholders.end()) return true;

  std::string compact;
  std::copy_if(upper.begin(), upper.end(), std::back_inserter(compact), [](char c) { return !IsSeparator(c); });
  // A text of separators alone, such as "{--}", compacts to empty, where all_of would be true; it
  // counts as no placeholder.
  if (compact.empty()) return false;
  const auto all = [&compact](char digit) {
    return std::all_of(compact.begin(), compact.end(), [digit](char c) { return c == digit; });
  };
  return all('0') || all('F');
}

bool IsUsableUuidText(std::string_view value) {
  const std::string normalized = NormalizeIdentityValue(value);
  // A 36-character formatted UUID passes the length test, and a 31-byte value fails it whatever it
  // contains.
  return normalized != "NA" && normalized.size() >= kMinUuidTextLength && !IsPlaceholderValue(normalized);
}
