// Real files, folders and processes for the export's Windows tests, in the throwaway Wine prefix.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/processes_win.h"

namespace export_test {

inline std::wstring ToWide(const std::u16string& text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::u16string ToUtf16(const std::wstring& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

inline std::string ReadBytes(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::wstring> ListFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found = {};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// A new empty folder in the prefix's temporary folder. Wine reuses small process IDs, so the name
// also carries the time; a folder that already exists would bring an earlier run's files into the
// test, and fails it.
inline std::wstring MakeTestFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  static unsigned counter = 0;
  const std::wstring folder = std::wstring(temp) + L"export-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter) + L"-" + name;
  if (!CreateDirectoryW(folder.c_str(), nullptr)) {
    const DWORD error = GetLastError();
    ADD_FAILURE() << "cannot make a new test folder (error " << error << ")";
  }
  return folder;
}

inline void RemoveFolder(const std::wstring& folder) {
  for (const std::wstring& name : ListFolder(folder)) {
    const std::wstring path = folder + L"\\" + name;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(path.c_str())) RemoveFolder(path);
  }
  RemoveDirectoryW(folder.c_str());
}

inline std::wstring OwnExePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

inline std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The ctest fixture's full tmpfs as a Windows path, holding old.mvhwid; empty where none was mounted.
inline std::wstring FullDiskFolder() {
  const std::wstring unixFolder = Environment(L"HWID_EXPORT_FULL_DISK");
  if (unixFolder.empty() || unixFolder[0] != L'/') return {};
  std::wstring folder = L"Z:" + unixFolder;
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  return GetFileAttributesW((folder + L"\\old.mvhwid").c_str()) != INVALID_FILE_ATTRIBUTES ? folder : std::wstring();
}

using test_support::RunProcess;
using test_support::StartProcess;

// This test program again, running only the named child test (the child tests skip unless started so).
inline std::wstring ChildCommandLine(const wchar_t* test) {
  return L"\"" + OwnExePath() + L"\" --gtest_filter=ChildProcess." + test;
}

}  // namespace export_test
