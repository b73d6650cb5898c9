#include "format_characters.h"

#include <algorithm>
#include <array>
#include <utility>

#include "utf8.h"

namespace {

// Every range of category Cf, in order.
constexpr std::array<std::pair<char32_t, char32_t>, 21> kFormatRanges = {{
    {0x00AD, 0x00AD},    // soft hyphen
    {0x0600, 0x0605},    // Arabic number signs
    {0x061C, 0x061C},    // Arabic letter mark
    {0x06DD, 0x06DD},    // Arabic end of ayah
    {0x070F, 0x070F},    // Syriac abbreviation mark
    {0x0890, 0x0891},    // Arabic pound and piastre marks above
    {0x08E2, 0x08E2},    // Arabic disputed end of ayah
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x200B, 0x200F},    // zero-width space, non-joiner, joiner; left-to-right and right-to-left marks
    {0x202A, 0x202E},    // bidi embeddings and overrides
    {0x2060, 0x2064},    // word joiner, invisible operators
    {0x2066, 0x206F},    // bidi isolates, deprecated format characters
    {0xFEFF, 0xFEFF},    // zero-width no-break space (byte-order mark)
    {0xFFF9, 0xFFFB},    // interlinear annotation
    {0x110BD, 0x110BD},  // Kaithi number sign
    {0x110CD, 0x110CD},  // Kaithi number sign above
    {0x13430, 0x1343F},  // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol format controls
    {0xE0001, 0xE0001},  // language tag
    {0xE0020, 0xE007F},  // tag characters
}};

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;

}  // namespace

bool IsFormatCharacter(char32_t code) {
  return std::any_of(kFormatRanges.begin(), kFormatRanges.end(),
                     [code](const auto& range) { return code >= range.first && code <= range.second; });
}

char32_t FindRefusedFormatCharacter(std::string_view utf8, bool separatorsRefused) {
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    const std::size_t length = DecodeUtf8(utf8, at, code);
    if (length == 0) {
      ++at;
      continue;
    }
    if (IsFormatCharacter(code) && code != kZeroWidthNonJoiner && code != kZeroWidthJoiner) return code;
    if (separatorsRefused && (code == kLineSeparator || code == kParagraphSeparator)) return code;
    at += length;
  }
  return 0;
}

bool IsPlainText(std::string_view utf8, bool separatorsRefused) {
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    const std::size_t length = DecodeUtf8(utf8, at, code);
    if (length == 0 || code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
    at += length;
  }
  return FindRefusedFormatCharacter(utf8, separatorsRefused) == 0;
}
