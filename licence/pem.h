// PEM as OpenSSL writes it: one block, base64 in lines of 64 characters, LF line ends. Read as editors
// and mail clients may leave it: CR LF, blanks at the ends of lines, blank lines, other line lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The bytes of the one block labelled `label` ("PUBLIC KEY"); empty when anything else is in the text
// or the base64 is not canonical.
std::optional<std::vector<std::uint8_t>> ReadPem(std::string_view pem, std::string_view label);
std::string FormatPem(std::span<const std::uint8_t> der, std::string_view label);
