// Any bytes through the terminal escaping: what comes out is UTF-8 that holds no control, bidi or
// separator character, and text that needed no escape comes out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal_text.h"
#include "utf8.h"

namespace {

bool IsForbidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// True when every character is allowed; false at the first forbidden one or a byte that is not UTF-8.
bool AllAllowed(std::string_view text) {
  char32_t code = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = DecodeUtf8(text, i, code);
    if (length == 0 || IsForbidden(code)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = ShownText(text);
  if (!AllAllowed(shown)) std::abort();
  if (AllAllowed(text) && shown != text) std::abort();
  return 0;
}
