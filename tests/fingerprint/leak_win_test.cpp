// Many derivations in one process leave no handle and no memory behind: the registry key, the
// firmware buffer and the hashing handles are released on every path, failures included.
#include <gtest/gtest.h>

#include "hwid_derivation.h"
#include "platform_win.h"
#include "support/process_usage_win.h"

namespace {

template <typename F>
void ExpectNoGrowth(F work) {
  for (int i = 0; i < 50; ++i) work();  // let the heap and the loader settle first
  const auto before = test_support::MeasureProcessUsage();
  for (int i = 0; i < 1000; ++i) work();
  const auto after = test_support::MeasureProcessUsage();
  ASSERT_GT(before.handles, 0u);
  EXPECT_EQ(after.handles, before.handles);
  // A leak of one small buffer per call would grow by at least 1000 times its size.
  EXPECT_LT(after.privateBytes, before.privateBytes + 256 * 1024)
      << before.privateBytes << " -> " << after.privateBytes;
}

NTSTATUS WINAPI FailingFinish(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG) { return static_cast<NTSTATUS>(0xC0000001L); }
LSTATUS WINAPI FailingQuery(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_MORE_DATA; }

TEST(Resources, ComputeMachineHwidReleasesEverything) {
  ExpectNoGrowth([] { ASSERT_EQ(ComputeMachineHwid().size(), 64u); });
}

TEST(Resources, FailurePathsReleaseEverything) {
  BcryptApi failingHash;
  failingHash.finishHash = FailingFinish;
  RegistryApi failingRegistry;
  failingRegistry.queryValue = FailingQuery;
  ExpectNoGrowth([&] {
    ASSERT_EQ(Sha256HexWith(failingHash, "abc"), "");
    ASSERT_EQ(ReadMachineGuidWith(failingRegistry), "");
  });
}

}  // namespace
