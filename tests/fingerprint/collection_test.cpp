/*
 * Checks that CollectIdentityValues asks its three sources in a fixed order and normalises what
 * they return, using recording functions in place of the machine's own sources. It also checks
 * that ComputeMachineHwid matches a derivation built without the tool's code. The recording
 * functions share global state, so each parameterised case must reset that state before it calls
 * the collector.
 */
#include <gtest/gtest.h>

#include "hwid_derivation.h"
#include "identity_sources.h"
#ifdef _WIN32
#include "support/machine_values_win.h"
#else
#include "support/machine_values_posix.h"
#endif

namespace {

// Recording sources: what each returns, and the order in which they were asked.
std::string gGuid, gCpu, gUuid;
// Each recording source appends its tag here, so the string shows both which sources were called
// and in what order; it grows across calls until it is cleared.
std::string gOrder;

std::string RecordGuid() {
  gOrder += "GUID,";
  return gGuid;
}
std::string RecordCpu() {
  gOrder += "CPU,";
  return gCpu;
}
std::string RecordUuid() {
  gOrder += "SYSUUID,";
  return gUuid;
}

// The sources are listed in the order IdentitySources takes them: GUID, CPU, UUID. The order in
// which they are called is checked separately, through gOrder.
constexpr IdentitySources kRecording = {RecordGuid, RecordCpu, RecordUuid};

// The inputs are given as guid, cpu, uuid, but expected follows IdentityValues' own member order,
// which the rows show as GUID, UUID, CPU. The row {"x", "NA", "y"} therefore means GUID x, UUID
// NA, CPU y.
struct CollectCase {
  std::string guid, cpu, uuid;
  IdentityValues expected;
};

class Collect : public testing::TestWithParam<CollectCase> {};

TEST_P(Collect, ReadsInOrderAndNormalises) {
  gGuid = GetParam().guid;
  gCpu = GetParam().cpu;
  gUuid = GetParam().uuid;
  // Without this, the calls from the previous case would come before this case's calls, and the
  // order check would fail.
  gOrder.clear();
  const IdentityValues v = CollectIdentityValues(kRecording);
  EXPECT_EQ(gOrder, "GUID,CPU,SYSUUID,");
  EXPECT_EQ(v.machineGuid, GetParam().expected.machineGuid);
  EXPECT_EQ(v.cpuBrand, GetParam().expected.cpuBrand);
  EXPECT_EQ(v.systemUuid, GetParam().expected.systemUuid);
}

const std::string kUuid = "33221100-5544-7766-8899-aabbccddeeff";
// These two lengths bracket the UUID length check: the 31-character value becomes NA, while the
// 32-character one is kept unchanged.
const std::string kUuid31(31, '7');
const std::string kUuid32(32, '7');

// The rows show blanks and CR LF being trimmed from the ends, empty values becoming NA, and the
// known placeholder texts also becoming NA.
INSTANTIATE_TEST_SUITE_P(
    Cases, Collect,
    testing::Values(CollectCase{" {ABC-def} \r\n", "  Example CPU  ", kUuid, {"{ABC-def}", kUuid, "Example CPU"}},
                    CollectCase{"", "", "", {"NA", "NA", "NA"}}, CollectCase{"x", "y", kUuid31, {"x", "NA", "y"}},
                    CollectCase{"x", "y", kUuid32, {"x", kUuid32, "y"}},
                    CollectCase{"Default String",
                                "to be filled by o.e.m.",
                                "00000000-0000-0000-0000-000000000000",
                                {"NA", "NA", "NA"}}));

// The machine's own values read here without the tool's code, the fingerprint text written by hand.
TEST(ComputeMachineHwid, EqualsAnIndependentDerivation) {
  const std::string hwid = ComputeMachineHwid();
  // The HWID is 64 characters long, as a SHA-256 hex digest is. If the comparison fails, the
  // independently read values are printed so the mismatched part can be found.
  ASSERT_EQ(hwid.size(), 64u);
  EXPECT_EQ(hwid, test_support::IndependentMachineHwid())
      << "GUID=" << test_support::IndependentMachineGuid() << ";SYSUUID=" << test_support::IndependentSystemUuid()
      << ";CPU=" << test_support::IndependentCpuBrand();
}

}  // namespace
