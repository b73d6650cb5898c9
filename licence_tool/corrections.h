// What the desk decided of a PC's licence, kept: a correction changes only what it is asked to change
// and says all of it, a re-sent file of a licensed PC finds its licence, and a correction holds against
// every later spelling of the file it corrected.
#pragma once

#include <optional>
#include <string>

#include "desk_ledger.h"
#include "issue_plan.h"

// The current licence that a file named alone corrects: the one its bytes gave (`previous`), else the
// current licence of its PC (HWID, customer and computer) and product; null in a folder, or when there
// is none.
const LedgerLicence* CorrectedLicence(const Planned& p, const LedgerLicence* previous, const LedgerState& state);

// The fields of a planned licence, as FieldsOf makes them. A correction (`corrected` not null) takes from
// the typed options (`given`) and the file only what they give: the last day, the match, the features and
// the component digests that an export does not state stay the corrected licence's, since an export
// carries none of them and "never" is no decision of the desk's.
std::optional<LicenceFields> CorrectingFields(const Planned& p, const Options& options, const Options& given,
                                              const LedgerLicence* corrected, const std::string& keyId,
                                              const UtcTime& issued, const UtcTime& now, std::string& error);

// Every value that differs, "product: 'A' → 'B', match: tolerant → exact, expires: 2029-12-31 → never";
// empty when only the issue time does.
std::string ChangesOf(const LedgerLicence& from, const LedgerLicence& to);

// A licence that a file of a licensed PC asks for, with the current licence's last day, match and
// features, and its digests where the file states none: what a correction of `current` from that file
// would make unless the options said otherwise.
LedgerLicence AsFileSays(const LedgerLicence& current, const LedgerLicence& made);

// Why a licence about to be made would undo a correction the desk made of this PC's licence (its HWID,
// for the customer before or after the correction): it names a product, customer or e-mail address that
// the correction changed and the current licence still does not hold, and no typed option in `given`
// asks for it. Empty when no correction stands in its way.
std::string CorrectionHeld(const LedgerLicence& made, const DeskLedger& ledger, const Options& given);
