// The clock and host name outside Windows; there is no Windows version to report.
#include <unistd.h>

#include "machine_report.h"
#include "utc_clock.h"

MachinePlatform MakeMachinePlatform() {
  MachinePlatform platform;
  platform.readWindowsVersion = [] { return std::optional<WindowsVersion>(); };
  platform.readUtcTime = ReadUtcTime;
  platform.readComputerName = [] {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::optional<std::string>();
    return std::optional<std::string>(name);
  };
  return platform;
}
