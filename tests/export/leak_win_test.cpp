// Many exports in one process, saved and failed, leave no handle and no memory behind: the temporary
// file's handle, the target's and every buffer are released on every path.
#include <gtest/gtest.h>

#include "export_platform_win.h"
#include "support/process_usage_win.h"
#include "test_files_win.h"

using namespace export_test;

namespace {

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
  }
  ~Fixture() { RemoveFolder(folder); }
};

template <typename F>
void ExpectNoGrowth(F work) {
  for (int i = 0; i < 20; ++i) work();  // let the heap and the loader settle first
  const auto before = test_support::MeasureProcessUsage();
  for (int i = 0; i < 300; ++i) work();
  const auto after = test_support::MeasureProcessUsage();
  ASSERT_GT(before.handles, 0u);
  EXPECT_EQ(after.handles, before.handles);
  EXPECT_LT(after.privateBytes, before.privateBytes + 256 * 1024)
      << before.privateBytes << " -> " << after.privateBytes;
}

TEST(ExportResources, SavedExportsReleaseEverything) {
  Fixture f;
  ExpectNoGrowth([&] { ASSERT_EQ(RunExport(f.platform), ExportOutcome::kSaved); });
  EXPECT_EQ(ListFolder(f.folder), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
}

TEST(ExportResources, FailedExportsReleaseEverything) {
  Fixture f;
  ASSERT_TRUE(WriteBytes(f.target, "old"));
  // Held without sharing: the temporary file is written, then the replace fails and it is deleted.
  const HANDLE held = CreateFileW(f.target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ExpectNoGrowth([&] { ASSERT_EQ(RunExport(f.platform), ExportOutcome::kFailed); });
  CloseHandle(held);

  // Read-only: refused before anything is opened.
  SetFileAttributesW(f.target.c_str(), FILE_ATTRIBUTE_READONLY);
  ExpectNoGrowth([&] { ASSERT_EQ(RunExport(f.platform), ExportOutcome::kFailed); });
  SetFileAttributesW(f.target.c_str(), FILE_ATTRIBUTE_NORMAL);

  EXPECT_EQ(ReadBytes(f.target), "old");
  EXPECT_EQ(ListFolder(f.folder), std::vector<std::wstring>{L"Morvane_J2534_HWID.mvhwid"});
}

}  // namespace
