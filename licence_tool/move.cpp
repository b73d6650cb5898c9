// mvhwid-licence move: a seat moved to another PC. The licence the old one was (product, customer,
// features, last day) is issued for the machine the new file describes, and the old one is retired by
// the move; the vendor's limits count a seat's moves over 365 days.
#include "desk_ledger.h"
#include "issue_plan.h"
#include "licence_check.h"
#include "machines.h"
#include "recovery.h"
#include "seats.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

// What the ledger's current licences of the new PC say against the move: a clone, as issue refuses it,
// or the seat's product there already. Empty when nothing stands in its way.
std::string StandingOf(const DeskLedger& ledger, const LedgerLicence& old, const std::string& hwid,
                       const std::string& computer) {
  // A move onto the PC the licence is already on is refused before the ledger is searched.
  if (hwid == old.hwid) return "the new file is of the PC the licence is on already";
  const LedgerState& state = ledger.state;
  const auto sameHwid = state.byHwid.find(hwid);
  // No licence of any state was ever recorded for this HWID, so nothing can stand in the way.
  if (sameHwid == state.byHwid.end()) return {};
  const std::string customer = CustomerOf(old.customer, old.email);
  for (const std::size_t index : sameHwid->second) {
    const LedgerLicence& licence = state.licences[index];
    if (!state.Current(licence)) continue;
    // An empty computer name on either side counts as the same computer, so only two named
    // computers that differ are told apart.
    const bool sameComputer = licence.computer.empty() || computer.empty() || SameComputer(licence.computer, computer);
    const std::string holder = Quoted(licence.customer) +
                               (licence.computer.empty() ? "" : " for computer " + Quoted(licence.computer)) + " by " +
                               Quoted(ledger.ShownFile(licence));
    // The first current licence on this HWID for another customer, or for another named computer,
    // refuses the move as a clone; the order is that of `byHwid`.
    if (CustomerOf(licence.customer, licence.email) != customer || !sameComputer) {
      std::string why = "HWID ";
      why.append(hwid).append(" is licensed already to ").append(holder);
      return why.append(": a disk image copied, or one machine shared");
    }
    // Same customer and computer: only a current licence of the seat's own product blocks the
    // move, and the desk is told to retire the old one.
    if (licence.product == old.product) {
      return "the new PC holds this product's licence already, " + Quoted(ledger.ShownFile(licence)) +
             ": retire the old one instead";
    }
  }
  return {};
}

// The move's options: the old licence's terms, over what the new file says.
Options TermsOf(const Options& options, const LedgerLicence& old, bool tolerant) {
  // A copy of the desk's options with the old licence's product, customer, email, match and
  // features put over them, so the new file changes only the machine.
  Options terms = options;
  terms.product = Argument{old.product, {}};
  terms.customer = Argument{old.customer, {}};
  terms.email = Argument{old.email, {}};
  terms.match = Argument{tolerant ? "tolerant" : "exact", {}};
  terms.features = old.features;
  // Cleared first, so that a last day of "never", or one `ReadLicenceDate` cannot read, leaves the
  // new licence with none.
  terms.expiresDate.reset();
  UtcTime date;
  if (old.expires != "never" && ReadLicenceDate(old.expires, date)) terms.expiresDate = date;
  return terms;
}

}  // namespace

int Move(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  // The key comes first because the ledger is opened for writing under `key.id`.
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  DeskLedger ledger;
  if (!ledger.OpenForWriting(options, system, key.id, exit)) return exit;
  const UtcTime now = system.utcNow();
  const auto trouble = [&](const std::string& error) { return Trouble(system, ledger.CannotWrite(error)); };
  SendTo sendTo;
  std::string error;
  bool usage = false;
  const LedgerLicence* found = NamedLicence(*options.licence, ledger, system, error, usage);
  // Only a usage error returns here; any other failure to name a licence stays in `error` and is
  // reported after the stopped run is settled, below.
  if (found == nullptr && usage) return Usage(system, error);
  // What a stopped run left where this one writes; a dry run changes nothing.
  if (!options.dryRun) {
    std::vector<NativePath> folders;
    if (options.outDir) folders.push_back(system.absolutePath(options.outDir->path));
    // Without `--out-dir` the new file goes beside the old one, so that folder is the one a
    // stopped move would have written into.
    if (!options.outDir && found != nullptr) {
      const NativePath oldFile = ledger.FileOf(*found);
      folders.push_back(oldFile.substr(0, NameStart<PathChar>(oldFile)));
    }
    // Settling comes before anything is read from the ledger's state, since it may add superseded
    // or move records that change which licences are current.
    if (const std::string failed = SettleStoppedRun(ledger, folders, system, sendTo); !failed.empty()) {
      return trouble(failed);
    }
  }
  // Seals the run once it has said what it did.
  const auto sealed = [&](int code) {
    // The customers to send files to are printed before the seal; when sealing fails, the
    // trouble's exit code replaces `code`.
    system.writeOut(sendTo.Lines());
    if (options.dryRun) return code;
    if (const std::string failed = ledger.Seal(key); !failed.empty()) return trouble(failed);
    return code;
  };
  const std::string named = ShownText(ShownPath(options.licence->path));
  if (found != nullptr) error = NotCurrent(ledger, *found);
  if (!error.empty()) {
    system.writeErr(named + ": not moved: " + error + "\n");
    return sealed(kExitNotDone);
  }
  const LedgerLicence& old = *found;
  bool unreadable = false;
  const Input input = ReadInput({options.from->path, ShownPath(options.from->path), {}, true}, system, unreadable);
  if (unreadable) return Usage(system, PathOf(*options.from) + ": " + input.error);
  const std::string source = ShownText(input.file.shown);
  // A file that was read but yields no licence is a refusal, not a usage error: the run is sealed
  // with `kExitNotDone`.
  if (!input.error.empty()) {
    system.writeErr(named + ": not moved: " + source + " gives no licence: " + ShownText(input.error) + "\n");
    return sealed(kExitNotDone);
  }

  // The old licence's terms; its match where the new file can give it, as issue decides it.
  Options terms = TermsOf(options, old, old.match == "tolerant");
  std::vector<Planned> planned = PlanLicences({&input}, terms);
  std::optional<LicenceFields> fields = FieldsOf(planned.front(), terms, key.id, now, error);
  std::string note;
  // Only a tolerant old licence falls back to exact, and only on this refusal; the tolerant error
  // is kept in `note`, so the output says why the match changed.
  if (!fields && old.match == "tolerant" && error.starts_with("no tolerant licence: ")) {
    note = "; exact: " + ShownText(error);
    terms = TermsOf(options, old, false);
    planned = PlanLicences({&input}, terms);
    fields = FieldsOf(planned.front(), terms, key.id, now, error);
  }
  // `error` still holds the `FieldsOf` refusal when no fields were made, so `StandingOf` runs only
  // when there is an HWID to check.
  if (fields) error = StandingOf(ledger, old, fields->hwid, planned.front().computer);
  std::string lifted;
  if (error.empty()) {
    const Seats seats(ledger.state);
    // With an override reason a limit refusal is lifted, not raised: a refusal "A: B" adds "; A,
    // lifted: " and the quoted reason to the output.
    const std::string limit = LimitRefusal(ledger.state, seats, old.identity, options.lost, now);
    if (!limit.empty() && options.overrideReason)
      lifted = "; " + limit.substr(0, limit.find(':')) + ", lifted: " + Quoted(options.overrideReason->text);
    if (!limit.empty() && !options.overrideReason) error = limit;
  }
  if (!error.empty()) {
    system.writeErr(named + ": not moved to " + source + ": " + ShownText(error) + "\n");
    return sealed(kExitNotDone);
  }

  const NativePath oldFile = ledger.FileOf(old);
  NativePath out = options.outDir ? options.outDir->path : oldFile.substr(0, NameStart<PathChar>(oldFile));
  // A separator is added only when `out` is not empty and does not already end in one; an empty
  // `out` leaves the bare file name, relative to the working folder.
  if (!out.empty() && NameStart<PathChar>(out) != out.size()) out += PathChar(kBackslashSeparates ? '\\' : '/');
  out += NativePathOf(LicenceFileName(*fields, planned.front().computer));
  const std::string outShown = ShownText(ShownPath(out));
  const std::string how = " (" + std::string(IsTolerant(*fields) ? "tolerant" : "exact") + ", HWID " + fields->hwid +
                          ")" + (options.lost ? "; lost" : "") + lifted + note;
  // A dry run returns before any folder is made or anything is signed, and without sealing, since
  // it changed nothing.
  if (options.dryRun) {
    system.writeOut(named + ": would move to " + outShown + how + "; nothing was signed\n");
    return kExitDone;
  }
  if (options.outDir) {
    if (const std::string failed = system.ensureFolder(options.outDir->path); !failed.empty()) {
      return Usage(system, "--out-dir " + PathOf(*options.outDir) + ": " + failed);
    }
  }
  std::string identity;
  // `kAlreadyIssued` counts as written; `result.empty()` alone means this run made the file, and
  // only such a file is removed when a later step fails.
  const std::string result = WriteLicence(out, *fields, key, options, now, system, &identity);
  if (!result.empty() && result != kAlreadyIssued) {
    system.writeErr(named + ": not moved: cannot write " + Quoted(ShownPath(out)) + ": " + ShownText(result) + "\n");
    return sealed(kExitNotDone);
  }
  std::string why;
  const std::string moved = MoveAside(oldFile, system, why);
  // `moved` is the old file's new path, or empty when its file was already gone; `why` is set only
  // when moving it aside failed.
  if (!why.empty()) {
    if (result.empty()) system.removeFile(out);
    system.writeErr(named + ": not moved: " + why + "\n");
    return sealed(kExitNotDone);
  }
  // A licence there that the ledger does not know was written by a move that was stopped.
  const bool unrecorded = ledger.state.Find(identity) == nullptr;
  if (unrecorded) {
    bool outside = false;
    LedgerLicence made = LedgerRecordOf(*fields, ledger.Recorded(out, outside), planned.front().computer, false);
    made.outside = outside;
    made.identity = identity;
    made.from.push_back({input.file.shown, input.sha256});
    ledger.Add(ledger.LicenceLine(made));
  }
  ledger.Add(ledger.ReceivedLine({{input.file.shown, input.sha256}, identity, {}}));
  bool outside = false;
  // The move records the old file's aside path, or an empty one when that file was gone.
  ledger.Add(ledger.MoveLine({old.identity, identity, FormatLicenceTime(now), options.lost,
                              options.overrideReason ? options.overrideReason->text : "",
                              moved.empty() ? moved : ledger.Recorded(NativePathOf(moved), outside)}));
  // When the ledger cannot be written, the new file is removed (if this run wrote it) and the old
  // one is put back, and the run is not sealed.
  if (const std::string failed = ledger.Flush(); !failed.empty()) {
    if (result.empty()) system.removeFile(out);
    if (!moved.empty()) system.moveFile(NativePathOf(moved), oldFile);
    return Trouble(system, ledger.CannotWrite(failed) + "; " + named + " was not moved");
  }
  system.writeOut(
      named + ": moved to " + outShown + how +
      (moved.empty() ? "; the old one's file was gone" : "; the old one is retired, now " + ShownText(moved)) + "\n");
  // The customer is sent a file only when this run wrote it, or when the ledger had no record of
  // it.
  if (result.empty() || unrecorded) sendTo.Add(fields->customer, fields->email, ShownPath(out));
  return sealed(kExitDone);
}
