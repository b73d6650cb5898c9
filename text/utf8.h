// UTF-8 as every part of the program reads and writes it. Decoding is strict: no overlong forms, no
// surrogates, nothing above U+10FFFF, so that one text has one spelling.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& out, char32_t code);

// The length (1 to 4) of the well-formed sequence that starts at `at`, with its code point in `code`;
// 0 when the byte at `at` starts none.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code);

bool IsValidUtf8(std::string_view text);

// UTF-16 bytes without their byte-order mark to UTF-8. False at an unpaired surrogate or a last odd
// byte, with `out` holding what came before it.
bool Utf16BytesToUtf8(std::string_view bytes, bool bigEndian, std::string& out);

// UTF-8 to UTF-16; a byte that starts no well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
