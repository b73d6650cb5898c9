// Base64 as RFC 4648 writes it (standard alphabet, '=' padding), read strictly: every text has one
// spelling, so a signed file cannot be changed without changing the bytes it stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

std::string EncodeBase64(std::span<const std::uint8_t> bytes);

// Empty when the text is not canonical base64: a length not a multiple of four, a character outside
// the alphabet, padding anywhere but at the end, or unused bits that are not zero.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);
