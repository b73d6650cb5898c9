// The Windows calls of the export, each table of functions a seam that tests can fill with wrappers
// around the real calls to inject failures.
#pragma once

#include <windows.h>
// commdlg.h needs the types of windows.h.
#include <commdlg.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "export_run.h"
#include "export_utf8_win.h"
#include "system_library_win.h"
#include "utc_clock_win.h"

inline constexpr wchar_t kDefaultExportFileName[] = L"Morvane_J2534_HWID.mvhwid";
inline constexpr wchar_t kExportCaption[] = L"Morvane HWID";
inline constexpr wchar_t kExportSavedText[] = L"HWID export saved.";
inline constexpr wchar_t kExportFailedText[] = L"Could not save HWID export.";

// The handles of the main window's controls that the export reads.
struct ExportControls {
  HWND productList = nullptr;
  HWND customerName = nullptr;
  HWND email = nullptr;
  HWND phone = nullptr;
  HWND hwid = nullptr;
};

// ---- Save dialog ----------------------------------------------------------------------------

using SavePathBuffer = std::array<wchar_t, MAX_PATH>;

// Puts the default file name into `path` and returns the dialog record that points at it.
OPENFILENAMEW FillSaveDialog(HWND owner, SavePathBuffer& path);
std::optional<std::u16string> ChooseSavePath(HWND owner, decltype(&GetSaveFileNameW) getSaveFileName);

// ---- Controls -------------------------------------------------------------------------------

struct ControlApi {
  decltype(&SendMessageW) sendMessage = SendMessageW;
  decltype(&GetWindowTextLengthW) getTextLength = GetWindowTextLengthW;
  decltype(&GetWindowTextW) getText = GetWindowTextW;
};
std::optional<std::u16string> ReadSelectedProduct(HWND productList, const ControlApi& api = {});
std::u16string ReadControlText(HWND window, const ControlApi& api = {});

// ---- Version and time -----------------------------------------------------------------------

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
// ntdll's RtlGetVersion, or null where it cannot be found.
RtlGetVersionFunction FindRtlGetVersion();

struct VersionApi {
  RtlGetVersionFunction (*findRtlGetVersion)() = FindRtlGetVersion;
  decltype(&GetVersionExW) getVersionEx = GetVersionExW;
};
// RtlGetVersion's numbers, else GetVersionExW's, else zeros.
WindowsVersion ReadWindowsVersion(const VersionApi& api = {});

// ---- File -----------------------------------------------------------------------------------

// Antivirus, the search indexer and sync clients open a freshly closed file for a moment without
// delete sharing: the replace is tried again for about a second on the errors that causes.
inline constexpr int kMoveRetries = 20;
inline constexpr DWORD kMoveRetryMs = 50;

struct FileApi {
  decltype(&GetFileAttributesW) getFileAttributes = GetFileAttributesW;
  decltype(&CreateFileW) createFile = CreateFileW;
  decltype(&WriteFile) writeFile = WriteFile;
  decltype(&FlushFileBuffers) flushFileBuffers = FlushFileBuffers;
  decltype(&CloseHandle) closeHandle = CloseHandle;
  decltype(&MoveFileExW) moveFileEx = MoveFileExW;
  decltype(&DeleteFileW) deleteFile = DeleteFileW;
  decltype(&Sleep) sleep = Sleep;
};

// A name for a temporary file in the target's folder, long-path form where the plain one would not fit.
std::wstring TemporaryPathBeside(const std::wstring& target, DWORD processId, unsigned attempt);

// Writes `bytes` to a new temporary file beside `target` and moves it over `target` in one step, trying
// the move again while another program holds the target for a moment. On any failure `target` is left
// exactly as it was and the temporary file is gone.
bool WriteExportFile(const std::wstring& target, std::string_view bytes, const FileApi& api = {});

// ---- Flow -----------------------------------------------------------------------------------

// The real Windows behind every function of the flow, owned by `owner`; the save dialog is the
// given GetSaveFileNameW (none: the user is taken to have cancelled).
ExportPlatform MakeExportPlatform(HWND owner, const ExportControls& controls,
                                  decltype(&GetSaveFileNameW) getSaveFileName = nullptr);

// The whole Export HWID command over the window's controls. comdlg32 is loaded from the system folder
// for the dialog's lifetime only, so that starting the program neither pays for it nor reads it
// from elsewhere; where it cannot be loaded the export fails as any other.
void ExportFromWindow(HWND owner, const ExportControls& controls, const LoaderApi& loader = {});

// One message box for a saved or failed export; a cancelled export shows nothing.
void ShowExportOutcome(HWND owner, ExportOutcome outcome, decltype(&MessageBoxW) messageBox = MessageBoxW);
