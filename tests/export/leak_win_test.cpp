// Many exports in one process, saved and failed, leave no handle and no memory behind: the temporary
// file's handle, the target's and every buffer are released on every path.
#include <gtest/gtest.h>

#include "export_platform_win.h"
#include "support/process_usage_win.h"
#include "test_files_win.h"

using namespace export_test;

namespace {

// The real file calls; only the waits between attempts to replace a held target are skipped.
void WINAPI NoWait(DWORD) {}

struct Fixture {
  std::wstring folder = MakeTestFolder(L"leak");
  std::wstring target = folder + L"\\Morvane_J2534_HWID.mvhwid";
  ExportPlatform platform;

  Fixture() {
    platform = MakeExportPlatform(nullptr, ExportControls{});
    platform.chooseSavePath = [this] { return ToUtf16(target); };
    platform.readSelectedProduct = [] { return std::optional<std::u16string>(u"Tavren T-Bridge"); };
    platform.readName = [] { return std::u16string(u"J\u00fcrgen"); };
    platform.readEmail = [] { return std::u16string(u"j@example.com"); };
    platform.readPhone = [] { return std::u16string(u"+49 30"); };
    platform.readHwid = [] { return std::u16string(64, u'a'); };
    platform.writeFile = [](const std::u16string& path, std::string_view bytes) {
      FileApi api;
      api.sleep = NoWait;
      return WriteExportFile(ToWide(path), bytes, api);
    };
  }
  ~Fixture() { RemoveFolder(folder); }
};

TEST(ExportResources, SavedExportsReleaseEverything) {
  Fixture f;
  test_support::ExpectNoGrowth([&] { ASSERT_EQ(RunExport(f.platform), ExportOutcome::kSaved); }, 300);
  EXPECT_EQ(ListFolder(f.folder), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
}

TEST(ExportResources, FailedExportsReleaseEverything) {
  Fixture f;
  ASSERT_TRUE(WriteBytes(f.target, "old"));
  // Held without sharing: the temporary file is written, then the replace fails and it is deleted.
  const HANDLE held = CreateFileW(f.target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  test_support::ExpectNoGrowth([&] { ASSERT_EQ(RunExport(f.platform), ExportOutcome::kFailed); }, 300);
  CloseHandle(held);

  // Read-only: refused before anything is opened.
  SetFileAttributesW(f.target.c_str(), FILE_ATTRIBUTE_READONLY);
  test_support::ExpectNoGrowth([&] { ASSERT_EQ(RunExport(f.platform), ExportOutcome::kFailed); }, 300);
  SetFileAttributesW(f.target.c_str(), FILE_ATTRIBUTE_NORMAL);

  EXPECT_EQ(ReadBytes(f.target), "old");
  EXPECT_EQ(ListFolder(f.folder), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
}

}  // namespace
