#include "terminal_text.h"

#include <cstdint>

#include "utf8.h"

namespace {

// Bytes that are not plain printable ASCII: only these can need an escape.
bool NeedsLook(unsigned char byte) { return byte < 0x20 || byte >= 0x7F; }

bool IsHidden(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) ||      // C1 controls: U+009B is a terminal's CSI
         code == 0x061C ||                      // Arabic letter mark
         code == 0x200E || code == 0x200F ||    // left-to-right and right-to-left marks
         (code >= 0x2028 && code <= 0x202E) ||  // line and paragraph separators, bidi embeddings and overrides
         (code >= 0x2066 && code <= 0x2069);    // bidi isolates
}

void AppendEscape(std::string& out, char kind, std::uint32_t value, int digits) {
  out += '\\';
  out += kind;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += "0123456789abcdef"[(value >> shift) & 0xF];
}

}  // namespace

void AppendShownText(std::string& out, std::string_view text) {
  std::size_t clean = 0;  // start of the run copied as it is
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!NeedsLook(byte)) {
      ++i;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = byte < 0x80 ? 1 : DecodeUtf8(text, i, code);
    const bool escapeByte = byte < 0x80 || length == 0;
    if (!escapeByte && !IsHidden(code)) {
      i += length;
      continue;
    }
    out.append(text.substr(clean, i - clean));
    if (escapeByte) {
      AppendEscape(out, 'x', byte, 2);
      i += 1;
    } else {
      AppendEscape(out, 'u', code, 4);
      i += length;
    }
    clean = i;
  }
  out.append(text.substr(clean));
}

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  AppendShownText(shown, text);
  return shown;
}
