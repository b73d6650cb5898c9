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

// A board UUID that tells no PC apart although a PC reads it and it enters the HWID: one that firmware of
// several makers ships unchanged on many boards, judged by its 16 bytes in table order (so both of the
// ways tools print them). Such a UUID binds no licence.
using SmbiosUuidBytes = std::array<std::uint8_t, 16>;
bool IsSharedSystemUuid(const SmbiosUuidBytes& bytes);

// The same for a system UUID as the SMBIOS source writes it (letter case aside); false for any other text.
bool IsSharedSystemUuid(std::string_view uuidText);

// The digests of those shared UUIDs that can be listed (the known firmware defaults and the UUIDs of one
// byte value throughout), for a report that calls one "read": sorted, and empty when hashing fails. The
// families with free bytes cannot be listed by digest. Worked out anew on each call, with no static state
// that a C program linking the static library would need libstdc++ for: callers that ask often keep them.
std::vector<std::string> SharedSystemUuidDigests();
