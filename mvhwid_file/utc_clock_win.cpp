/*
 * Reads the current UTC time through GetSystemTime, or through a function passed in its place.
 */
#include "utc_clock_win.h"

UtcTime ReadUtcTime() { return ReadUtcTime(GetSystemTime); }

UtcTime ReadUtcTime(decltype(&GetSystemTime) getSystemTime) {
  SYSTEMTIME now = {};
  getSystemTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}
