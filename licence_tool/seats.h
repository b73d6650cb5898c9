// A seat: what a customer bought once, followed through its renewals, corrections and moves to other
// PCs. The vendor's limits count a seat's moves over the 365 days before a move.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "desk_ledger.h"

inline constexpr long kYearOfDays = 365;

// Days since 1970-01-01 of the time's day, and back.
long DayNumber(const UtcTime& time);
UtcTime DayOf(long number);

class Seats {
 public:
  explicit Seats(const LedgerState& ledger);
  // The moves of the seat that `identity` holds now or held once, oldest first: every move that led to it.
  std::vector<const LedgerMove*> MovesOf(std::string_view identity) const;
  // Of those, the ones on the 365 days up to `today` (today among them).
  std::vector<const LedgerMove*> MovesWithin(std::string_view identity, const UtcTime& today) const;

 private:
  const LedgerState& state;
  std::unordered_map<std::string_view, std::vector<std::string_view>> before;  // a licence: those it replaced
};

// Why the vendor's limits refuse a move of the seat today (naming the moves that count and the first day
// a move is allowed again); empty when they allow it or the ledger records none.
std::string LimitRefusal(const LedgerState& state, const Seats& seats, std::string_view identity, bool lost,
                         const UtcTime& today);

// The licence that --licence names, by its file or its identity (or a start of it that one licence alone
// has); nullptr after setting `error`, a usage error where `usage` is set.
const LedgerLicence* NamedLicence(const Argument& named, const DeskLedger& ledger, const LicenceToolSystem& system,
                                  std::string& error, bool& usage);

// Why a licence cannot be retired or moved: superseded, retired already, for testing. Empty when current.
std::string NotCurrent(const DeskLedger& ledger, const LedgerLicence& licence);

// "PC-1", or the HWID's start for a licence that knows no computer.
std::string ComputerOrHwid(const LedgerLicence& licence);

// The seat's move as a line's part: "moved on DAY from 'PC-1' to 'PC-2'", lost, the override.
std::string MoveText(const LedgerState& state, const LedgerMove& move);

// "retired on DAY ('reason')", or "moved on DAY to 'PC-2'" for a licence a move retired.
std::string RetiredText(const LedgerState& state, const LedgerRetired& retired);
