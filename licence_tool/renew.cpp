// mvhwid-licence renew: an old licence signed again with a new last day, once its signature holds; the
// new one takes the old one's place in the ledger, and the old file moves aside. One licence named by
// --from, or every current licence of a selection of the ledger.
#include <algorithm>

#include "case_fold.h"
#include "desk_ledger.h"
#include "hwid_derivation.h"
#include "licence_check.h"
#include "licence_crypto.h"
#include "machines.h"
#include "recovery.h"
#include "seats.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

// What every licence of one run shares.
struct RenewRun {
  const Options& options;
  const LicenceToolSystem& system;
  const SigningKey& key;
  PublicKey oldKey;
  DeskLedger& ledger;
  UtcTime now;
  UtcTime issued;
  SendTo sendTo;
};

// A licence the ledger does not know (of an earlier key, or from before the ledger) that was made to test
// the vendor's program: its last day was past when it was issued, or it was issued after today.
bool MadeForTesting(const LicenceFields& fields, const UtcTime& now) {
  return (fields.expires && DayBefore(*fields.expires, fields.issued)) ||
         FormatLicenceTime(fields.issued) > FormatLicenceTime(now);
}

// Why a licence that the ledger holds as no current one may not become one: a current licence of its HWID
// is another customer's. Test licences skip the clone rule when they are made, so their renewals stay
// tests; a licence the ledger never knew meets the rule here.
std::string CloneOfCurrent(const LicenceFields& fields, const LedgerState& state) {
  const auto sameHwid = state.byHwid.find(fields.hwid);
  if (sameHwid == state.byHwid.end()) return {};
  const std::string customer = CustomerOf(fields.customer, fields.email);
  for (const std::size_t index : sameHwid->second) {
    const LedgerLicence& licence = state.licences[index];
    if (!state.Current(licence) || CustomerOf(licence.customer, licence.email) == customer) continue;
    return "HWID " + fields.hwid + " is licensed already to " + Quoted(licence.customer) + " by " +
           Quoted(licence.file) + ": a disk image copied, or one machine shared";
  }
  return {};
}

// The line's note for a test licence: why the renewed one is one.
std::string RenewedTestNote(const RenewRun& run, const LicenceFields& fields, bool oldTest) {
  std::string note = TestingNote(run.options, fields, run.now);
  if (!oldTest) return note;
  return (note.empty() ? "; for testing: " : note + ", ") + "renewed from a test licence, so a test licence";
}

// kTrouble: exit 2, after its line (the ledger cannot be written, the provider refuses the key).
enum class Renewed { kDone, kRefused, kTrouble };

// Renews the licence read from `from` (its `bytes`) into `out`, with one line saying how it went.
Renewed RenewOne(RenewRun& run, const NativePath& from, const std::string& bytes, const NativePath& out) {
  const LicenceToolSystem& system = run.system;
  const std::string shown = ShownText(ShownPath(from));
  // Only its signature is asked about: the machine and the dates are what renewing changes.
  const LicenceCheck old =
      CheckLicence(bytes, {run.oldKey, std::nullopt, MachineIdentity{}, run.now}, SystemLicenceVerifier());
  if (old.status == LicenceStatus::kKeyRefused) {
    Usage(system, "the old licence's key is refused by the cryptography provider: " + old.detail);
    return Renewed::kTrouble;
  }
  if (old.fields.keyId.empty()) {
    std::string line = shown + ": not renewed: " + std::string(LicenceStatusName(old.status));
    if (!old.detail.empty()) line += ": " + ShownText(old.detail);
    system.writeErr(line + (old.status == LicenceStatus::kOtherKey ? " (after a key change, give --old-pub)" : "") +
                    "\n");
    return Renewed::kRefused;
  }
  LicenceFields fields = old.fields;
  fields.expires = run.options.expiresDate;
  fields.issued = run.issued;
  fields.keyId = run.key.id;
  if (const std::string why = WhyNotIssuable(fields); !why.empty()) {
    system.writeErr(shown + ": not renewed: " + ShownText(why) + "\n");
    return Renewed::kRefused;
  }
  DeskLedger& ledger = run.ledger;
  // A licence of an earlier key belongs to that key's ledger.
  const bool ours = old.fields.keyId == run.key.id;
  const std::string oldIdentity = Sha256Hex(ParseLicence(bytes).signedText);
  const LedgerLicence* recorded = ours ? ledger.state.Find(oldIdentity) : nullptr;
  if (recorded != nullptr && !ledger.state.Current(*recorded) && !recorded->test) {
    system.writeErr(shown + ": not renewed: " + NotCurrent(ledger, *recorded) + "\n");
    return Renewed::kRefused;
  }
  const NativePath oldFile = system.absolutePath(from);
  // A test licence renewed is a test licence: it never met the clone rule.
  const bool oldTest = recorded != nullptr ? recorded->test : MadeForTesting(old.fields, run.now);
  const bool test = oldTest || !TestingNote(run.options, fields, run.now).empty();
  if (recorded == nullptr && !test) {
    if (const std::string why = CloneOfCurrent(fields, ledger.state); !why.empty()) {
      system.writeErr(shown + ": not renewed: " + ShownText(why) + "\n");
      return Renewed::kRefused;
    }
  }
  if (ours && recorded == nullptr) {
    // Issued before the ledger knew it: recorded now, so that its renewal has something to supersede.
    bool outside = false;
    LedgerLicence found = LedgerRecordOf(old.fields, ledger.Recorded(oldFile, outside), {}, oldTest);
    found.outside = outside;
    ledger.Add(ledger.LicenceLine(found));
    recorded = ledger.state.Find(oldIdentity);
  }
  std::string error;
  const std::string moved = ours ? MoveAside(oldFile, system, error) : "";
  std::string identity;
  const std::string result =
      error.empty() ? WriteLicence(out, fields, run.key, run.options, run.now, system, &identity) : error;
  const std::string outShown = ShownText(ShownPath(out));
  if (!result.empty() && result != kAlreadyIssued) {
    if (!moved.empty()) system.moveFile(NativePathOf(moved), oldFile);
    system.writeErr(shown + ": not renewed: " +
                    (error.empty() ? "cannot write " + Quoted(ShownPath(out)) + ": " + result : error) + "\n");
    // What was recorded of the old licence stands: it is the ledger's, renewed or not.
    if (const std::string failed = ledger.Flush(); !failed.empty()) {
      Trouble(system, ledger.CannotWrite(failed));
      return Renewed::kTrouble;
    }
    return Renewed::kRefused;
  }
  if (ledger.state.Find(identity) == nullptr) {
    bool outside = false;
    LedgerLicence renewed =
        LedgerRecordOf(fields, ledger.Recorded(out, outside), recorded != nullptr ? recorded->computer : "", test);
    renewed.outside = outside;
    renewed.identity = identity;
    if (recorded != nullptr) renewed.from = recorded->from;
    ledger.Add(ledger.LicenceLine(renewed));
  }
  if (ours && identity != oldIdentity) {
    bool outside = false;
    const std::string movedTo = moved.empty() ? moved : ledger.Recorded(NativePathOf(moved), outside);
    ledger.Add(ledger.SupersededLine({oldIdentity, identity, std::string(kSupersededByRenewal), movedTo}));
  }
  if (const std::string failed = ledger.Flush(); !failed.empty()) {
    if (result.empty()) system.removeFile(out);
    if (!moved.empty()) system.moveFile(NativePathOf(moved), oldFile);
    Trouble(system, ledger.CannotWrite(failed) + "; " + shown + " was not renewed");
    return Renewed::kTrouble;
  }
  system.writeOut(shown + (result.empty() ? ": renewed as " : ": already renewed as ") + outShown + " (last day " +
                  (fields.expires ? FormatLicenceDate(*fields.expires) : std::string("never")) + ")" +
                  (moved.empty() ? "" : "; the old one is now " + ShownText(moved)) +
                  RenewedTestNote(run, fields, oldTest) + "\n");
  // A test licence is never sent to a customer.
  if (result.empty() && !test) run.sendTo.Add(fields.customer, fields.email, ShownPath(out));
  return Renewed::kDone;
}

// A selection names whole customers, letter case aside in every script: bulk signing never matches part
// of a name. With `part`, the customer is matched as list matches it, to name the customers meant.
bool Selected(const Options& options, const LedgerState& state, const LedgerLicence& licence, bool part = false) {
  if (!state.Current(licence)) return false;
  if (options.customer) {
    const std::string& typed = options.customer->text;
    const bool whole = FoldCase(typed) == FoldCase(licence.customer) || FoldCase(typed) == FoldCase(licence.email);
    if (!(part ? ContainsFolded(licence.customer, typed) || ContainsFolded(licence.email, typed) : whole)) return false;
  }
  if (options.product && FoldCase(options.product->text) != FoldCase(licence.product)) return false;
  return !options.expiringBeforeDate || EndsBefore(licence, *options.expiringBeforeDate);
}

// The customers whose name or address holds what --customer gave, when no whole one matched: the desk
// typed part of one ("anna"), and sees whom it may mean.
std::string CustomersMeant(const Options& options, const LedgerState& state) {
  constexpr std::size_t kNamed = 5;
  std::vector<std::string> keys;
  std::string named;
  for (const LedgerLicence& licence : state.licences) {
    if (!options.customer || !Selected(options, state, licence, true)) continue;
    const std::string key = CustomerOf(licence.customer, licence.email) + "\n" + FoldCase(licence.customer);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    if (keys.size() > kNamed) continue;
    named += (keys.size() == 1 ? "" : ", ") + Quoted(licence.customer) +
             (licence.email.empty() ? std::string(" (no e-mail)") : " <" + ShownText(licence.email) + ">");
  }
  if (keys.empty()) return {};
  if (keys.size() > kNamed) named += " and " + std::to_string(keys.size() - kNamed) + " more";
  return "; " + Quoted(options.customer->text) + " is part of " + named +
         ": give a whole name or e-mail address with --customer";
}

}  // namespace

int Renew(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  DeskLedger ledger;
  if (!ledger.OpenForWriting(options, system, key.id, exit)) return exit;
  const UtcTime now = system.utcNow();
  UtcTime issued;
  if (const std::string error = LicenceDates(options, now, issued); !error.empty()) return Usage(system, error);
  // After a key change the old licence is checked with the key it was signed by.
  RenewRun run{options, system, key, key.publicKey, ledger, now, issued, {}};
  // Seals the run once it has said what it did: the checkpoint marks its end.
  const auto sealed = [&](int status) {
    if (const std::string error = ledger.Seal(key); !error.empty()) {
      return Trouble(system, ledger.CannotWrite(error));
    }
    return status;
  };
  if (options.oldPub) {
    std::string error;
    const std::optional<std::string> pem = ReadNamed(*options.oldPub, kMaxKeyFileSize, system, error);
    if (!pem) return Usage(system, error);
    const std::optional<PublicKey> read = ReadPublicKeyPem(*pem);
    if (!read) return Usage(system, PathOf(*options.oldPub) + " is no P-256 public key PEM");
    run.oldKey = *read;
  }
  // What a stopped run left where this one writes; a dry run changes nothing.
  if (!options.dryRun) {
    std::vector<NativePath> folders;
    if (options.outDir) folders.push_back(system.absolutePath(options.outDir->path));
    for (const LedgerLicence& licence : ledger.state.licences) {
      if (options.from || !Selected(options, ledger.state, licence)) continue;
      const NativePath file = ledger.FileOf(licence);
      folders.push_back(file.substr(0, NameStart<PathChar>(file)));
    }
    if (options.out) {
      const NativePath out = system.absolutePath(options.out->path);
      folders.push_back(out.substr(0, NameStart<PathChar>(out)));
    }
    if (const std::string error = SettleStoppedRun(ledger, folders, system, run.sendTo); !error.empty()) {
      return Trouble(system, ledger.CannotWrite(error));
    }
  }
  if (options.from) {
    std::string error;
    // A missing or unreadable file named on the line is a usage error.
    const std::optional<std::string> bytes = ReadNamed(*options.from, kMaxLicenceFileSize + 1, system, error);
    if (!bytes) return Usage(system, error);
    const Renewed renewed = RenewOne(run, options.from->path, *bytes, options.out->path);
    if (renewed == Renewed::kTrouble) return kExitUsageError;
    system.writeOut(run.sendTo.Lines());
    return sealed(renewed == Renewed::kDone ? kExitDone : kExitNotDone);
  }

  std::vector<const LedgerLicence*> selected;
  for (const LedgerLicence& licence : ledger.state.licences) {
    if (Selected(options, ledger.state, licence)) selected.push_back(&licence);
  }
  if (selected.empty()) {
    system.writeErr(std::string(kProgram) + "no current licence in " + Quoted(ledger.shown) + " matches" +
                    CustomersMeant(options, ledger.state) + "\n");
    return kExitNotDone;
  }
  // A dry run makes nothing, not even the folder.
  if (options.outDir && !options.dryRun) {
    if (const std::string error = system.ensureFolder(options.outDir->path); !error.empty()) {
      return Usage(system, "--out-dir " + PathOf(*options.outDir) + ": " + error);
    }
  }

  std::size_t renewed = 0;
  for (const LedgerLicence* licence : selected) {
    if (options.dryRun) {
      system.writeOut(ShownText(ledger.ShownFile(*licence)) + ": would be renewed (" + Quoted(licence->customer) +
                      (licence->computer.empty() ? "" : ", " + Quoted(licence->computer)) + ", last day " +
                      licence->expires + ")\n");
      continue;
    }
    const NativePath from = ledger.FileOf(*licence);
    NativePath out = from;
    if (options.outDir) {
      out = options.outDir->path;
      if (NameStart<PathChar>(out) != out.size()) out += PathChar(kBackslashSeparates ? '\\' : '/');
      out += from.substr(NameStart<PathChar>(from));
    }
    const FileRead read = system.readFile(from, kMaxLicenceFileSize + 1, true);
    if (!read.error.empty()) {
      system.writeErr(ShownText(ShownPath(from)) + ": not renewed: cannot read: " + ShownText(read.error) + "\n");
      continue;
    }
    const Renewed result = RenewOne(run, from, read.bytes, out);
    if (result == Renewed::kTrouble) return kExitUsageError;
    renewed += result == Renewed::kDone ? 1 : 0;
  }
  if (options.dryRun) {
    system.writeOut(std::to_string(selected.size()) + (selected.size() == 1 ? " licence" : " licences") +
                    " would be renewed; nothing was signed\n");
    return kExitDone;
  }
  system.writeOut(run.sendTo.Lines() + std::to_string(renewed) + " of " + std::to_string(selected.size()) +
                  (selected.size() == 1 ? " licence" : " licences") + " renewed\n");
  return sealed(renewed == selected.size() ? kExitDone : kExitNotDone);
}
