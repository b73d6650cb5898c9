// The share's folders through Wine's own calls: folders made on a real drive, a drive letter and a
// server that are not there, and the failures only the seam can make.
#include <gtest/gtest.h>
#include <windows.h>

#include "share_folders_win.h"

namespace {

std::u16string U16(const std::wstring& text) { return {text.begin(), text.end()}; }

class WineFolders : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    base_ = std::wstring(temp) + L"share_folders_wine_test-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
  }
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) RemoveDirectoryW(it->c_str());
    RemoveDirectoryW(base_.c_str());
  }

  std::wstring base_;
  std::vector<std::wstring> made_;
};

TEST_F(WineFolders, TheLastFolderOfAShareIsMadeBesideWhatIsThere) {
  const std::wstring customer = base_ + L"\\M\u00fcller & S\u00f6hne";
  const std::wstring share = customer + L"\\HWID Sammlung";
  made_ = {customer, share};
  ASSERT_TRUE(CreateDirectoryW(customer.c_str(), nullptr));
  EXPECT_EQ(MakeFolders(U16(share), PathStyle::kWindows, WindowsFolderCalls()), "");
  EXPECT_NE(GetFileAttributesW(share.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(MakeFolders(U16(share + L"\\"), PathStyle::kWindows, WindowsFolderCalls()), "") << "there already";
}

TEST(WineRoots, ADriveOrServerThatIsNotThereIsNamed) {
  // A letter that no drive of this prefix has.
  const DWORD drives = GetLogicalDrives();
  wchar_t letter = L'Z';
  while (letter > L'D' && (drives & (1u << (letter - L'A'))) != 0) --letter;
  ASSERT_GT(letter, L'D');
  const std::wstring drive = std::wstring(1, letter) + L":";
  EXPECT_EQ(MakeFolders(U16(drive + L"\\hwid\\2026"), PathStyle::kWindows, WindowsFolderCalls()),
            "the drive '" + std::string(1, static_cast<char>(letter)) + ":' cannot be reached");
  const std::string server = MakeFolders(u"\\\\nosuchserver\\hwid\\2026", PathStyle::kWindows, WindowsFolderCalls());
  EXPECT_TRUE(server.starts_with("the server share '\\\\nosuchserver\\hwid' cannot be reached")) << server;
}

// What Wine's calls do not do on request: a folder that cannot be made, and one that another PC of the
// fleet made a moment before this one.
DWORD gCreateError = ERROR_SUCCESS;
BOOL WINAPI FailingCreate(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  if (gCreateError == ERROR_ALREADY_EXISTS) CreateDirectoryW(path, security);
  SetLastError(gCreateError);
  return FALSE;
}

TEST_F(WineFolders, FailuresOfTheCallsAreNamedOrPassedBy) {
  FolderApi api;
  api.createDirectory = FailingCreate;
  const std::wstring share = base_ + L"\\hwid";
  made_ = {share};
  gCreateError = ERROR_ACCESS_DENIED;
  EXPECT_EQ(MakeFolders(U16(share), PathStyle::kWindows, WindowsFolderCalls(api)),
            "cannot create the folder '" + std::string(share.begin(), share.end()) +
                "': " + WindowsErrorText(ERROR_ACCESS_DENIED));
  // Wine's own text, its closing full stop dropped; a number without a text is still named.
  EXPECT_EQ(WindowsErrorText(ERROR_ACCESS_DENIED), "Access denied (error 5)");
  EXPECT_EQ(WindowsErrorText(0x2000FFFF), "Windows error (error 536936447)");
  gCreateError = ERROR_ALREADY_EXISTS;
  EXPECT_EQ(MakeFolders(U16(share), PathStyle::kWindows, WindowsFolderCalls(api)), "");
  // Already there, and a file: the next look says so.
  const std::wstring file = base_ + L"\\PC-7.mvhwid";
  made_.push_back(file);
  CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_EQ(MakeFolders(U16(file + L"\\x"), PathStyle::kWindows, WindowsFolderCalls(api)),
            "'" + std::string(file.begin(), file.end()) + "' is not a folder");
  DeleteFileW(file.c_str());
  gCreateError = ERROR_SUCCESS;
}

UINT WINAPI NoWindowsFolder(LPWSTR, UINT) { return 0; }
// Too long for the buffer: the call says how long, and what it left in the buffer is no answer.
UINT WINAPI WindowsFolderTooLong(LPWSTR buffer, UINT) {
  lstrcpynW(buffer, L"C:", 3);
  return MAX_PATH + 10;
}
UINT WINAPI WindowsOnAServer(LPWSTR buffer, UINT size) {
  const wchar_t path[] = L"\\\\srv\\windows";
  lstrcpynW(buffer, path, static_cast<int>(size));
  return static_cast<UINT>(std::size(path) - 1);
}

TEST(WineLocalRecord, IsProgramDataMorvaneHwidOnTheSystemDrive) {
  EXPECT_EQ(WindowsLocalRecordFolder(), u"C:\\ProgramData\\Morvane\\HWID");
  FolderApi api;
  api.getSystemWindowsDirectory = NoWindowsFolder;
  EXPECT_EQ(WindowsLocalRecordFolder(api), std::nullopt);
  api.getSystemWindowsDirectory = WindowsOnAServer;
  EXPECT_EQ(WindowsLocalRecordFolder(api), std::nullopt);
  api.getSystemWindowsDirectory = WindowsFolderTooLong;
  EXPECT_EQ(WindowsLocalRecordFolder(api), std::nullopt);
}

}  // namespace
