// The product rows the window offers, in its order; the first is selected at start. Every front end
// that names a product (the window, the console program, the vendor's reader) takes it from here.
// Each is a whole literal, so data() ends in a NUL and can go to Windows as it is.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::u16string_view, 3> kProductRows = {
    u"Nexolink J2534 PassThru",
    u"ORV4820 J2534 PassThru",
    u"Tarnix J2534 PassThru",
};
