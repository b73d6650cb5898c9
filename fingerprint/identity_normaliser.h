// Turns raw source texts into identity values: blanks trimmed, firmware placeholders become "NA".
#pragma once

#include <string>
#include <string_view>

// The trimmed value, otherwise unchanged, or "NA" when it is empty or a placeholder. Never empty.
std::string NormalizeIdentityValue(std::string_view raw);

// True for a known placeholder text in any case, or an identifier made only of zeros or only of F
// once hyphens, braces and spaces are left out. Expects a trimmed value.
bool IsPlaceholderValue(std::string_view value);

// True when the normalised value is not "NA", has at least 32 bytes and is no placeholder.
bool IsUsableUuidText(std::string_view value);
