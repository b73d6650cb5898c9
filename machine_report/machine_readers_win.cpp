// The clock, Windows version and computer name on Windows: the export's own calls.
#include <windows.h>

#include "export_platform_win.h"
#include "machine_report.h"

MachinePlatform MakeMachinePlatform() {
  MachinePlatform platform;
  platform.readWindowsVersion = [] { return std::optional<WindowsVersion>(ReadWindowsVersion()); };
  platform.readUtcTime = [] { return ReadUtcTime(); };
  // The NetBIOS name, as %COMPUTERNAME% shows it and as the fleet recipe names the files.
  platform.readComputerName = [] {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length) || length == 0) return std::optional<std::string>();
    return EncodeExportUtf8(std::u16string(reinterpret_cast<const char16_t*>(name), length));
  };
  return platform;
}
