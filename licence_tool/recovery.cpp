#include "recovery.h"

#include <algorithm>
#include <set>

#include "hwid_derivation.h"
#include "licence_file.h"
#include "terminal_text.h"

namespace {

constexpr unsigned kMostAsideNames = 1000;

// A renewal changes the last day alone; anything else was a correction.
std::string_view WhySuperseded(const LedgerLicence& old, const LedgerLicence& by) {
  const bool renewal = old.product == by.product && old.customer == by.customer && old.email == by.email &&
                       old.match == by.match && old.guid == by.guid && old.systemUuid == by.systemUuid &&
                       old.cpu == by.cpu && old.features == by.features;
  return renewal ? kSupersededByRenewal : kSupersededByCorrection;
}

// The current licence recorded after `old` that a stopped run made in its place: of the same PC, made by
// the run that did not end, the same product where there is one.
const LedgerLicence* SuccessorOf(const LedgerState& state, std::size_t old) {
  const LedgerLicence* found = nullptr;
  for (const std::size_t index : state.byHwid.at(state.licences[old].hwid)) {
    const LedgerLicence& licence = state.licences[index];
    if (index <= old || index < state.licencesAtCheckpoint || !state.Current(licence)) continue;
    if (found == nullptr || (licence.product == state.licences[old].product && found->product != licence.product)) {
      found = &licence;
    }
  }
  return found;
}

// The licence that a stopped move made for `old` on another PC: recorded by the run that did not end, for
// the same customer and product on the old one's terms, and no move's yet. A move alone moves a current
// licence aside with nothing of its own PC in its place.
const LedgerLicence* MovedTo(const LedgerState& state, std::size_t old) {
  for (std::size_t index = std::max(state.licencesAtCheckpoint, old + 1); index < state.licences.size(); ++index) {
    const LedgerLicence& licence = state.licences[index];
    if (MadeByMove(state, licence, state.licences[old]) && state.movedFrom.count(licence.identity) == 0) {
      return &licence;
    }
  }
  return nullptr;
}

// Whether the file holds the licence's signed text.
bool Holds(const NativePath& file, const LedgerLicence& licence, const LicenceToolSystem& system) {
  const FileRead read = system.readFile(file, kMaxLicenceFileSize, false);
  return read.error.empty() && Sha256Hex(ParseLicence(read.bytes).signedText) == licence.identity;
}

}  // namespace

bool MadeByMove(const LedgerState& state, const LedgerLicence& made, const LedgerLicence& old) {
  return state.Current(made) && made.hwid != old.hwid && made.product == old.product && made.customer == old.customer &&
         made.email == old.email && made.expires == old.expires && made.features == old.features;
}

NativePath MovedAside(const DeskLedger& ledger, const LedgerLicence& licence, const LicenceToolSystem& system) {
  const NativePath file = ledger.FileOf(licence);
  for (unsigned n = 1; n <= kMostAsideNames; ++n) {
    const NativePath aside = SupersededName(file, n);
    if (!system.pathExists(aside)) break;
    if (Holds(aside, licence, system)) return aside;
  }
  return {};
}

std::string SettleStoppedRun(DeskLedger& ledger, const std::vector<NativePath>& folders,
                             const LicenceToolSystem& system, SendTo& sendTo) {
  LedgerState& state = ledger.state;
  std::vector<NativePath> places{ledger.folder};
  places.insert(places.end(), folders.begin(), folders.end());
  for (std::size_t index = state.licencesAtCheckpoint; index < state.licences.size(); ++index) {
    const NativePath file = ledger.FileOf(state.licences[index]);
    places.push_back(file.substr(0, NameStart<PathChar>(file)));
  }
  std::set<NativePath> seen;
  for (const NativePath& place : places) {
    const NativePath folder = place.empty() ? system.absolutePath(Ascii<PathChar>(".")) : place;
    if (!seen.insert(folder).second) continue;
    if (const std::size_t removed = system.removeLeftovers(folder); removed > 0) {
      system.writeOut("removed " + std::to_string(removed) + " unfinished licence " +
                      (removed == 1 ? "file" : "files") + " that a stopped run left in " +
                      ShownText(ShownPath(folder)) + "\n");
    }
  }

  // The licences as they stand now: records added below change what is current. A stopped run may have
  // moved aside any current licence of a PC it made a licence for, and written its successor under the
  // same name (a renewal in place): those are read; every other one is looked for alone.
  const std::size_t recorded = state.licences.size();
  std::set<std::size_t> touched;
  for (std::size_t index = state.licencesAtCheckpoint; index < recorded; ++index) {
    for (const std::size_t other : state.byHwid.at(state.licences[index].hwid)) {
      if (other < index) touched.insert(other);
    }
  }
  for (std::size_t index = 0; index < recorded; ++index) {
    const LedgerLicence& licence = state.licences[index];
    if (!state.Current(licence)) continue;
    const NativePath file = ledger.FileOf(licence);
    if (system.pathExists(file) && (touched.count(index) == 0 || Holds(file, licence, system))) continue;
    const NativePath aside = MovedAside(ledger, licence, system);
    if (aside.empty()) continue;
    if (const LedgerLicence* successor = SuccessorOf(state, index); successor != nullptr) {
      bool outside = false;
      ledger.Add(
          ledger.SupersededLine({licence.identity, successor->identity, std::string(WhySuperseded(licence, *successor)),
                                 ledger.Recorded(aside, outside)}));
      system.writeOut(ShownText(ShownPath(aside)) + ": recorded as superseded by " +
                      ShownText(ledger.ShownFile(*successor)) + ", as the run that moved it had begun to\n");
    } else if (const LedgerLicence* to = MovedTo(state, index); to != nullptr) {
      // Lost or lifted is in the record that was cut off: a plain move is what the run was sure of.
      bool outside = false;
      ledger.Add(
          ledger.MoveLine({licence.identity, to->identity, to->issued, false, "", ledger.Recorded(aside, outside)}));
      system.writeOut(ShownText(ShownPath(aside)) + ": recorded as moved to " + ShownText(ledger.ShownFile(*to)) +
                      ", as the run that moved it had begun to\n");
    } else if (system.pathExists(file)) {
      system.writeErr(ShownText(ShownPath(file)) +
                      ": holds another licence than the ledger's current one, which a "
                      "stopped run moved to " +
                      ShownText(ShownPath(aside)) + ": 'ledger check --files' lists it\n");
    } else if (const std::string error = system.moveFile(aside, file); error.empty()) {
      system.writeOut(ShownText(ShownPath(file)) + ": put back from " + ShownText(ShownPath(aside)) +
                      ": a stopped run had moved it aside and recorded nothing in its place\n");
    } else {
      system.writeErr(ShownText(ShownPath(aside)) + ": cannot put it back as " + ShownText(ShownPath(file)) + ": " +
                      ShownText(error) + "\n");
    }
  }

  // Only a ledger with a checkpoint knows where its last run ended.
  if (state.checkpointed) {
    for (std::size_t index = state.licencesAtCheckpoint; index < recorded; ++index) {
      const LedgerLicence& licence = state.licences[index];
      if (!state.Current(licence) || !system.pathExists(ledger.FileOf(licence))) continue;
      sendTo.Add(licence.customer, licence.email, ledger.ShownFile(licence));
    }
  }
  return ledger.Flush();
}
