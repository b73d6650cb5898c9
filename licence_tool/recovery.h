// What a run that was stopped (killed, a power cut, a full disk) leaves behind, settled by the next run
// that writes the ledger, before it does anything else: while it holds the ledger no other run of the
// desk writes, so nothing it finds is in the making.
#pragma once

#include <string>
#include <vector>

#include "desk_ledger.h"

// Removes the temporary files of stopped runs in the ledger's folder, in `folders` (where this run will
// write) and beside every licence the unfinished run recorded; records as superseded a licence whose file
// a stopped run moved into superseded/ for a successor it recorded, as moved one for which it recorded
// another PC's licence on its terms, and puts back one it moved without recording either; names in `sendTo` the
// licences of an unfinished run that were never announced. One line on standard output for each thing it did. Empty, or
// why the ledger could not be written.
std::string SettleStoppedRun(DeskLedger& ledger, const std::vector<NativePath>& folders,
                             const LicenceToolSystem& system, SendTo& sendTo);

// Whether `made` is what a move of `old` makes: a current licence of another PC, for the same customer and
// product, on the old one's terms (last day, features).
bool MadeByMove(const LedgerState& state, const LedgerLicence& made, const LedgerLicence& old);

// Where a stopped run moved the licence's file: superseded/ beside it, under its name or a numbered one,
// holding the same signed text. Empty where none does.
NativePath MovedAside(const DeskLedger& ledger, const LedgerLicence& licence, const LicenceToolSystem& system);
