// mvhwid-licence ledger limits, and what set-aside records of a retirement or a move whose line a crash
// cut off: the ledger's records about seats rather than licences.
#include "ledger_seats.h"

#include "recovery.h"
#include "seats.h"
#include "terminal_text.h"

namespace {

std::optional<std::uint64_t> LimitOf(const std::optional<Argument>& given, const std::optional<std::uint64_t>& was) {
  if (!given) return was;
  if (given->text == "none") return std::nullopt;
  return std::stoull(given->text);
}

std::string LimitText(const std::optional<std::uint64_t>& limit) {
  return limit ? std::to_string(*limit) : std::string("none");
}

// A licence the cut line retired: current still, its file gone from its place and found in superseded/.
const LedgerLicence* RetiredByCut(const DeskLedger& ledger, std::string_view identity, const LicenceToolSystem& system,
                                  NativePath& aside) {
  const LedgerLicence* licence = identity.size() == 64 ? ledger.state.Find(identity) : nullptr;
  if (licence == nullptr || !ledger.state.Current(*licence) || system.pathExists(ledger.FileOf(*licence))) {
    return nullptr;
  }
  aside = MovedAside(ledger, *licence, system);
  return aside.empty() ? nullptr : licence;
}

// The licence the cut move made: named by the cut line where it kept it whole, else the one the
// unfinished run recorded last with the old licence's terms on another PC.
const LedgerLicence* MadeByCut(const DeskLedger& ledger, std::string_view cut, const LedgerLicence& old) {
  const LedgerState& state = ledger.state;
  if (const LedgerLicence* named = state.Find(CutValue(cut, "new")); named != nullptr) return named;
  for (std::size_t index = state.licences.size(); index > state.licencesAtCheckpoint; --index) {
    const LedgerLicence& made = state.licences[index - 1];
    if (MadeByMove(state, made, old)) return &made;
  }
  return nullptr;
}

}  // namespace

std::string CutValue(std::string_view cut, std::string_view key) {
  const std::string start = "\"" + std::string(key) + "\":\"";
  const std::size_t at = cut.find(start);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + start.size();
  const std::size_t end = cut.find('"', from);
  if (end == std::string_view::npos) return {};
  const std::string_view value = cut.substr(from, end - from);
  // An escaped character would need the whole JSON reader: such a file is left to the next issue.
  return value.find('\\') == std::string_view::npos ? std::string(value) : std::string();
}

void RecordCutSeat(DeskLedger& ledger, std::string_view cut, const UtcTime& now, const LicenceToolSystem& system) {
  const bool retired = cut.find("\"record\":\"retired\"") != std::string_view::npos;
  const bool move = cut.find("\"record\":\"move\"") != std::string_view::npos;
  if (!retired && !move) return;
  NativePath aside;
  const LedgerLicence* old = RetiredByCut(ledger, CutValue(cut, retired ? "identity" : "old"), system, aside);
  if (old == nullptr) return;
  std::string when = CutValue(cut, "when");
  if (when.size() != 20) when = FormatLicenceTime(now);
  bool outside = false;
  const std::string moved = ledger.Recorded(aside, outside);
  const std::string file = ShownText(ledger.ShownFile(*old));
  if (retired) {
    std::string reason = CutValue(cut, "reason");
    if (reason.empty() || cut.find("\"moved\":") == std::string_view::npos) reason = "its reason was cut off";
    ledger.Add(ledger.RetiredLine({old->identity, when, reason, moved}));
    system.writeOut(file + ": recorded as retired, as the cut line had begun to\n");
    return;
  }
  const LedgerLicence* made = MadeByCut(ledger, cut, *old);
  if (made == nullptr) return;
  // Whether it was lost comes first in the line; an override's reason that the cut took is not known.
  ledger.Add(ledger.MoveLine({old->identity, made->identity, when, cut.find("\"lost\":true") != std::string_view::npos,
                              CutValue(cut, "override"), moved}));
  system.writeOut(file + ": recorded as moved to " + ShownText(ledger.ShownFile(*made)) +
                  ", as the cut line had begun to\n");
}

int Limits(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  DeskLedger ledger;
  if (!ledger.OpenForWriting(options, system, key.id, exit)) return exit;
  const auto trouble = [&](const std::string& error) { return Trouble(system, ledger.CannotWrite(error)); };
  SendTo sendTo;
  if (const std::string error = SettleStoppedRun(ledger, {}, system, sendTo); !error.empty()) return trouble(error);
  system.writeOut(sendTo.Lines());
  // What is not given stays as it was.
  const std::optional<LedgerLimits>& was = ledger.state.limits;
  const LedgerLimits limits{LimitOf(options.movesPerYear, was ? was->moves : std::nullopt),
                            LimitOf(options.lostPerYear, was ? was->lost : std::nullopt),
                            FormatLicenceTime(system.utcNow())};
  ledger.Add(ledger.LimitsLine(limits));
  if (const std::string error = ledger.Flush(); !error.empty()) return trouble(error);
  system.writeOut(ShownText(ledger.shown) + ": a seat's limits in 365 days: moves " + LimitText(limits.moves) +
                  ", moves from a lost PC " + LimitText(limits.lost) + "\n");
  if (const std::string error = ledger.Seal(key); !error.empty()) return trouble(error);
  return kExitDone;
}

std::string SeatsSummary(const LedgerState& state) {
  std::string summary = std::to_string(state.retired.size()) + " retired, " + std::to_string(state.moves.size()) +
                        (state.moves.size() == 1 ? " move" : " moves");
  if (state.limits) {
    summary += ", limits " + LimitText(state.limits->moves) + " moves and " + LimitText(state.limits->lost) +
               " lost in 365 days";
  }
  return summary;
}
