// PEM as OpenSSL writes it: one block, base64 in lines of 64 characters, LF line ends (CR LF read too).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The bytes of the one block labelled `label` ("PUBLIC KEY"); empty when anything else is in the text,
// a line is longer than 64 characters or the base64 is not canonical.
std::optional<std::vector<std::uint8_t>> ReadPem(std::string_view pem, std::string_view label);
std::string FormatPem(std::span<const std::uint8_t> der, std::string_view label);
