// Each Windows call of the fingerprint fails in turn, through its seam around the real call:
// the result is the empty string, and every handle opened is closed exactly once.
#include <gtest/gtest.h>

#include <cstring>

#include "identity_sources.h"
#include "platform_win.h"

namespace {

// ---- Registry -------------------------------------------------------------------------------

struct RegistryScript {
  // Each script field either injects an error status, in which case the real call is skipped, or
  // leaves the real call to run.
  LSTATUS firstOpen = ERROR_SUCCESS;  // ERROR_SUCCESS: pass through to the real call
  LSTATUS secondOpen = ERROR_SUCCESS;
  LSTATUS query = ERROR_SUCCESS;
  DWORD forcedType = REG_NONE;  // REG_NONE: keep the real type
};
// The script and counters live at namespace scope because the seams are plain WINAPI function
// pointers and cannot capture state. Each test resets them first.
RegistryScript gRegistry;
std::vector<REGSAM> gOpenAccess;
int gOpenKeys = 0;
int gClosedKeys = 0;

LSTATUS WINAPI OpenKey(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY key) {
  gOpenAccess.push_back(access);
  // The first open attempt takes firstOpen and every later attempt takes secondOpen. The size of
  // gOpenAccess therefore also counts the attempts.
  const LSTATUS injected = gOpenAccess.size() == 1 ? gRegistry.firstOpen : gRegistry.secondOpen;
  if (injected != ERROR_SUCCESS) return injected;
  const LSTATUS status = RegOpenKeyExW(root, subKey, options, access, key);
  // Only keys the real call actually opened are counted, so an injected refusal needs no matching
  // close.
  if (status == ERROR_SUCCESS) ++gOpenKeys;
  return status;
}

LSTATUS WINAPI QueryValue(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (gRegistry.query != ERROR_SUCCESS) return gRegistry.query;
  const LSTATUS status = RegQueryValueExW(key, name, reserved, type, data, size);
  // The type is overwritten after the real query, so the data stays the genuine string while the
  // reader sees another type. REG_EXPAND_SZ is still accepted, while REG_BINARY and REG_MULTI_SZ
  // are refused.
  if (gRegistry.forcedType != REG_NONE) *type = gRegistry.forcedType;
  return status;
}

LSTATUS WINAPI CloseKey(HKEY key) {
  ++gClosedKeys;
  return RegCloseKey(key);
}

struct RegistryCase {
  const char* name;
  RegistryScript script;
  bool found;
  std::size_t opens;
};

class RegistryFaults : public testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryFaults, GiveEmptyValueAndCloseTheKey) {
  gRegistry = GetParam().script;
  gOpenAccess.clear();
  gOpenKeys = gClosedKeys = 0;
  // The result is compared with the unseamed ReadMachineGuid when found, so a fallback open must
  // still reach the same value.
  const std::string guid = ReadMachineGuidWith(RegistryApi{OpenKey, QueryValue, CloseKey});
  EXPECT_EQ(!guid.empty(), GetParam().found) << guid;
  if (GetParam().found) {
    EXPECT_EQ(guid, ReadMachineGuid());
  }
  ASSERT_EQ(gOpenAccess.size(), GetParam().opens);
  // The first attempt always asks for the 64-bit registry view. The fallback, made only after a
  // refusal, asks for KEY_READ alone.
  EXPECT_EQ(gOpenAccess[0], static_cast<REGSAM>(KEY_READ | KEY_WOW64_64KEY));
  if (GetParam().opens == 2) {
    EXPECT_EQ(gOpenAccess[1], static_cast<REGSAM>(KEY_READ));
  }
  // Equal counts mean each key that was opened was closed exactly once, including on query and
  // type failures.
  EXPECT_EQ(gClosedKeys, gOpenKeys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryFaults,
    testing::Values(RegistryCase{"Real", {}, true, 1}, RegistryCase{"FirstOpenRefused", {ERROR_ACCESS_DENIED}, true, 2},
                    RegistryCase{"BothOpensRefused", {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND}, false, 2},
                    RegistryCase{"QueryFails", {.query = ERROR_MORE_DATA}, false, 1},
                    RegistryCase{"BinaryType", {.forcedType = REG_BINARY}, false, 1},
                    RegistryCase{"MultiStringType", {.forcedType = REG_MULTI_SZ}, false, 1},
                    RegistryCase{"ExpandStringType", {.forcedType = REG_EXPAND_SZ}, true, 1}),
    [](const testing::TestParamInfo<RegistryCase>& p) { return std::string(p.param.name); });

// ---- Firmware table -------------------------------------------------------------------------

int gSizeAdjust = 0;                     // added to the size the read reports
// With buffer == nullptr the seam answers the size query. With a buffer it reports the size plus
// gSizeAdjust: -1 gives a short read, and +1 reports more than was asked for, as if the table grew
// between the two calls.
bool gNoTable = false;                   // the size query answers 0
std::vector<std::uint8_t> gRawOverride;  // raw data served instead of the real table

UINT WINAPI GetTable(DWORD provider, DWORD id, PVOID buffer, DWORD size) {
  if (gNoTable) return 0;
  if (!gRawOverride.empty()) {
    const auto rawSize = static_cast<UINT>(gRawOverride.size());
    // Raw override bytes are copied only when the buffer can hold them all, as the real call does
    // for the size it reported.
    if (buffer && size >= rawSize) std::memcpy(buffer, gRawOverride.data(), rawSize);
    return buffer ? static_cast<UINT>(static_cast<int>(rawSize) + gSizeAdjust) : rawSize;
  }
  const UINT real = GetSystemFirmwareTable(provider, id, buffer, size);
  return buffer ? static_cast<UINT>(static_cast<int>(real) + gSizeAdjust) : real;
}

TEST(FirmwareTable, RealTableHasTheSystemUuid) {
  gNoTable = false;
  gSizeAdjust = 0;
  gRawOverride.clear();
  std::vector<std::uint8_t> table;
  ASSERT_TRUE(FetchSmbiosTableWith(GetTable, table));
  EXPECT_EQ(FindSystemUuid(table).size(), 36u);
  EXPECT_EQ(FindSystemUuid(table), ReadSystemUuid());
}

TEST(FirmwareTable, FailuresLeaveTheCallersBufferAndGiveNoUuid) {
  const std::vector<std::uint8_t> before = {0xAB};
  struct Fault {
    bool noTable;
    int sizeAdjust;
    std::vector<std::uint8_t> raw;
  };
  // The last row's header declares 0xFFFFFFF8 bytes after an 8-byte header that has none, so a
  // length check that adds to 8 would wrap in 32 bits.
  const Fault faults[] = {
      {true, 0, {}},                                     // no table at all
      {false, -1, {}},                                   // short read
      {false, 1, {}},                                    // the table grew between the two calls
      {false, 0, {1, 2, 3, 4, 5, 6, 7}},                 // shorter than its header
      {false, 0, {0, 2, 4, 0, 0xF8, 0xFF, 0xFF, 0xFF}},  // Length 0xFFFFFFF8
  };
  for (const Fault& f : faults) {
    gNoTable = f.noTable;
    gSizeAdjust = f.sizeAdjust;
    gRawOverride = f.raw;
    std::vector<std::uint8_t> table = before;
    EXPECT_FALSE(FetchSmbiosTableWith(GetTable, table));
    // On every failure the fetch must leave the caller's vector as it was, holding {0xAB}.
    EXPECT_EQ(table, before);
  }
  // Globals are restored so later tests in this binary see the real table.
  gNoTable = false;
  gSizeAdjust = 0;
  gRawOverride.clear();
}

// ---- Hashing --------------------------------------------------------------------------------

int gFailingStep = 0;  // 1..7 in the order of the calls; 0: none
std::string gCallLog;
ULONG gObjectLengthOverride = ~0u;
bool gHashObjectWasNull = false;
int gProviders = 0;
int gHashes = 0;

NTSTATUS Step(int step, char tag) {
  gCallLog += tag;
  // A matching step returns a non-zero status, which BCrypt treats as failure, and the real call
  // is never made.
  return step == gFailingStep ? static_cast<NTSTATUS>(0xC0000001L) : 0;
}

NTSTATUS WINAPI Open(BCRYPT_ALG_HANDLE* h, LPCWSTR alg, LPCWSTR impl, ULONG flags) {
  if (NTSTATUS s = Step(1, 'O')) return s;
  const NTSTATUS s = BCryptOpenAlgorithmProvider(h, alg, impl, flags);
  if (s == 0) ++gProviders;
  return s;
}
NTSTATUS WINAPI GetProperty(BCRYPT_HANDLE h, LPCWSTR prop, PUCHAR out, ULONG size, ULONG* written, ULONG flags) {
  if (NTSTATUS s = Step(2, 'P')) return s;
  const NTSTATUS s = BCryptGetProperty(h, prop, out, size, written, flags);
  // A non-default override replaces the object length that the real property call wrote, so the
  // code under test sees that length.
  if (gObjectLengthOverride != ~0u) std::memcpy(out, &gObjectLengthOverride, sizeof gObjectLengthOverride);
  return s;
}
NTSTATUS WINAPI CreateHash(BCRYPT_ALG_HANDLE alg, BCRYPT_HASH_HANDLE* h, PUCHAR object, ULONG objectSize, PUCHAR secret,
                           ULONG secretSize, ULONG flags) {
  // This is recorded before any injected failure, so the zero-length test sees what was passed
  // even if creation failed.
  gHashObjectWasNull = object == nullptr;
  if (NTSTATUS s = Step(3, 'C')) return s;
  const NTSTATUS s = BCryptCreateHash(alg, h, object, objectSize, secret, secretSize, flags);
  if (s == 0) ++gHashes;
  return s;
}
NTSTATUS WINAPI HashData(BCRYPT_HASH_HANDLE h, PUCHAR in, ULONG size, ULONG flags) {
  if (NTSTATUS s = Step(4, 'H')) return s;
  return BCryptHashData(h, in, size, flags);
}
NTSTATUS WINAPI Finish(BCRYPT_HASH_HANDLE h, PUCHAR out, ULONG size, ULONG flags) {
  if (NTSTATUS s = Step(5, 'F')) return s;
  return BCryptFinishHash(h, out, size, flags);
}
NTSTATUS WINAPI Destroy(BCRYPT_HASH_HANDLE h) {
  gCallLog += 'D';
  // The counters rise on successful open and create and fall on destroy and close. Zero at the end
  // means each handle was released once.
  --gHashes;
  return BCryptDestroyHash(h);
}
NTSTATUS WINAPI Close(BCRYPT_ALG_HANDLE h, ULONG flags) {
  gCallLog += 'X';
  --gProviders;
  return BCryptCloseAlgorithmProvider(h, flags);
}

const BcryptApi kRecordingBcrypt = {Open, GetProperty, CreateHash, HashData, Finish, Destroy, Close};

struct HashCase {
  int failingStep;
  const char* calls;
};

class HashingFaults : public testing::TestWithParam<HashCase> {};

TEST_P(HashingFaults, GiveNoHwidAndReleaseEverything) {
  gFailingStep = GetParam().failingStep;
  gCallLog.clear();
  gProviders = gHashes = 0;
  const std::string hex = Sha256HexWith(kRecordingBcrypt, "abc");
  EXPECT_EQ(gCallLog, GetParam().calls);
  EXPECT_EQ(gProviders, 0);
  EXPECT_EQ(gHashes, 0);
  if (gFailingStep == 0) {
    // The expected value is the standard SHA-256 digest of "abc" in lower-case hex.
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  } else {
    EXPECT_EQ(hex, "");
  }
}

// Cleanup follows what was opened. A failed Open ("O") releases nothing, a failed GetProperty
// closes the provider ("OPX"), and failures at step 4 or 5 destroy the hash before closing the
// provider ("OPCHDX", "OPCHFDX").
INSTANTIATE_TEST_SUITE_P(Steps, HashingFaults,
                         testing::Values(HashCase{0, "OPCHFDX"}, HashCase{1, "O"}, HashCase{2, "OPX"},
                                         HashCase{3, "OPCX"}, HashCase{4, "OPCHDX"}, HashCase{5, "OPCHFDX"}));

TEST(Hashing, ObjectLengthZeroPassesNoBuffer) {
  gFailingStep = 0;
  gObjectLengthOverride = 0;
  Sha256HexWith(kRecordingBcrypt, "abc");
  // The override is reset right after the call so that later tests see real property values.
  gObjectLengthOverride = ~0u;
  EXPECT_TRUE(gHashObjectWasNull);
  EXPECT_EQ(gProviders, 0);
  EXPECT_EQ(gHashes, 0);
}

}  // namespace
