// The ledger's records about seats, for the ledger command: limits, and a retirement or a move whose
// line a crash cut off.
#pragma once

#include <string>
#include <string_view>

#include "desk_ledger.h"

// mvhwid-licence ledger limits.
int Limits(const Options& options, const LicenceToolSystem& system);

// Records the retirement or the move that the cut-off bytes had begun, where the files show it happened:
// the old licence's file in superseded/ (and for a move, the licence the run made recorded). A retirement's
// file has no successor there: without this, the next run would put it back.
void RecordCutSeat(DeskLedger& ledger, std::string_view cut, const UtcTime& now, const LicenceToolSystem& system);

// The JSON text of `key` in a line cut off, where the cut left it whole; empty otherwise.
std::string CutValue(std::string_view cut, std::string_view key);

// "2 retired, 1 move, limits 2 moves and 1 lost in 365 days", for ledger check.
std::string SeatsSummary(const LedgerState& state);
