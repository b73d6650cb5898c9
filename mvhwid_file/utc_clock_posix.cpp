/*
 * Reads the current UTC time with gmtime_r, turning its years since 1900 and zero-based month into
 * calendar numbers.
 */
#include <ctime>

#include "utc_clock.h"

UtcTime ReadUtcTime() {
  const std::time_t now = std::time(nullptr);
  std::tm utc = {};
  gmtime_r(&now, &utc);
  return {static_cast<std::uint16_t>(utc.tm_year + 1900), static_cast<std::uint16_t>(utc.tm_mon + 1),
          static_cast<std::uint16_t>(utc.tm_mday),        static_cast<std::uint16_t>(utc.tm_hour),
          static_cast<std::uint16_t>(utc.tm_min),         static_cast<std::uint16_t>(utc.tm_sec)};
}
