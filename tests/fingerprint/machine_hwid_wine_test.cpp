// The HWID of the Wine prefix's machine, recomputed from first principles: the registry value read
// with another call, the firmware's type-1 structure found by a plain scan, CPUID issued directly.
#include <gtest/gtest.h>

#include "hwid_derivation.h"
#include "support/machine_values_win.h"

namespace {

TEST(ComputeMachineHwid, EqualsAnIndependentDerivation) {
  ASSERT_NE(test_support::IndependentMachineGuid(), "NA") << "every new prefix has a MachineGuid";
  ASSERT_EQ(test_support::IndependentSystemUuid().size(), 36u) << "Wine synthesises a type-1 structure";
  ASSERT_NE(test_support::IndependentCpuBrand(), "NA");
  EXPECT_EQ(ComputeMachineHwid(), test_support::IndependentMachineHwid());
}

}  // namespace
