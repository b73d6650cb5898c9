// The header as a caller compiled with #pragma pack(1) includes it.
#include <cstddef>

#pragma pack(push, 1)
#include "mvhwid.h"
#pragma pack(pop)

std::size_t PackedInfoSize() { return sizeof(mvhwid_licence_info); }
std::size_t PackedFeaturesOffset() { return offsetof(mvhwid_licence_info, features); }
std::size_t PackedExpiresOffset() { return offsetof(mvhwid_licence_info, expires); }
