// Outside Windows: the same bytes that WideCharToMultiByte(CP_UTF8, 0, record, -1, ...) gives.
#include "export_record.h"

namespace {

// Written in place of each surrogate unit that has no partner.
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks the length from the code point: one byte below 0x80, two below 0x800, three below 0x10000,
// otherwise four. For example, U+00E9 gives 0xC3 0xA9.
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

}  // namespace

std::optional<std::string> EncodeExportUtf8(const std::u16string& record) {
  // Windows is handed the record as a NUL-terminated string: it ends at its first NUL.
  const std::u16string_view units(record.c_str());
  std::string bytes;
  // One byte per unit is the least the output can take, since every unit gives at least one byte.
  bytes.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A high surrogate joins the next unit only when that unit is a low surrogate. For example,
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(bytes, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(bytes, kReplacement);
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  // Every input gives a value; this encoder never returns empty.
  return bytes;
}
