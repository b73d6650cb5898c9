// mvhwid-licence issue: one licence per PC among the files given, over a folder or one file. A PC's
// report and its export give one licence, from the report; an HWID under two computers or customers
// gives none unless the desk allows clones.
#include <algorithm>
#include <set>

#include "component_digest.h"
#include "corrections.h"
#include "desk_ledger.h"
#include "hwid_derivation.h"
#include "issue_plan.h"
#include "licence_check.h"
#include "machines.h"
#include "recovery.h"
#include "seats.h"
#include "stated_identity.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

// Every signed value that the ledger keeps but the issue time.
bool SameButIssued(const LedgerLicence& a, const LedgerLicence& b) {
  return a.product == b.product && a.customer == b.customer && a.email == b.email && a.hwid == b.hwid &&
         a.match == b.match && a.guid == b.guid && a.systemUuid == b.systemUuid && a.cpu == b.cpu &&
         a.expires == b.expires && a.features == b.features;
}

// What the ledger says of a licence about to be made: the same one issued before, the licences it
// corrects, or why it may not be made.
struct Standing {
  const LedgerLicence* already = nullptr;
  std::vector<const LedgerLicence*> supersedes;
  std::string refusal;
  std::string clones;  // the other customers' or computers' licences of this HWID that --allow-clones let stand
};

// `previous` is the current licence of the file named alone, which this one corrects unless it is the
// same. Only current licences count: superseded and test licences hold for nobody. In a folder, a file of
// a licensed PC that asks for nothing its licence does not hold is that licence, whatever the run's
// options set for new licences; and what the desk corrected holds unless a typed option (`given`) says
// otherwise.
Standing StandingOf(const LedgerLicence& made, const LedgerLicence* previous, bool named, const DeskLedger& ledger,
                    const Options& given) {
  const LedgerState& state = ledger.state;
  const bool allowClones = given.allowClones;
  Standing standing;
  const std::string customer = CustomerOf(made.customer, made.email);
  const auto sameHwid = state.byHwid.find(made.hwid);
  const std::vector<std::size_t> none;
  // The last licence of this PC and product that was retired, where no current one took its place.
  const LedgerLicence* retired = nullptr;
  bool currentOfProduct = false;
  for (const std::size_t index : sameHwid != state.byHwid.end() ? sameHwid->second : none) {
    const LedgerLicence& licence = state.licences[index];
    if (state.retired.count(licence.identity) && licence.product == made.product) retired = &licence;
    if (!state.Current(licence) || &licence == previous) continue;
    currentOfProduct = currentOfProduct || licence.product == made.product;
    // A licence rebuilt from its file knows no computer: it is this PC's unless the customer differs.
    const bool sameComputer =
        licence.computer.empty() || made.computer.empty() || SameComputer(licence.computer, made.computer);
    if (CustomerOf(licence.customer, licence.email) != customer || !sameComputer) {
      const std::string holder = Quoted(licence.customer) +
                                 (licence.computer.empty() ? "" : " for computer " + Quoted(licence.computer)) +
                                 " by " + Quoted(ledger.ShownFile(licence));
      if (allowClones) {
        standing.clones += (standing.clones.empty() ? "" : ", ") + holder;
        continue;
      }
      // A correction of this PC's customer is no clone: the file names whom the desk corrected.
      if (standing.refusal = CorrectionHeld(made, ledger, given); !standing.refusal.empty()) return standing;
      standing.refusal = "HWID " + made.hwid + " is licensed already to " + holder +
                         ": a disk image copied, or one machine shared (--allow-clones issues one licence for it "
                         "anyway)";
      return standing;
    }
    if (licence.product != made.product) continue;
    const LedgerLicence asked = AsFileSays(licence, made);
    if (SameButIssued(licence, made) || (!named && SameButIssued(licence, asked))) {
      standing.already = &licence;
    } else if (named) {
      standing.supersedes.push_back(&licence);
    } else {
      standing.refusal = "the licence " + Quoted(ledger.ShownFile(licence)) +
                         " for this PC and product stands in its way (" + ChangesOf(licence, asked) +
                         "): give this file alone with --from to correct it";
      return standing;
    }
  }
  if (retired != nullptr && !currentOfProduct && !named) {
    standing.refusal = "the licence " + Quoted(ledger.ShownFile(*retired)) + " for this PC and product " +
                       RetiredText(state, state.retired.at(retired->identity)) +
                       ": give this file alone with --from to issue anew";
    return standing;
  }
  if (previous != nullptr) {
    if (SameButIssued(*previous, made)) {
      standing.already = previous;
    } else {
      standing.supersedes.push_back(previous);
    }
  }
  if (standing.already != nullptr) {
    standing.supersedes.clear();
  } else if (standing.supersedes.empty()) {
    standing.refusal = CorrectionHeld(made, ledger, given);
  }
  return standing;
}

// A handled file named alone is corrected: what the options do not say of what a file names, the licence
// it gave says. The values no file names stay that licence's too (CorrectingFields).
Options Corrected(const Options& options, const LedgerLicence& previous) {
  Options corrected = options;
  if (!corrected.product) corrected.product = Argument{previous.product, {}};
  if (!corrected.customer) corrected.customer = Argument{previous.customer, {}};
  if (!corrected.email) corrected.email = Argument{previous.email, {}};
  return corrected;
}

// Whether what the ledger recorded of a file still stands: a licence whose file is gone is made again,
// and a file that met trouble of ours (in ledgers written before that was kept apart) is tried again.
bool Settled(const DeskLedger& ledger, const LedgerReceived& received, const LicenceToolSystem& system) {
  if (received.licence.empty()) {
    for (const std::string_view ours : {"cannot write ", "cannot read", "cannot move ", "cannot make "}) {
      if (received.refusal.starts_with(ours)) return false;
    }
    return true;
  }
  const LedgerLicence* current = CurrentOf(ledger.state, received.licence);
  // A retired licence's file is in superseded/: it stays there.
  return current == nullptr || ledger.state.retired.count(current->identity) ||
         system.pathExists(ledger.FileOf(*current));
}

// Records that the files gave this licence, or why they gave none; a refusal only for a file the ledger
// has not handled, so that a refused correction does not forget the licence the file gave.
void RecordReceived(DeskLedger& ledger, const std::vector<const Input*>& files, const std::string& licence,
                    const std::string& refusal) {
  for (const Input* input : files) {
    if (input->sha256.empty()) continue;
    const auto known = ledger.state.received.find(input->sha256);
    if (known != ledger.state.received.end() && (!licence.empty() ? known->second.licence == licence : true)) continue;
    ledger.Add(ledger.ReceivedLine({{input->file.shown, input->sha256}, licence, licence.empty() ? refusal : ""}));
  }
}

}  // namespace

int Issue(const Options& givenOptions, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(givenOptions, system, key, exit)) return exit;
  DeskLedger ledger;
  if (!ledger.OpenForWriting(givenOptions, system, key.id, exit)) return exit;
  const UtcTime now = system.utcNow();
  UtcTime issued;
  if (const std::string error = LicenceDates(givenOptions, now, issued); !error.empty()) {
    return Usage(system, error);
  }
  std::vector<FoundFile> files;
  system.collectFiles(givenOptions.from->path, files);
  if (files.empty()) return Usage(system, "no *.mvhwid, *.json or *.txt files in " + PathOf(*givenOptions.from));
  const bool oneFile = files.size() == 1 && files[0].named;
  if (givenOptions.out && !oneFile) return Usage(system, "--out names one licence: use --out-dir for a folder");
  // Standard input has no folder to write the licence beside.
  if (oneFile && !givenOptions.out && !givenOptions.outDir && files[0].path == kStandardInput) {
    return Usage(system, "a licence from standard input needs --out FILE or --out-dir DIR");
  }

  bool unreadable = false;
  std::vector<Input> inputs;
  inputs.reserve(files.size());
  std::size_t handled = 0;
  const LedgerLicence* previous = nullptr;  // the current licence of a handled file named alone
  for (const FoundFile& file : files) {
    inputs.push_back(ReadInput(file, system, unreadable));
    Input& input = inputs.back();
    const auto known = ledger.state.received.find(input.sha256);
    if (input.sha256.empty() || known == ledger.state.received.end() || !Settled(ledger, known->second, system)) {
      continue;
    }
    if (!file.named) {
      input.handled = true;
      ++handled;
    } else if (!known->second.licence.empty()) {
      previous = CurrentOf(ledger.state, known->second.licence);
      // Named alone, the file of a retired licence's PC issues anew: a retired licence is never current again.
      if (previous != nullptr && ledger.state.retired.count(previous->identity)) previous = nullptr;
    }
  }
  const Options options = previous != nullptr ? Corrected(givenOptions, *previous) : givenOptions;
  for (Input& input : inputs) {
    if (input.error.empty() && input.received.kind == ReceivedKind::kHwid) input.error = BareHwidError(options);
  }

  // The files of each HWID, in the order found.
  std::vector<std::pair<std::string, std::vector<const Input*>>> byHwid;
  for (const Input& input : inputs) {
    if (!input.error.empty() || input.handled) continue;
    const std::string& hwid = input.received.reading.fields.hwid;
    auto group = std::find_if(byHwid.begin(), byHwid.end(), [&hwid](const auto& g) { return g.first == hwid; });
    if (group == byHwid.end()) group = byHwid.insert(byHwid.end(), {hwid, {}});
    group->second.push_back(&input);
  }

  // Usage errors come before anything is written: one licence for --out, and where the others go.
  std::vector<std::vector<Planned>> plans;  // each HWID's licences, in the order of byHwid
  plans.reserve(byHwid.size());
  std::size_t licences = 0;
  for (const auto& [hwid, group] : byHwid) {
    plans.push_back(PlanLicences(group, options));
    licences += plans.back().size();
  }
  if (options.out && licences > 1) return Usage(system, "--out names one licence, and this file gives several");
  if (options.outDir) {
    if (const std::string error = system.ensureFolder(options.outDir->path); !error.empty()) {
      return Usage(system, "--out-dir " + PathOf(*options.outDir) + ": " + error);
    }
  }

  SendTo sendTo;
  // What a stopped run left where this one writes.
  std::vector<NativePath> folders;
  if (options.outDir) folders.push_back(system.absolutePath(options.outDir->path));
  for (const Input& input : inputs) {
    if (input.handled || !input.error.empty() || input.file.path == kStandardInput) continue;
    const NativePath path = options.out ? options.out->path : input.file.path;
    folders.push_back(system.absolutePath(path.substr(0, NameStart<PathChar>(path))));
  }
  if (const std::string error = SettleStoppedRun(ledger, folders, system, sendTo); !error.empty()) {
    return Trouble(system, ledger.CannotWrite(error));
  }
  std::size_t written = 0;
  std::size_t already = 0;
  // The files a licence was written or found for; every other file gave none.
  std::set<const Input*> licensed;
  for (const Input& input : inputs) {
    if (input.error.empty() || input.handled) continue;
    system.writeErr(ShownText(input.file.shown) + ": no licence: " + ShownText(input.error) + "\n");
    RecordReceived(ledger, {&input}, {}, input.error);
  }
  // A record is on the disk before the licence it records is announced; without it the licence is taken
  // back, and the run stops.
  const auto flush = [&](const NativePath* made) {
    const std::string error = ledger.Flush();
    if (error.empty()) return true;
    if (made != nullptr) system.removeFile(*made);
    Trouble(system, ledger.CannotWrite(error) +
                        (made != nullptr ? "; the licence " + Quoted(ShownPath(*made)) + " was taken back" : ""));
    return false;
  };
  for (std::size_t g = 0; g < byHwid.size(); ++g) {
    const auto& [hwid, group] = byHwid[g];
    std::vector<Sender> senders;
    for (const Input* input : group) {
      senders.push_back({input->computer, input->customer, input->received.reading.fields.created});
    }
    const std::string cloned = CloneReason(SpreadOf(senders));
    if (!cloned.empty() && !options.allowClones) {
      std::string reason = "HWID ";
      reason.append(hwid).append(" is under ").append(cloned);
      system.writeErr(FileList(group) + ": no licence: " + reason +
                      " (--allow-clones issues one licence for it anyway)\n");
      RecordReceived(ledger, group, {}, reason);
      continue;
    }
    for (const Planned& p : plans[g]) {
      const std::string shownSource = ShownText(p.source->file.shown);
      std::string reason;
      bool trouble = false;
      const LedgerLicence* corrected = CorrectedLicence(p, previous, ledger.state);
      const std::optional<LicenceFields> fields =
          CorrectingFields(p, options, givenOptions, corrected, key.id, issued, now, reason);
      // A correction keeps the computer where the file names none (every mail's export has the default name).
      const std::string& computer = p.computer.empty() && corrected != nullptr ? corrected->computer : p.computer;
      if (fields) {
        const Output output = OutputOf(options, *p.source, LicenceFileName(*fields, computer));
        const bool test = !TestingNote(options, *fields, now).empty();
        bool outside = false;
        const std::string recorded = ledger.Recorded(output.path, outside);
        LedgerLicence made = LedgerRecordOf(*fields, recorded, computer, test);
        made.outside = outside;
        for (const Input* input : FilesOf(p)) made.from.push_back({input->file.shown, input->sha256});
        const Standing standing =
            test ? Standing{} : StandingOf(made, previous, p.source->file.named, ledger, givenOptions);
        reason = standing.refusal;
        if (standing.already != nullptr && !system.pathExists(ledger.FileOf(*standing.already))) {
          // Issued before, and its file is gone: the same signed text again, where the ledger says it is.
          const LedgerLicence& again = *standing.already;
          const NativePath place = ledger.FileOf(again);
          const std::optional<LicenceFields> same = FieldsOfRecord(again, key.id);
          std::string identity;
          // The desk's own folder for it may have gone with it.
          std::string result = system.ensureFolder(place.substr(0, NameStart<PathChar>(place)));
          if (result.empty()) {
            result = same ? WriteLicence(place, *same, key, options, now, system, &identity)
                          : "its record does not give its signed text back";
          }
          if (result.empty() && identity == again.identity) {
            RecordReceived(ledger, FilesOf(p), again.identity, {});
            if (!flush(&place)) return kExitUsageError;
            system.writeOut(shownSource + ": wrote again " + ShownText(ShownPath(place)) + " (" + again.match +
                            ", HWID " + again.hwid + "), whose file was gone\n");
            ++written;
            sendTo.Add(again.customer, again.email, ShownPath(place));
            licensed.insert(p.source);
            licensed.insert(p.with.begin(), p.with.end());
          } else {
            system.writeErr(shownSource + ": no licence: cannot write again " + Quoted(ShownPath(place)) + ": " +
                            ShownText(result) + "\n");
          }
          continue;
        }
        if (standing.already != nullptr) {
          RecordReceived(ledger, FilesOf(p), standing.already->identity, {});
          if (!flush(nullptr)) return kExitUsageError;
          system.writeOut(shownSource + ": already issued " + ShownText(ledger.ShownFile(*standing.already)) + " (" +
                          standing.already->match + ", HWID " + standing.already->hwid + ")\n");
          ++already;
          licensed.insert(p.source);
          licensed.insert(p.with.begin(), p.with.end());
          continue;
        }
        // The corrected licences make room first: the correction may take the same name.
        std::vector<std::pair<const LedgerLicence*, std::string>> moved;
        for (const LedgerLicence* old : standing.supersedes) {
          if (!reason.empty()) break;
          const std::string to = MoveAside(ledger.FileOf(*old), system, reason);
          moved.emplace_back(old, to);
        }
        std::string result = reason.empty() ? "" : "not tried";
        std::string identity = made.identity;
        if (reason.empty()) result = WriteLicence(output.path, *fields, key, options, now, system, &identity);
        if (reason.empty() && (result.empty() || result == kAlreadyIssued)) {
          // A licence on the disk that the ledger does not know was written by a run that was stopped
          // before it could record and announce it.
          const bool unrecorded = ledger.state.Find(identity) == nullptr;
          if (unrecorded) {
            made.identity = identity;
            ledger.Add(ledger.LicenceLine(made));
          }
          for (const auto& [old, to] : moved) {
            bool movedOutside = false;
            const std::string movedTo = to.empty() ? to : ledger.Recorded(NativePathOf(to), movedOutside);
            ledger.Add(ledger.SupersededLine({old->identity, identity, std::string(kSupersededByCorrection), movedTo}));
          }
          if (!test) RecordReceived(ledger, FilesOf(p), identity, {});
          if (!flush(result.empty() ? &output.path : nullptr)) return kExitUsageError;
          std::string line = shownSource + (result.empty() ? ": wrote " : ": already issued ") +
                             ShownText(output.shown) + " (" + (IsTolerant(*fields) ? "tolerant" : "exact") + ", HWID " +
                             fields->hwid + ")";
          if (!p.with.empty()) line += "; with " + FileList(p.with);
          if (!cloned.empty()) line += "; clones allowed: " + cloned;
          if (!standing.clones.empty()) line += "; clones allowed: the HWID is licensed also to " + standing.clones;
          for (const auto& [old, to] : moved) {
            line += "; corrects " + ShownText(ledger.ShownFile(*old)) +
                    (to.empty() ? " (its file was gone)" : ", now " + ShownText(to));
            if (const std::string changes = ChangesOf(*old, made); !changes.empty()) line += " (" + changes + ")";
          }
          line += p.correction + TestingNote(options, *fields, now);
          system.writeOut(line + "\n");
          (result.empty() ? written : already) += 1;
          // A test licence is never sent to a customer.
          if ((result.empty() || unrecorded) && !test) sendTo.Add(fields->customer, fields->email, output.shown);
          licensed.insert(p.source);
          licensed.insert(p.with.begin(), p.with.end());
          continue;
        }
        // Put back what made room for a licence that was not written.
        for (const auto& [old, to] : moved) {
          if (!to.empty()) system.moveFile(NativePathOf(to), ledger.FileOf(*old));
        }
        // Trouble of ours (a full disk, a folder that could not be made) is no answer to the file: the
        // next run tries it again.
        if (!reason.empty() && standing.refusal.empty()) trouble = true;
        if (reason.empty()) {
          reason = "cannot write " + Quoted(output.shown) + ": " + result;
          trouble = true;
        }
      }
      std::string line = shownSource + ": no licence: " + ShownText(reason);
      if (!p.with.empty()) line += "; with " + FileList(p.with);
      system.writeErr(line + "\n");
      if (!trouble) RecordReceived(ledger, FilesOf(p), {}, reason);
    }
  }
  if (!flush(nullptr)) return kExitUsageError;
  const std::size_t without = inputs.size() - handled - licensed.size();
  system.writeOut(sendTo.Lines() + std::to_string(written) + (written == 1 ? " licence" : " licences") + " written, " +
                  std::to_string(already) + " already issued, " + std::to_string(handled) + " already handled, " +
                  std::to_string(without) + (without == 1 ? " file" : " files") + " gave none\n");
  // The run has said all it did: the checkpoint marks its end.
  if (const std::string error = ledger.Seal(key); !error.empty()) {
    return Trouble(system, ledger.CannotWrite(error));
  }
  if (unreadable) return kExitUsageError;
  return without > 0 ? kExitNotDone : kExitDone;
}
