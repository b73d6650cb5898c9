/*
 * Converts bytes to base64 three at a time into four characters, and back, refusing every text
 * that is not the single canonical spelling of its bytes. Decoding reads one four-character group
 * at a time and treats '=' as padding only in the last group. On any refusal, the bytes decoded so
 * far are wiped before the empty result is returned.
 */
#include "base64.h"

#include <cstddef>

#include "secret.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits a character stands for; -1 for any other byte.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes give (5+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Packs up to three bytes into 24 bits, first byte highest; bytes past the end stay zero.
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (left > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (left > 2) group |= bytes[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    // One byte left gives two '=', two bytes left give one: the single byte 0x4D encodes as
    // "TQ==".
    out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::size_t padding = 0;
    // A '=' anywhere else is outside the alphabet and fails in SextetOf, and so does "====".
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4 - padding; ++j) {
      const int sextet = SextetOf(text[i + j]);
      if (sextet < 0) {
        WipeSecret(out);
        return std::nullopt;
      }
      group = group << 6 | static_cast<std::uint32_t>(sextet);
    }
    // Aligns a padded group as if four characters had been read, so the byte extraction below is
    // the same for every group.
    group <<= 6 * padding;
    // The bits a padded group does not use must be zero, or two texts would give the same bytes.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
      WipeSecret(out);
      return std::nullopt;
    }
    // "TR==" is refused above, since its last character sets unused bits, while "TQ==" yields only
    // 0x4D.
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}
