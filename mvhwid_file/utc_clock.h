// Now, in UTC to the second: the clock that the export's Created line and a licence's dates are read
// from, the same on every front end.
#pragma once

#include "export_record.h"

UtcTime ReadUtcTime();
