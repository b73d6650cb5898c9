// The machine GUID as the prefix's registry really holds it, set the way an administrator would:
// with reg.exe, in the throwaway Wine prefix of this test run.
#include <windows.h>

#include <gtest/gtest.h>

#include "hwid_derivation.h"
#include "identity_sources.h"
#include "support/machine_values_win.h"

namespace {

// This key is opened with KEY_WOW64_64KEY so that the 64-bit registry view is written whatever the
// test's own bitness.
constexpr wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Cryptography";

// Writes raw value bytes that reg.exe cannot express (no terminator, a NUL inside).
void SetRawValue(DWORD type, const std::wstring& units) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
  // The size is the units in bytes with no terminator added, so a value can be stored with no
  // terminating NUL or with a NUL inside it.
  EXPECT_EQ(RegSetValueExW(key, L"MachineGuid", 0, type, reinterpret_cast<const BYTE*>(units.data()),
                           static_cast<DWORD>(units.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

class MachineGuidRegistry : public testing::Test {
 protected:
  // This saves the GUID as ReadMachineGuid returns it before any case overwrites it.
  static void SetUpTestSuite() { original_ = ReadMachineGuid(); }
  static void TearDownTestSuite() {
    // Leave the prefix's GUID as it was for the tests that run after this program.
    int units = MultiByteToWideChar(CP_UTF8, 0, original_.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, original_.c_str(), -1, wide.data(), units);
    wide.resize(static_cast<std::size_t>(units - 1));
    test_support::RunReg(test_support::RegAddMachineGuid(L"REG_SZ", wide));
  }

  // The value as read, its normalised form, and the HWID written out by hand from that form.
  static void ExpectGuid(const std::string& raw, const std::string& normalised) {
    // The raw read keeps blanks, CollectIdentityValues applies normalisation, and the HWID is
    // checked against one built by hand from the normalised value.
    EXPECT_EQ(ReadMachineGuid(), raw);
    EXPECT_EQ(CollectIdentityValues().machineGuid, normalised);
    EXPECT_EQ(ComputeMachineHwid(), test_support::HandWrittenHwid(normalised, test_support::IndependentSystemUuid(),
                                                                  test_support::IndependentCpuBrand()));
  }

  // Because this is static and inline, one saved value is shared by this suite and by the
  // parameterised suite derived from it. Each suite runs the inherited hooks around its own cases.
  static inline std::string original_;
};

struct RegCase {
  const char* name;
  std::wstring regArguments;
  std::string raw;
  std::string normalised;
};

class MachineGuidValues : public MachineGuidRegistry, public testing::WithParamInterface<RegCase> {};

TEST_P(MachineGuidValues, ReadAsStored) {
  ASSERT_EQ(test_support::RunReg(GetParam().regArguments), 0u);
  ExpectGuid(GetParam().raw, GetParam().normalised);
}

const std::wstring kGuid = L"6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";

// The rows show that only string types are read (binary and DWORD give an empty raw value, then
// NA), that REG_EXPAND_SZ stays unexpanded, that 300 units (600 bytes) are too long to read, and
// that non-ASCII text, including a surrogate pair, is returned as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Values, MachineGuidValues,
    testing::Values(
        RegCase{"Normal", test_support::RegAddMachineGuid(L"REG_SZ", kGuid), "6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b",
                "6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b"},
        RegCase{"BracesAndUpperCaseKept",
                test_support::RegAddMachineGuid(L"REG_SZ", L"{6F1C2A7E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}"),
                "{6F1C2A7E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}", "{6F1C2A7E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}"},
        RegCase{"BlanksAroundKeptInRawValue", test_support::RegAddMachineGuid(L"REG_SZ", L"  " + kGuid + L" "),
                "  6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b ", "6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b"},
        RegCase{"ExpandStringUnexpanded", test_support::RegAddMachineGuid(L"REG_EXPAND_SZ", L"%SystemRoot%\\x"),
                "%SystemRoot%\\x", "%SystemRoot%\\x"},
        RegCase{"Binary", test_support::RegAddMachineGuid(L"REG_BINARY", L"3600660031006300"), "", "NA"},
        RegCase{"Dword", test_support::RegAddMachineGuid(L"REG_DWORD", L"42"), "", "NA"},
        RegCase{"Missing", L"delete \"HKLM\\SOFTWARE\\Microsoft\\Cryptography\" /v MachineGuid /f", "", "NA"},
        RegCase{"Empty", test_support::RegAddMachineGuid(L"REG_SZ", L""), "", "NA"},
        RegCase{"Placeholder", test_support::RegAddMachineGuid(L"REG_SZ", L" Default String "), " Default String ",
                "NA"},
        RegCase{"Over512Bytes", test_support::RegAddMachineGuid(L"REG_SZ", std::wstring(300, L'a')), "", "NA"},
        RegCase{"NonAscii", test_support::RegAddMachineGuid(L"REG_SZ", L"Gr\u00FC\u00DFe-\u20AC-\U0001F600"),
                "Gr\xC3\xBC\xC3\x9F"
                "e-\xE2\x82\xAC-\xF0\x9F\x98\x80",
                "Gr\xC3\xBC\xC3\x9F"
                "e-\xE2\x82\xAC-\xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<RegCase>& p) { return std::string(p.param.name); });

TEST_F(MachineGuidRegistry, TextWithoutTerminatorIsReadWhole) {
  // 100 units is 200 bytes with no terminator; the read still takes all of it.
  SetRawValue(REG_SZ, std::wstring(100, L'b'));
  ExpectGuid(std::string(100, 'b'), std::string(100, 'b'));
}

TEST_F(MachineGuidRegistry, FullBufferWithoutTerminatorIsBoundedByTheBuffer) {
  SetRawValue(REG_SZ, std::wstring(255, L'c'));
  ExpectGuid(std::string(255, 'c'), std::string(255, 'c'));
  SetRawValue(REG_SZ, std::wstring(256, L'c'));  // 512 bytes, no NUL: 256 units, too long for UTF-8 room
  // The raw read comes back empty, so the value normalises to NA.
  ExpectGuid("", "NA");
}

TEST_F(MachineGuidRegistry, NulInsideCutsTheValue) {
  // The read stops at the first NUL, so the "def" after it is lost.
  SetRawValue(REG_SZ, std::wstring(L"abc\0def", 7));
  ExpectGuid("abc", "abc");
}

TEST_F(MachineGuidRegistry, Utf8FormOver255BytesCountsAsAbsent) {
  // The limit counts UTF-8 bytes, not registry bytes: these 128 units are only 256 bytes in the
  // registry, yet the value is rejected.
  SetRawValue(REG_SZ, std::wstring(128, L'\u00FC'));  // 256 bytes of UTF-8
  ExpectGuid("", "NA");
  SetRawValue(REG_SZ, std::wstring(127, L'\u00FC') + L"x");  // 255 bytes: fits
  std::string expected;
  for (int i = 0; i < 127; ++i) expected += "\xC3\xBC";
  ExpectGuid(expected + "x", expected + "x");
}

}  // namespace
