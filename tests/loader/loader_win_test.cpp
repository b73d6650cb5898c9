// Where DLLs come from: the search restricted at start, and every DLL we load taken from the system
// folder, on loaders with and without the search flags. The loader calls are wrapped, not faked:
// each recorded call also goes to Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwid_derivation.h"
#include "platform_win.h"
#include "system_library_win.h"

namespace {

struct Recorded {
  bool withoutSearchFlags = false;  // the loader of a Windows 7 without its 2011 update
  std::string missingFunction;      // GetProcAddress answers null for this name
  bool loadFails = false;
  std::vector<DWORD> defaultDirectories;
  std::vector<std::wstring> dllDirectories;
  std::vector<std::wstring> loadedNames;
  std::vector<DWORD> loadFlags;
};
Recorded gRecorded;

BOOL WINAPI RecordSetDefaultDllDirectories(DWORD flags) {
  gRecorded.defaultDirectories.push_back(flags);
  return TRUE;  // not passed on: the test process keeps its own search order
}

BOOL WINAPI RecordSetDllDirectory(LPCWSTR path) {
  gRecorded.dllDirectories.emplace_back(path == nullptr ? L"<null>" : path);
  return TRUE;
}

FARPROC WINAPI FindProc(HMODULE module, LPCSTR name) {
  const std::string wanted = name;
  if (wanted == gRecorded.missingFunction) return nullptr;
  if (gRecorded.withoutSearchFlags && (wanted == "AddDllDirectory" || wanted == "SetDefaultDllDirectories")) {
    return nullptr;
  }
  if (wanted == "SetDefaultDllDirectories") {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(RecordSetDefaultDllDirectories));
  }
  return GetProcAddress(module, name);
}

HMODULE WINAPI LoadLibrary(LPCWSTR name, HANDLE file, DWORD flags) {
  gRecorded.loadedNames.emplace_back(name);
  gRecorded.loadFlags.push_back(flags);
  if (gRecorded.loadFails) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return LoadLibraryExW(name, file, flags);
}

LoaderApi RecordingLoader(bool withoutSearchFlags = false, std::string missingFunction = {}, bool loadFails = false) {
  gRecorded = {};
  gRecorded.withoutSearchFlags = withoutSearchFlags;
  gRecorded.missingFunction = std::move(missingFunction);
  gRecorded.loadFails = loadFails;
  LoaderApi api;
  api.getProcAddress = FindProc;
  api.loadLibraryEx = LoadLibrary;
  api.setDllDirectory = RecordSetDllDirectory;
  return api;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

TEST(DllSearch, RestrictedToTheSystemFolderAndNeverTheCurrentDirectory) {
  RestrictDllSearchToSystemFolder(RecordingLoader());
  EXPECT_EQ(gRecorded.defaultDirectories, std::vector<DWORD>{LOAD_LIBRARY_SEARCH_SYSTEM32});
  EXPECT_EQ(gRecorded.dllDirectories, std::vector<std::wstring>{L""});
}

TEST(DllSearch, WithoutTheLoaderUpdateTheCurrentDirectoryIsStillRemoved) {
  RestrictDllSearchToSystemFolder(RecordingLoader(true));
  EXPECT_TRUE(gRecorded.defaultDirectories.empty());
  EXPECT_EQ(gRecorded.dllDirectories, std::vector<std::wstring>{L""});
}

TEST(SystemLibrary, LoadedByNameFromTheSystemFolderWhereTheFlagIsKnown) {
  const UniqueModule module = LoadSystemLibrary(L"bcrypt.dll", RecordingLoader());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(gRecorded.loadedNames, std::vector<std::wstring>{L"bcrypt.dll"});
  EXPECT_EQ(gRecorded.loadFlags, std::vector<DWORD>{LOAD_LIBRARY_SEARCH_SYSTEM32});
}

TEST(SystemLibrary, LoadedByItsFullSystemPathWhereTheFlagIsUnknown) {
  const UniqueModule module = LoadSystemLibrary(L"bcrypt.dll", RecordingLoader(true));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(gRecorded.loadedNames, std::vector<std::wstring>{SystemFolder() + L"\\bcrypt.dll"});
  EXPECT_EQ(gRecorded.loadFlags, std::vector<DWORD>{LOAD_WITH_ALTERED_SEARCH_PATH});
}

// GetSystemDirectoryW answers 0 when it fails and the size it needs when the folder does not fit. Either
// way there is no folder to put before the name, and "\\bcrypt.dll" alone would be looked for at the root
// of the current drive, where anyone may have put one.
struct FolderAnswer {
  const char* name;
  UINT length;
};
void PrintTo(const FolderAnswer& a, std::ostream* os) { *os << a.name; }
FolderAnswer gFolderAnswer;
int gFolderCalls = 0;

UINT WINAPI AnswerSystemFolder(LPWSTR, UINT) {
  ++gFolderCalls;
  if (gFolderAnswer.length == 0) SetLastError(ERROR_ACCESS_DENIED);
  return gFolderAnswer.length;
}

class UnreadableSystemFolder : public testing::TestWithParam<FolderAnswer> {};

TEST_P(UnreadableSystemFolder, LoadsNothingAndAsksForNoName) {
  gFolderAnswer = GetParam();
  gFolderCalls = 0;
  LoaderApi loader = RecordingLoader(true);
  loader.getSystemDirectory = AnswerSystemFolder;
  EXPECT_EQ(LoadSystemLibrary(L"bcrypt.dll", loader), nullptr);
  EXPECT_EQ(Sha256HexLoading(loader, "abc"), "");
  EXPECT_EQ(gFolderCalls, 2);
  EXPECT_EQ(gRecorded.loadedNames, std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(Answers, UnreadableSystemFolder,
                         testing::Values(FolderAnswer{"Fails", 0}, FolderAnswer{"TooLong", MAX_PATH + 1}),
                         [](const testing::TestParamInfo<FolderAnswer>& p) { return std::string(p.param.name); });

// A hashing provider that cannot be reached is a failed one: no HWID, never a wrong one.
class UnreachableProvider : public testing::TestWithParam<const char*> {};

TEST_P(UnreachableProvider, GivesNoHwid) {
  const std::string missing = GetParam();
  const LoaderApi loader = RecordingLoader(false, missing, missing == "<no dll>");
  EXPECT_EQ(Sha256HexLoading(loader, "abc"), "");
  EXPECT_EQ(gRecorded.loadedNames, std::vector<std::wstring>{L"bcrypt.dll"});
}

INSTANTIATE_TEST_SUITE_P(Loading, UnreachableProvider,
                         testing::Values("<no dll>", "BCryptOpenAlgorithmProvider", "BCryptGetProperty",
                                         "BCryptCreateHash", "BCryptHashData", "BCryptFinishHash", "BCryptDestroyHash",
                                         "BCryptCloseAlgorithmProvider"));

TEST(SystemLibrary, HashesWithTheLoadedProvider) {
  EXPECT_EQ(Sha256HexLoading(RecordingLoader(), "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256HexLoading(RecordingLoader(true), "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
