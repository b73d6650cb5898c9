// The export's Windows layer call by call: the dialog record, the controls, the version, the time,
// the encoding and the message box, with failures injected through the seams.
#include <gtest/gtest.h>

#include <cstring>

#include "export_platform_win.h"

namespace {

// ---- Save dialog ----------------------------------------------------------------------------

TEST(SaveDialog, RecordHasExactlyTheFieldsOfTheCommand) {
  // The owner is an arbitrary non-null value; the test only checks that it lands in hwndOwner.
  const auto owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
  SavePathBuffer path;
  // Filling the buffer with '#' first shows that every unit is overwritten: the default name at
  // the front and NULs through the end.
  path.fill(L'#');
  const OPENFILENAMEW d = FillSaveDialog(owner, path);

  EXPECT_EQ(d.lStructSize, sizeof(OPENFILENAMEW));
  EXPECT_EQ(d.hwndOwner, owner);
  ASSERT_NE(d.lpstrFilter, nullptr);
  const wchar_t kFilter[] = L"Morvane HWID (*.mvhwid)\0*.mvhwid\0Text (*.txt)\0*.txt\0All files\0*.*\0";
  // std::size counts the literal's implicit terminator, so the comparison also covers the list's
  // final extra NUL.
  EXPECT_EQ(std::wmemcmp(d.lpstrFilter, kFilter, std::size(kFilter)), 0) << "six NUL-ended texts and a final NUL";
  EXPECT_EQ(d.lpstrFile, path.data());
  // The dialog is told it may write 260 characters into lpstrFile.
  EXPECT_EQ(d.nMaxFile, 260u);
  const std::wstring_view name = L"Morvane_J2534_HWID.mvhwid";
  EXPECT_EQ(std::wstring_view(path.data(), name.size()), name);
  EXPECT_TRUE(std::all_of(path.begin() + static_cast<std::ptrdiff_t>(name.size()), path.end(), [](wchar_t c) {
    return c == L'\0';
  })) << "NULs to the buffer's end";
  ASSERT_NE(d.lpstrDefExt, nullptr);
  EXPECT_STREQ(d.lpstrDefExt, L"mvhwid");
  EXPECT_EQ(d.Flags, 0x802u);

  // Every remaining field must be zero or null, so no hook, template, custom filter or initial
  // folder is in play.
  EXPECT_EQ(d.hInstance, nullptr);
  EXPECT_EQ(d.lpstrCustomFilter, nullptr);
  EXPECT_EQ(d.nMaxCustFilter, 0u);
  EXPECT_EQ(d.nFilterIndex, 0u);
  EXPECT_EQ(d.lpstrFileTitle, nullptr);
  EXPECT_EQ(d.nMaxFileTitle, 0u);
  EXPECT_EQ(d.lpstrInitialDir, nullptr);
  EXPECT_EQ(d.lpstrTitle, nullptr);
  EXPECT_EQ(d.nFileOffset, 0u);
  EXPECT_EQ(d.nFileExtension, 0u);
  EXPECT_EQ(d.lCustData, 0);
  EXPECT_EQ(d.lpfnHook, nullptr);
  EXPECT_EQ(d.lpTemplateName, nullptr);
  EXPECT_EQ(d.pvReserved, nullptr);
  EXPECT_EQ(d.dwReserved, 0u);
  EXPECT_EQ(d.FlagsEx, 0u);
}

// The seam is a plain function pointer and cannot capture, so the fake reports through globals.
BOOL gDialogAnswer = FALSE;
std::wstring gDialogOffered;

// Records the default name that was offered. On a TRUE answer it writes a path with a non-ASCII
// character into the caller's buffer, as the dialog would.
BOOL WINAPI FakeGetSaveFileName(OPENFILENAMEW* dialog) {
  gDialogOffered = dialog->lpstrFile;
  if (gDialogAnswer) std::wcscpy(dialog->lpstrFile, L"C:\\K\u00fcnde\\a.txt");
  return gDialogAnswer;
}

TEST(SaveDialog, ChosenPathOrNone) {
  gDialogAnswer = FALSE;
  // A FALSE answer yields no path, yet the default name was still placed in the buffer.
  EXPECT_FALSE(ChooseSavePath(nullptr, FakeGetSaveFileName).has_value());
  EXPECT_EQ(gDialogOffered, L"Morvane_J2534_HWID.mvhwid");
  gDialogAnswer = TRUE;
  EXPECT_EQ(ChooseSavePath(nullptr, FakeGetSaveFileName), u"C:\\K\u00fcnde\\a.txt");
}

// ---- Controls -------------------------------------------------------------------------------

struct Window {
  // Destroys the control at scope end, so an early return from a failed ASSERT still cleans up.
  HWND handle;
  explicit Window(HWND h) : handle(h) {}
  ~Window() { DestroyWindow(handle); }
};

// The controls have no parent and no WS_VISIBLE style, so they are never shown; reading them only
// needs their messages.
HWND MakeControl(const wchar_t* windowClass, DWORD style) {
  return CreateWindowExW(0, windowClass, L"", style, 0, 0, 200, 200, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

TEST(Controls, SelectedProductRow) {
  const Window list(MakeControl(L"COMBOBOX", CBS_DROPDOWNLIST));
  ASSERT_NE(list.handle, nullptr);
  // A plain row, an empty row and one holding a character outside the BMP, which takes two UTF-16
  // units.
  for (const wchar_t* row : {L"Orlek VX-Link Pro", L"", L"Scan\u00e9o \U0001F697"}) {
    SendMessageW(list.handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  }
  // With no current selection the read yields nullopt, which differs from the empty row's ""
  // below.
  EXPECT_FALSE(ReadSelectedProduct(list.handle).has_value()) << "no row selected";
  SendMessageW(list.handle, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(ReadSelectedProduct(list.handle), u"Orlek VX-Link Pro");
  SendMessageW(list.handle, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(ReadSelectedProduct(list.handle), u"") << "an empty row stays present and empty";
  SendMessageW(list.handle, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(ReadSelectedProduct(list.handle), u"Scan\u00e9o \U0001F697");
  const std::wstring longRow(300, L'r');
  SendMessageW(list.handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longRow.c_str()));
  // The combo box has no CBS_SORT, so rows keep their insertion order and the long row is index 3.
  SendMessageW(list.handle, CB_SETCURSEL, 3, 0);
  EXPECT_EQ(ReadSelectedProduct(list.handle), std::u16string(300, u'r')) << "a long row is read whole, safely";
}

TEST(Controls, WholeTextOfAnEdit) {
  const Window edit(MakeControl(L"EDIT", ES_AUTOHSCROLL));
  ASSERT_NE(edit.handle, nullptr);
  EXPECT_EQ(ReadControlText(edit.handle), u"");
  // Leading and trailing spaces, an '=' and a surrogate pair must come back untouched: the read
  // neither trims nor escapes.
  SetWindowTextW(edit.handle, L" J\u00fcrgen = \U0001F697 ");
  EXPECT_EQ(ReadControlText(edit.handle), u" J\u00fcrgen = \U0001F697 ");
  const std::wstring longText(100000, L'n');
  // A limit of 0 lifts the control's default text limit, so all 100000 characters are stored and
  // the length tested is ReadControlText's alone.
  SendMessageW(edit.handle, EM_SETLIMITTEXT, 0, 0);
  SetWindowTextW(edit.handle, longText.c_str());
  EXPECT_EQ(ReadControlText(edit.handle).size(), longText.size()) << "no limit of its own";
}

// ---- Version and time -----------------------------------------------------------------------

LONG WINAPI RtlReports10(OSVERSIONINFOW* info) {
  // Answers only when the size field was set, so a caller that skips it gets a failure. The minor
  // version is left untouched, so 0 is expected.
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) return 1;
  info->dwMajorVersion = 10;
  info->dwBuildNumber = 19045;
  return 0;
}
LONG WINAPI RtlFails(OSVERSIONINFOW* info) {
  info->dwMajorVersion = 99;  // a failed call may have scribbled: none of it is used
  return static_cast<LONG>(0xC0000001);
}
// Also rejects a structure whose major version is not 0. In the NtdllFails case this means the 99
// that RtlFails scribbled must not reach this call, or the result would be 0.0.0 instead of
// 6.2.9200.
BOOL WINAPI GetVersionReports62(OSVERSIONINFOW* info) {
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) || info->dwMajorVersion != 0) return FALSE;
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 2;
  info->dwBuildNumber = 9200;
  return TRUE;
}
// Scribbles too, so the all-zero result of BothFail shows that no partial answer leaks through.
BOOL WINAPI GetVersionFails(OSVERSIONINFOW* info) {
  info->dwMajorVersion = 7;
  return FALSE;
}

struct VersionCase {
  const char* name;
  // Returns the ntdll entry point, or an empty one to act out its absence.
  RtlGetVersionFunction (*findRtl)();
  decltype(&GetVersionExW) getVersionEx;
  WindowsVersion expected;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionSources : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionSources, TruthFirstThenFallbacks) {
  const WindowsVersion v = ReadWindowsVersion({GetParam().findRtl, GetParam().getVersionEx});
  EXPECT_EQ(v.windowsMajor, GetParam().expected.windowsMajor);
  EXPECT_EQ(v.windowsMinor, GetParam().expected.windowsMinor);
  EXPECT_EQ(v.windowsBuild, GetParam().expected.windowsBuild);
}

// ntdll wins when it answers; a missing or failing ntdll falls back to GetVersionEx; when both
// fail the result is all zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionSources,
    testing::Values(VersionCase{"NtdllAnswers", [] { return &RtlReports10; }, GetVersionReports62, {10, 0, 19045}},
                    VersionCase{
                        "NtdllMissing", [] { return RtlGetVersionFunction{}; }, GetVersionReports62, {6, 2, 9200}},
                    VersionCase{"NtdllFails", [] { return &RtlFails; }, GetVersionReports62, {6, 2, 9200}},
                    VersionCase{"BothFail", [] { return &RtlFails; }, GetVersionFails, {0, 0, 0}}),
    [](const testing::TestParamInfo<VersionCase>& p) { return std::string(p.param.name); });

// On the real system the result must equal what RtlGetVersion itself reports, and the major
// version must be nonzero.
TEST(Version, RealAnswerIsNtdlls) {
  const RtlGetVersionFunction rtl = FindRtlGetVersion();
  ASSERT_NE(rtl, nullptr);
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(rtl(&info), 0);
  const WindowsVersion v = ReadWindowsVersion();
  EXPECT_EQ(v.windowsMajor, info.dwMajorVersion);
  EXPECT_EQ(v.windowsMinor, info.dwMinorVersion);
  EXPECT_EQ(v.windowsBuild, info.dwBuildNumber);
  EXPECT_NE(v.windowsMajor, 0u);
}

void WINAPI FakeSystemTime(SYSTEMTIME* t) {
  // Day of week and milliseconds are not part of the record.
  *t = SYSTEMTIME{2026, 12, 1, 7, 12, 8, 40, 999};
}

TEST(Time, SixFieldsOfTheSystemTime) {
  const UtcTime t = ReadUtcTime(FakeSystemTime);
  // Only the six date and clock fields reach the text. The day comes out as 07, not the
  // day-of-week 1, and the 999 ms are dropped.
  EXPECT_EQ(FormatCreatedTime(t), u"2026-12-07T12:08:40Z");
  const UtcTime real = ReadUtcTime();
  // The real clock is checked only loosely, so the test holds at any later time.
  EXPECT_GE(real.year, 2024u);
}

// ---- Encoding -------------------------------------------------------------------------------

int gConvertAnswer = 0;
// The other global, gConvertAnswer, is what the measuring call, the one with a null output,
// returns.
int gFillAnswer = -2;  // what the filling call returns; -2: what Windows returns
// Logs each call's code page, flags, count, output size and whether default-character arguments
// were passed.
std::vector<std::string> gConvertCalls;

int WINAPI FakeConvert(UINT codePage, DWORD flags, LPCWCH units, int count, LPSTR out, int outSize, LPCCH defaultChar,
                       LPBOOL usedDefault) {
  gConvertCalls.push_back(std::to_string(codePage) + "," + std::to_string(flags) + "," + std::to_string(count) + "," +
                          std::to_string(outSize) + "," + (defaultChar || usedDefault ? "default" : "none"));
  if (out == nullptr) return gConvertAnswer;
  // The filling call converts for real but passes no default-character arguments, then may
  // override the count it reports.
  const int filled = WideCharToMultiByte(codePage, flags, units, count, out, outSize, nullptr, nullptr);
  return gFillAnswer == -2 ? filled : gFillAnswer;
}

// A measured length of 0 or less fails after one call. Count -1 marks the source as
// NUL-terminated, and output size 0 only asks for the needed length.
TEST(Encoding, MeasuredZeroOrLessFailsWithoutFilling) {
  for (const int answer : {0, -1}) {
    gConvertAnswer = answer;
    gConvertCalls.clear();
    EXPECT_FALSE(EncodeExportUtf8With(FakeConvert, u"Format=MVX-HWID-1\r\n").has_value());
    EXPECT_EQ(gConvertCalls, std::vector<std::string>{"65001,0,-1,0,none"});
  }
}

TEST(Encoding, FillsTheMeasuredLengthAndLeavesTheTerminatorOut) {
  gConvertAnswer = 4;
  gFillAnswer = -2;
  gConvertCalls.clear();
  // For "aü" the measure of 4 is 1 byte for 'a', 2 for ü and 1 for the terminator. The fill gets
  // an output size of 4, and the result keeps 3 bytes without the NUL.
  EXPECT_EQ(EncodeExportUtf8With(FakeConvert, u"a\u00fc"), "a\xC3\xBC");
  EXPECT_EQ(gConvertCalls, (std::vector<std::string>{"65001,0,-1,0,none", "65001,0,-1,4,none"}));
}

// A conversion that delivers less than it measured must fail the export, not save zeros.
TEST(Encoding, ShortConversionFails) {
  gConvertAnswer = 4;
  // With 4 measured, a fill that reports 0, 3 or 5 each fails the export.
  for (const int filled : {0, 3, 5}) {
    gFillAnswer = filled;
    EXPECT_FALSE(EncodeExportUtf8With(FakeConvert, u"a\u00fc").has_value()) << filled;
  }
  // The globals are shared across tests, so the real filled count is restored for the tests that
  // follow.
  gFillAnswer = -2;
}

// ---- Message box ----------------------------------------------------------------------------

std::vector<std::wstring> gMessages;

// Logs owner, text, caption and type as one string and answers OK.
int WINAPI FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  gMessages.push_back(std::to_wstring(reinterpret_cast<std::uintptr_t>(owner)) + L"|" + text + L"|" + caption + L"|" +
                      std::to_wstring(type));
  return IDOK;
}

TEST(Outcome, OneMessageBoxOwnedByTheMainWindow) {
  const auto owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(77));
  gMessages.clear();
  ShowExportOutcome(owner, ExportOutcome::kCancelled, FakeMessageBox);
  // A cancelled export shows no box at all.
  EXPECT_TRUE(gMessages.empty());
  ShowExportOutcome(owner, ExportOutcome::kSaved, FakeMessageBox);
  ShowExportOutcome(owner, ExportOutcome::kFailed, FakeMessageBox);
  // Saved and failed each show one box. The owner is passed through unchanged, and the text and
  // type value differ between the two outcomes.
  EXPECT_EQ(gMessages, (std::vector<std::wstring>{L"77|HWID export saved.|Morvane HWID|64",
                                                  L"77|Could not save HWID export.|Morvane HWID|16"}));
}

// ---- Temporary names ------------------------------------------------------------------------

struct TemporaryCase {
  const char* name;
  std::wstring target;
  std::wstring expected;
};
void PrintTo(const TemporaryCase& c, std::ostream* os) { *os << c.name; }

class TemporaryNames : public testing::TestWithParam<TemporaryCase> {};

TEST_P(TemporaryNames, LieInTheTargetsFolder) {
  // The two numbers appear in the name as 1f and 3.
  EXPECT_EQ(TemporaryPathBeside(GetParam().target, 0x1f, 3), GetParam().expected);
}

const std::wstring kDeepFolder = L"C:\\" + std::wstring(240, L'd');

INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryNames,
    testing::Values(TemporaryCase{"Drive", L"C:\\Users\\a\\x.mvhwid", L"C:\\Users\\a\\~mvhwid-1f-3.tmp"},
                    TemporaryCase{"ForwardSlash", L"C:/Users/x.mvhwid", L"C:/Users/~mvhwid-1f-3.tmp"},
                    TemporaryCase{"Unc", L"\\\\server\\share\\x", L"\\\\server\\share\\~mvhwid-1f-3.tmp"},
                    TemporaryCase{"DriveRelative", L"C:x.mvhwid", L"C:~mvhwid-1f-3.tmp"},
                    TemporaryCase{"NameOnly", L"x.mvhwid", L"~mvhwid-1f-3.tmp"},
                    TemporaryCase{"TooLongForPlainForm", kDeepFolder + L"\\x",
                                  L"\\\\?\\" + kDeepFolder + L"\\~mvhwid-1f-3.tmp"},
                    TemporaryCase{"TooLongUnc", L"\\\\s\\" + std::wstring(250, L'u') + L"\\x",
                                  L"\\\\?\\UNC\\s\\" + std::wstring(250, L'u') + L"\\~mvhwid-1f-3.tmp"}),
    [](const testing::TestParamInfo<TemporaryCase>& p) { return std::string(p.param.name); });

}  // namespace
