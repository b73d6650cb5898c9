/*
 * Turns ledger times into day counts and back, and follows each seat back through what its
 * licences replaced to count its moves against the vendor's limits. Seats builds, once, a map from
 * each licence to the licences it superseded or was moved from. MovesOf walks that map backwards,
 * MovesWithin keeps the moves of the last 365 days, and LimitRefusal counts them. The rest
 * resolves --licence to a ledger entry and words its state for lines. Seats keeps string_views
 * into the LedgerState, so that state must outlive it unchanged.
 */
#include "seats.h"

#include <algorithm>

#include "hwid_derivation.h"
#include "licence_file.h"
#include "machines.h"
#include "terminal_text.h"

namespace {

// The day a licence spells its times with, or none.
std::optional<long> DayOfText(std::string_view time) {
  // A full licence time is tried first, then a bare date; text that is neither gives no day, and
  // callers drop it.
  UtcTime read;
  if (!ReadLicenceTime(time, read) && !ReadLicenceDate(time, read)) return std::nullopt;
  return DayNumber(read);
}

// Accepts only lowercase hex, because callers lower the text first; 64 characters is the length of
// a SHA-256 hex identity.
bool IsHex(std::string_view text) {
  return !text.empty() && text.size() <= 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

// The proleptic Gregorian calendar's day count (Howard Hinnant's days_from_civil).
long DayNumber(const UtcTime& time) {
  // Shifts the year to start in March, so that a leap day falls last. Traced for 1970-01-01: year
  // 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4*146097 + 135080 - 719468 =
  // 0.
  const long month = time.month;
  const long year = static_cast<long>(time.year) - (month <= 2 ? 1 : 0);
  const long era = year / 400;
  const long yearOfEra = year - era * 400;
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + static_cast<long>(time.day) - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Inverse of DayNumber; only year, month and day are set. Day 0 traces back to era 4, yearOfEra
// 369, dayOfYear 306, shifted 10, which gives month 1, day 1, year 1970.
UtcTime DayOf(long number) {
  number += 719468;
  const long era = number / 146097;
  const long dayOfEra = number - era * 146097;
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long shifted = (5 * dayOfYear + 2) / 153;
  const long month = shifted < 10 ? shifted + 3 : shifted - 9;
  UtcTime day;
  day.year = static_cast<std::uint16_t>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  day.month = static_cast<std::uint16_t>(month);
  day.day = static_cast<std::uint16_t>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  return day;
}

Seats::Seats(const LedgerState& ledger) : state(ledger) {
  // Both a supersession (renewal, correction) and a move lead from a new identity back to an old
  // one, so one map serves the walk.
  for (const auto& [old, by] : state.supersededBy) before[by].push_back(old);
  for (const LedgerMove& move : state.moves) before[move.newIdentity].push_back(move.old);
}

// Depth-first from `identity` back through every licence it replaced, collecting the move recorded
// under each identity reached.
std::vector<const LedgerMove*> Seats::MovesOf(std::string_view identity) const {
  std::vector<std::string_view> walk{identity};
  std::vector<std::string_view> seen{identity};
  std::vector<const LedgerMove*> moves;
  while (!walk.empty()) {
    const std::string_view at = walk.back();
    walk.pop_back();
    // movedFrom gives the index in moves of the move recorded under this identity.
    if (const auto move = state.movedFrom.find(std::string(at)); move != state.movedFrom.end()) {
      moves.push_back(&state.moves[move->second]);
    }
    const auto found = before.find(at);
    if (found == before.end()) continue;
    for (const std::string_view earlier : found->second) {
      // A correction may take the place of several; each licence is walked once.
      if (std::find(seen.begin(), seen.end(), earlier) != seen.end()) continue;
      seen.push_back(earlier);
      walk.push_back(earlier);
    }
  }
  // The ledger's order is the order they were made in.
  std::sort(moves.begin(), moves.end());
  return moves;
}

std::vector<const LedgerMove*> Seats::MovesWithin(std::string_view identity, const UtcTime& today) const {
  std::vector<const LedgerMove*> within;
  // The window is the 365 days ending today. For today = day 20000, moves on days 19636 through
  // 20000 count, and a move dated after today does not.
  const long last = DayNumber(today);
  for (const LedgerMove* move : MovesOf(identity)) {
    const std::optional<long> day = DayOfText(move->when);
    if (day && *day > last - kYearOfDays && *day <= last) within.push_back(move);
  }
  return within;
}

std::string LimitRefusal(const LedgerState& state, const Seats& seats, std::string_view identity, bool lost,
                         const UtcTime& today) {
  if (!state.limits) return {};
  // Lost-PC moves and ordinary moves have separate limits, and each move counts against only its
  // own kind.
  const std::optional<std::uint64_t>& limit = lost ? state.limits->lost : state.limits->moves;
  if (!limit) return {};
  std::vector<const LedgerMove*> counted;
  for (const LedgerMove* move : seats.MovesWithin(identity, today)) {
    if (move->lost == lost) counted.push_back(move);
  }
  if (counted.size() < *limit) return {};
  // Allowed again once enough of them are older than 365 days to leave room for one more.
  // Within the vector: there are at least as many as the limit.
  const LedgerMove* leaving = counted[counted.size() - static_cast<std::size_t>(*limit)];
  // With a limit of 2 and counted moves on days 100 and 300, leaving is the one on day 100. The
  // next move is allowed on day 465, the first day whose window no longer holds it.
  const long allowed = DayOfText(leaving->when).value_or(DayNumber(today)) + kYearOfDays;
  std::string why = std::string("the vendor's limit of ") + std::to_string(*limit) +
                    (lost ? " lost-PC move" : " move") + (*limit == 1 ? "" : "s") +
                    " in 365 days is reached: this seat ";
  for (std::size_t i = 0; i < counted.size(); ++i) {
    why += (i == 0 ? "" : i + 1 == counted.size() ? " and " : ", ") + MoveText(state, *counted[i]);
  }
  return why + "; the next move is allowed on " + FormatLicenceDate(DayOf(allowed)) +
         " (--override REASON moves it now)";
}

const LedgerLicence* NamedLicence(const Argument& named, const DeskLedger& ledger, const LicenceToolSystem& system,
                                  std::string& error, bool& usage) {
  const std::string text = AsciiLower(named.text);
  // Text is taken as an identity only when no file has that name, so a file named like hex still
  // names a file.
  if (IsHex(text) && !system.pathExists(named.path)) {
    // An exact identity wins before any prefix is tried.
    if (const LedgerLicence* exact = ledger.state.Find(text); exact != nullptr) return exact;
    const LedgerLicence* found = nullptr;
    for (const LedgerLicence& licence : ledger.state.licences) {
      if (!licence.identity.starts_with(text)) continue;
      if (found != nullptr) {
        error = "more than one licence's identity starts with " + Quoted(named.text) + ": give more of it";
        return nullptr;
      }
      found = &licence;
    }
    // Ambiguous and unknown identities leave `usage` unset, and only an unreadable file is a usage
    // error.
    if (found == nullptr) error = "no licence in " + Quoted(ledger.shown) + " has the identity " + Quoted(named.text);
    return found;
  }
  const FileRead read = system.readFile(named.path, kMaxLicenceFileSize + 1, true);
  if (!read.error.empty()) {
    usage = true;
    error = "cannot read " + PathOf(named) + ": " + read.error;
    return nullptr;
  }
  const ParsedLicence parsed = ParseLicence(read.bytes);
  if (!parsed.error.empty()) {
    error = PathOf(named) + " is no licence: " + ShownText(parsed.error);
    return nullptr;
  }
  // The identity is the SHA-256 of the signed text, the same key renew records licences under.
  const LedgerLicence* found = ledger.state.Find(Sha256Hex(parsed.signedText));
  if (found == nullptr) error = PathOf(named) + " is not in " + Quoted(ledger.shown) + ": this desk did not issue it";
  return found;
}

std::string NotCurrent(const DeskLedger& ledger, const LedgerLicence& licence) {
  const LedgerState& state = ledger.state;
  // Checked in this order: a test licence is reported as such even when it was also retired or
  // superseded.
  if (licence.test) return "it is a licence for testing, which counts for nothing";
  if (const auto retired = state.retired.find(licence.identity); retired != state.retired.end()) {
    return "it was " + RetiredText(state, retired->second);
  }
  if (!state.Current(licence)) {
    const LedgerLicence* current = CurrentOf(state, licence.identity);
    // "?" when the supersession chain reaches no current licence.
    return "the ledger has it superseded by " +
           Quoted(current != nullptr ? ledger.ShownFile(*current) : std::string("?"));
  }
  return {};
}

std::string ComputerOrHwid(const LedgerLicence& licence) {
  return licence.computer.empty() ? "HWID " + licence.hwid.substr(0, 8) : Quoted(licence.computer);
}

std::string MoveText(const LedgerState& state, const LedgerMove& move) {
  const LedgerLicence* old = state.Find(move.old);
  const LedgerLicence* now = state.Find(move.newIdentity);
  // The first ten characters of the move's time are taken as its day.
  std::string text = "moved on " + move.when.substr(0, 10) + " from " +
                     (old != nullptr ? ComputerOrHwid(*old) : std::string("?")) + " to " +
                     (now != nullptr ? ComputerOrHwid(*now) : std::string("?"));
  if (move.lost) text += " (lost)";
  if (!move.override.empty()) text += " (limits lifted: " + Quoted(move.override) + ")";
  return text;
}

std::string RetiredText(const LedgerState& state, const LedgerRetired& retired) {
  // The first move in ledger order out of this licence decides, so a licence a move retired is
  // reported as moved, not by its reason.
  for (const LedgerMove& move : state.moves) {
    if (move.old != retired.identity) continue;
    const LedgerLicence* now = state.Find(move.newIdentity);
    return "moved on " + move.when.substr(0, 10) + " to " + (now != nullptr ? ComputerOrHwid(*now) : "?") +
           (move.lost ? " (lost)" : "");
  }
  return "retired on " + retired.when.substr(0, 10) + " (" + Quoted(retired.reason) + ")";
}
