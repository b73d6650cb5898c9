/*
 * Writes a byte as two lowercase hex digits, high nibble first: 0x3A appends "3a".
 */
#pragma once

#include <cstdint>
#include <string>

inline constexpr char kHexDigits[] = "0123456789abcdef";

inline void AppendHexByte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}
