// The clock's one Windows call as a seam, so that tests can hand it a time of their choosing.
#pragma once

#include <windows.h>

#include "utc_clock.h"

UtcTime ReadUtcTime(decltype(&GetSystemTime) getSystemTime);
