// The library gives the vendor's C code the HWID the window shows: through the DLL and through the
// static library, for the machine's own values and with the registry's MachineGuid changed by reg.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/tool_driver_win.h"
#include "hwid_derivation.h"
#include "support/machine_values_win.h"
#include "support/processes_win.h"

namespace {

// What a C caller of the library printed: the HWID, then the version.
test_support::Finished AskLibrary(const wchar_t* probe) {
  return test_support::RunAndCapture(L"\"" + tool_driver::ToWindowsPath(probe) + L"\"");
}

std::string ShownByTheWindow() {
  const std::wstring shown = tool_driver::HwidShownByTool(L"" HWID_TOOL_EXE);
  return std::string(shown.begin(), shown.end());
}

struct Variant {
  const char* name;
  std::wstring regArguments;  // empty: the prefix's own MachineGuid
  const char* guid;           // what the rules make of it; null: the prefix's own, as read
};

class LibraryAndWindow : public testing::TestWithParam<Variant> {
 protected:
  static void SetUpTestSuite() { original_ = test_support::IndependentMachineGuid(); }
  static void TearDownTestSuite() {
    test_support::RunReg(test_support::RegAddMachineGuid(L"REG_SZ", std::wstring(original_.begin(), original_.end())));
  }
  static inline std::string original_;
};

TEST_P(LibraryAndWindow, GiveTheSameHwid) {
  if (!GetParam().regArguments.empty()) {
    ASSERT_EQ(test_support::RunReg(GetParam().regArguments), 0u);
  }
  const std::string guid = GetParam().guid != nullptr ? GetParam().guid : test_support::IndependentMachineGuid();
  const std::string expected = Sha256Hex("GUID=" + guid + ";SYSUUID=" + test_support::IndependentSystemUuid() +
                                         ";CPU=" + test_support::IndependentCpuBrand() + "|QUVRA-T6083-PLMB");
  ASSERT_EQ(expected.size(), 64u);
  for (const wchar_t* probe : {L"" HWID_LIBRARY_PROBE_DLL, L"" HWID_LIBRARY_PROBE_STATIC}) {
    const test_support::Finished answer = AskLibrary(probe);
    EXPECT_EQ(answer.exitCode, 0u);
    EXPECT_EQ(answer.Lines(), (std::vector<std::string>{expected, HWID_VERSION}));
  }
  EXPECT_EQ(ShownByTheWindow(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, LibraryAndWindow,
    testing::Values(
        Variant{"own", L"", nullptr},
        Variant{"braces_upper", test_support::RegAddMachineGuid(L"REG_SZ", L"{6F1C3B7E-2D4A-4C8B-9E0F-1A2B3C4D5E6F}"),
                "{6F1C3B7E-2D4A-4C8B-9E0F-1A2B3C4D5E6F}"},
        Variant{"placeholder", test_support::RegAddMachineGuid(L"REG_SZ", L" To Be Filled By O.E.M. "), "NA"},
        Variant{"missing", L"delete \"HKLM\\SOFTWARE\\Microsoft\\Cryptography\" /v MachineGuid /f", "NA"}),
    [](const testing::TestParamInfo<Variant>& row) { return std::string(row.param.name); });

}  // namespace
