// The Windows calls behind the share's folders, a seam that tests fill with wrappers around the real
// calls to inject failures.
#pragma once

#include <windows.h>

#include <string>

#include "share_folders.h"

struct FolderApi {
  decltype(&GetFileAttributesW) getFileAttributes = GetFileAttributesW;
  decltype(&CreateDirectoryW) createDirectory = CreateDirectoryW;
  decltype(&GetSystemWindowsDirectoryW) getSystemWindowsDirectory = GetSystemWindowsDirectoryW;
};

FolderCalls WindowsFolderCalls(const FolderApi& api = {});

std::optional<std::u16string> WindowsLocalRecordFolder(const FolderApi& api = {});

// Windows' own text for an error, on one line and shown as strangers' text is, with its number:
// "Access denied (error 5)".
std::string WindowsErrorText(DWORD error);
