// The clock and host name outside Windows; there is no Windows version to report.
#include <unistd.h>

#include <ctime>

#include "console.h"

namespace {

UtcTime ReadUtcTime() {
  const std::time_t now = std::time(nullptr);
  std::tm utc = {};
  gmtime_r(&now, &utc);
  // tm_year counts years since 1900 and tm_mon months from zero, so both are shifted to the
  // calendar numbers the Created line prints.
  return {static_cast<std::uint16_t>(utc.tm_year + 1900), static_cast<std::uint16_t>(utc.tm_mon + 1),
          static_cast<std::uint16_t>(utc.tm_mday),        static_cast<std::uint16_t>(utc.tm_hour),
          static_cast<std::uint16_t>(utc.tm_min),         static_cast<std::uint16_t>(utc.tm_sec)};
}

}  // namespace

void AddMachineReaders(ConsolePlatform& platform) {
  // Always an empty optional: this platform has no Windows version to give.
  platform.readWindowsVersion = [] { return std::optional<WindowsVersion>(); };
  platform.readUtcTime = ReadUtcTime;
  platform.readComputerName = [] {
    char name[256] = {};
    // One byte is held back so the name keeps a NUL even if gethostname truncates it; a failed
    // call or an empty name yields no computer name.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::optional<std::string>();
    return std::optional<std::string>(name);
  };
}
