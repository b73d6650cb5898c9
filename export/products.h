// The product names a genuine export can carry, as UTF-8: the window's product rows, in their order,
// and the name written when no row is selected. A Windows test holds these equal to the window's rows.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 3> kProductNames = {
    "Nexolink J2534 PassThru",
    "ORV4820 J2534 PassThru",
    "Tarnix J2534 PassThru",
};

inline constexpr std::string_view kFallbackProductName = "Morvane J2534 PassThru";
