// mvhwid-licence list: what the ledger says each customer holds, for a person or a spreadsheet.
#include <algorithm>

#include "csv_field.h"
#include "desk_ledger.h"
#include "machines.h"
#include "terminal_text.h"

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

std::string_view StateOf(const LedgerState& state, const LedgerLicence& licence) {
  if (licence.test) return "test";
  return state.Current(licence) ? "current" : "superseded";
}

bool Selected(const Options& options, const LedgerState& state, const LedgerLicence& licence) {
  if (!options.all && !state.Current(licence)) return false;
  if (options.customer) {
    const std::string part = Lower(options.customer->text);
    if (Lower(licence.customer).find(part) == std::string::npos &&
        Lower(licence.email).find(part) == std::string::npos) {
      return false;
    }
  }
  if (options.product && Lower(options.product->text) != Lower(licence.product)) return false;
  if (options.computer && !SameComputer(options.computer->text, licence.computer)) return false;
  return !options.hwid || licence.hwid.starts_with(Lower(options.hwid->text));
}

}  // namespace

int List(const Options& options, const LicenceToolSystem& system) {
  DeskLedger ledger;
  int exit = kExitDone;
  if (!ledger.Read(options, system, exit)) return exit;
  const LedgerState& state = ledger.state;
  // Opened by a double click, a spreadsheet takes the file for UTF-8 only after a byte-order mark.
  std::string out = options.csv ? "\xEF\xBB\xBF"
                                  "expires,customer,email,computer,product,match,hwid,identity,file,state\r\n"
                                : "";
  std::size_t listed = 0;
  for (const LedgerLicence& licence : state.licences) {
    if (!Selected(options, state, licence)) continue;
    ++listed;
    const std::string_view licenceState = StateOf(state, licence);
    const bool missing = licenceState == "current" && !system.pathExists(NativePathOf(licence.file));
    if (missing) {
      system.writeErr(ShownText(licence.file) + ": missing: the ledger's current licence for " +
                      Quoted(licence.customer) + " is not there (moved or deleted by hand)\n");
    }
    if (options.csv) {
      const std::string_view cells[] = {licence.expires, licence.customer, licence.email, licence.computer,
                                        licence.product, licence.match,    licence.hwid,  licence.identity,
                                        licence.file,    licenceState};
      std::string line;
      for (const std::string_view cell : cells) line += (line.empty() ? "" : ",") + CsvField(cell);
      out += line + "\r\n";
      continue;
    }
    out += licence.expires + "  " + ShownText(licence.customer) +
           (licence.email.empty() || licence.email == licence.customer ? "" : " <" + ShownText(licence.email) + ">") +
           "  " + (licence.computer.empty() ? "-" : ShownText(licence.computer)) + "  " + ShownText(licence.product) +
           "  " + licence.match + "  " + licence.hwid.substr(0, 16) + "  " + ShownText(licence.file) +
           (licenceState == "current" ? "" : "  " + std::string(licenceState)) + (missing ? "  (file missing)" : "") +
           "\n";
  }
  system.writeOut(out);
  if (listed == 0) system.writeErr(std::string(kProgram) + "no licence in " + Quoted(ledger.shown) + " matches\n");
  return listed == 0 ? kExitNotDone : kExitDone;
}
