// What a component's digest tells a licence: the digest of each identity value as a report states it,
// and the values that tell no machine apart although a machine reads them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A salt of the report's own, so that a component digest can never be taken for an HWID.
inline constexpr std::string_view kComponentSalt = "MVHWID-COMPONENT-R1";

// Sha256Hex(value + "|" + kComponentSalt), through `sha256Hex`; empty when hashing fails.
std::string ComponentDigest(std::string_view normalisedValue, std::string (*sha256Hex)(std::string_view));
std::string ComponentDigest(std::string_view normalisedValue);

// The digest a report states for a component that had only a placeholder ("NA"), on every machine alike.
std::string PlaceholderComponentDigest();

// The HWID of a machine that reads none of its three values: the same on every such machine.
std::string NothingReadHwid();

// Board UUIDs that firmware of several makers ships unchanged on many boards, as the 16 bytes of the
// SMBIOS table. Such a UUID is read, and enters the HWID, but tells no PC apart.
inline constexpr std::array<std::array<std::uint8_t, 16>, 1> kSharedSystemUuids = {{
    {0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09},
}};

// Whether a system UUID, as the SMBIOS source writes it (letter case aside), is one of those.
bool IsSharedSystemUuid(std::string_view uuidText);

// Their component digests; empty when hashing fails.
std::vector<std::string> SharedSystemUuidDigests();

// Whether a report's SYSUUID digest is the digest of one of those; false when hashing fails.
bool IsSharedSystemUuidDigest(std::string_view digest);
