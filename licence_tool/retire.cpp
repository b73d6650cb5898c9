// mvhwid-licence retire: a licence no longer in use, its PC dead, replaced or given up. Its file moves
// into superseded/ beside it, and it never counts as current again: a new PC of the customer is no clone
// of it, and a later file from its PC is licensed only when the desk names that file alone.
#include "desk_ledger.h"
#include "recovery.h"
#include "seats.h"
#include "terminal_text.h"
#include "tool_common.h"

int Retire(const Options& options, const LicenceToolSystem& system) {
  SigningKey key;
  int exit = kExitDone;
  if (!ReadSigningKey(options, system, key, exit)) return exit;
  DeskLedger ledger;
  if (!ledger.OpenForWriting(options, system, key.id, exit)) return exit;
  const UtcTime now = system.utcNow();
  const auto trouble = [&](const std::string& error) { return Trouble(system, ledger.CannotWrite(error)); };
  SendTo sendTo;
  if (const std::string error = SettleStoppedRun(ledger, {}, system, sendTo); !error.empty()) return trouble(error);
  system.writeOut(sendTo.Lines());
  std::string error;
  bool usage = false;
  const LedgerLicence* licence = NamedLicence(*options.licence, ledger, system, error, usage);
  if (licence == nullptr && usage) return Usage(system, error);
  if (licence != nullptr) error = NotCurrent(ledger, *licence);
  if (!error.empty()) {
    system.writeErr(ShownText(ShownPath(options.licence->path)) + ": not retired: " + error + "\n");
    if (const std::string sealed = ledger.Seal(key); !sealed.empty()) return trouble(sealed);
    return kExitNotDone;
  }
  const NativePath file = ledger.FileOf(*licence);
  const std::string shown = ShownText(ShownPath(file));
  std::string why;
  const std::string moved = MoveAside(file, system, why);
  if (!why.empty()) return Trouble(system, shown + ": not retired: " + why);
  bool outside = false;
  ledger.Add(ledger.RetiredLine({licence->identity, FormatLicenceTime(now), options.reason->text,
                                 moved.empty() ? moved : ledger.Recorded(NativePathOf(moved), outside)}));
  if (const std::string failed = ledger.Flush(); !failed.empty()) {
    if (!moved.empty()) system.moveFile(NativePathOf(moved), file);
    return Trouble(system, ledger.CannotWrite(failed) + "; " + shown + " was not retired");
  }
  system.writeOut(shown + ": retired (" + Quoted(licence->customer) + ", " + ComputerOrHwid(*licence) + ", " +
                  Quoted(options.reason->text) + ")" +
                  (moved.empty() ? "; its file was gone" : "; its file is now " + ShownText(moved)) + "\n");
  if (const std::string sealed = ledger.Seal(key); !sealed.empty()) return trouble(sealed);
  return kExitDone;
}
