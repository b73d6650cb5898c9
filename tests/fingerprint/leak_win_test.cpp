// Many derivations in one process leave no handle and no memory behind: the registry key, the
// firmware buffer and the hashing handles are released on every path, failures included.
#include <gtest/gtest.h>

#include "hwid_derivation.h"
#include "platform_win.h"
#include "support/process_usage_win.h"

namespace {

NTSTATUS WINAPI FailingFinish(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG) { return static_cast<NTSTATUS>(0xC0000001L); }
LSTATUS WINAPI FailingQuery(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_MORE_DATA; }

TEST(Resources, ComputeMachineHwidReleasesEverything) {
  test_support::ExpectNoGrowth([] { ASSERT_EQ(ComputeMachineHwid().size(), 64u); }, 1000);
}

TEST(Resources, FailurePathsReleaseEverything) {
  const UniqueModule bcrypt = LoadSystemLibrary(L"bcrypt.dll");
  BcryptApi failingHash = FindBcryptFunctions(bcrypt.get());
  failingHash.finishHash = FailingFinish;
  RegistryApi failingRegistry;
  failingRegistry.queryValue = FailingQuery;
  test_support::ExpectNoGrowth(
      [&] {
        ASSERT_EQ(Sha256HexWith(failingHash, "abc"), "");
        ASSERT_EQ(ReadMachineGuidWith(failingRegistry), "");
      },
      1000);
}

}  // namespace
