// The Windows line under a prefix that plays Windows 10: the export records what ntdll reports,
// not the 6.2 that GetVersionExW tells a program whose manifest lists no supported versions.
#include <gtest/gtest.h>

#include "export_platform_win.h"
#include "test_files_win.h"

using namespace export_test;

namespace {

TEST(WindowsLine, CarriesTheTrueVersionOfWindows10) {
  const std::wstring folder = MakeTestFolder(L"version");
  const std::wstring target = folder + L"\\version.mvhwid";
  // The version is read when a process starts: the export runs in a child started after the change.
  ASSERT_EQ(RunProcess(L"winecfg.exe -v win10"), 0u);
  SetEnvironmentVariableW(L"HWID_EXPORT_VERSION_FILE", target.c_str());
  const DWORD child = RunProcess(ChildCommandLine(L"ExportUnderThisPrefix"));
  SetEnvironmentVariableW(L"HWID_EXPORT_VERSION_FILE", nullptr);
  // Other test programs share the prefix and expect its default.
  EXPECT_EQ(RunProcess(L"winecfg.exe -v win7"), 0u);

  EXPECT_EQ(child, 0u);
  const std::string bytes = ReadBytes(target);
  EXPECT_NE(bytes.find("\r\nWindows=Windows 10.0 build 18362\r\nCreated="), std::string::npos) << bytes;
  RemoveFolder(folder);
}

TEST(ChildProcess, ExportUnderThisPrefix) {
  const std::wstring target = Environment(L"HWID_EXPORT_VERSION_FILE");
  if (target.empty()) GTEST_SKIP() << "runs only as the child of CarriesTheTrueVersionOfWindows10";
  ExportPlatform platform = MakeExportPlatform(nullptr, {});
  platform.chooseSavePath = [&target] { return ToUtf16(target); };
  EXPECT_EQ(RunExport(platform), ExportOutcome::kSaved);

  // Without ntdll's answer the line would have carried this.
  const WindowsVersion told = ReadWindowsVersion({[] { return RtlGetVersionFunction{}; }});
  EXPECT_EQ(told.windowsMajor, 6u);
  EXPECT_EQ(told.windowsMinor, 2u);
  EXPECT_EQ(told.windowsBuild, 9200u);
}

}  // namespace
