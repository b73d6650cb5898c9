// The home's Windows calls as a seam, so that tests can fail any of them.
#pragma once

#include <windows.h>

#include "licence_home.h"

// A file held open by a reader, an antivirus scanner or the search indexer refuses a replace or a read
// for a moment: each is tried again for about two seconds.
inline constexpr int kHomeRetries = 40;
inline constexpr DWORD kHomeRetryMs = 50;
// Marks are locked for a few reads and writes: a lock held longer is a process that hangs.
inline constexpr int kLockRetries = 500;
inline constexpr DWORD kLockRetryMs = 10;

// Every user of the PC may read, write and replace the files; SYSTEM and the administrators own them.
// Inheritable ACEs of %ProgramData% (the creator's own) are kept beside these.
inline constexpr wchar_t kHomeFolderSddl[] = L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";

struct HomeWinApi {
  decltype(&CreateFileW) createFile = CreateFileW;
  decltype(&ReadFile) readFile = ReadFile;
  decltype(&WriteFile) writeFile = WriteFile;
  decltype(&FlushFileBuffers) flushFileBuffers = FlushFileBuffers;
  decltype(&CloseHandle) closeHandle = CloseHandle;
  decltype(&MoveFileExW) moveFileEx = MoveFileExW;
  decltype(&DeleteFileW) deleteFile = DeleteFileW;
  decltype(&CreateDirectoryW) createDirectory = CreateDirectoryW;
  decltype(&GetFileAttributesW) getFileAttributes = GetFileAttributesW;
  decltype(&LockFileEx) lockFileEx = LockFileEx;
  decltype(&RegGetValueW) regGetValue = RegGetValueW;
  decltype(&GetEnvironmentVariableW) getEnvironmentVariable = GetEnvironmentVariableW;
  decltype(&Sleep) sleep = Sleep;
};

// %ProgramData% as Windows' profile list names it (the known folder's own source), else as the
// environment does.
std::optional<std::wstring> ReadProgramData(const HomeWinApi& api = {});

HomeFileSystem WindowsHomeFileSystem(const HomeWinApi& api = {});
