/*
 * Converts between code points, UTF-8 and UTF-16. DecodeUtf8 reads one strictly valid UTF-8
 * sequence and returns its length, or 0; IsValidUtf8 and Utf8ToUtf16 step through text with it.
 * AppendUtf8 writes one code point, and Utf16BytesToUtf8 uses it after joining surrogate pairs
 * read from raw bytes in either byte order.
 */
#include "utf8.h"

// Picks 1 to 4 bytes by the code's size: U+00FC is below 0x800, so it becomes 0xC3 and 0xBC.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  // The second byte's range closes the overlong, surrogate and beyond-U+10FFFF gaps.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (length > text.size() - at) return 0;
  // Keeps the lead's payload bits: for lead 0xC3 and length 2 the mask is 0x1F, giving 3, and a
  // next byte of 0xBC yields 3 << 6 | 0x3C, which is U+00FC.
  char32_t value = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    value = value << 6 | (next & 0x3Fu);
  }
  code = value;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  char32_t code = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = DecodeUtf8(text, i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Each byte that does not decode becomes one kReplacementCharacter, and the scan moves on by that
// one byte. Code points from 0x10000 are split into a surrogate pair: U+1F600 gives 0xD83D and
// 0xDE00.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  char32_t code = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = DecodeUtf8(text, i, code);
    if (length == 0) {
      code = kReplacementCharacter;
      i += 1;
    } else {
      i += length;
    }
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

// Reads 2-byte units in the given order. A high surrogate must be followed by a low one, which is
// joined into one code point (0xD83D and 0xDE00 give U+1F600) and skipped. A lone or reversed
// surrogate, or an odd byte count, gives false, and out already holds what was converted before
// that point.
bool Utf16BytesToUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
  auto unitAt = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
  };
  out.reserve(out.size() + bytes.size());
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      const char32_t next = i + 3 < bytes.size() ? unitAt(i + 2) : 0;
      if (unit > 0xDBFF || next < 0xDC00 || next > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
      i += 2;
    }
    AppendUtf8(out, unit);
  }
  return bytes.size() % 2 == 0;
}
