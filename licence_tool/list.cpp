// mvhwid-licence list: what the ledger says each customer holds, for a person, a spreadsheet or a program.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "case_fold.h"
#include "csv_field.h"
#include "desk_ledger.h"
#include "machines.h"
#include "seats.h"
#include "terminal_text.h"
#include "utf8.h"

namespace {

std::string_view StateOf(const LedgerState& state, const LedgerLicence& licence) {
  if (licence.test) return "test";
  if (state.retired.count(licence.identity)) return "retired";
  return state.Current(licence) ? "current" : "superseded";
}

// Why a licence was retired, and the move it came by: the seat's chain. For a person by the computers'
// names, for programs by the licences' identities.
std::string NoteOf(const LedgerState& state, const LedgerLicence& licence, bool forPerson) {
  std::string note;
  if (const auto from = state.movedFrom.find(licence.identity); from != state.movedFrom.end()) {
    const LedgerMove& move = state.moves[from->second];
    const LedgerLicence* old = state.Find(move.old);
    note = "moved here on " + move.when.substr(0, 10) + " from " +
           (forPerson ? (old != nullptr ? ComputerOrHwid(*old) : "?") : move.old) + (move.lost ? " (lost)" : "");
  }
  if (const auto retired = state.retired.find(licence.identity); retired != state.retired.end()) {
    if (!note.empty()) note += "; ";
    note += forPerson ? RetiredText(state, retired->second)
                      : retired->second.when.substr(0, 10) + ": " + retired->second.reason;
  }
  return note;
}

bool Selected(const Options& options, const LedgerState& state, const LedgerLicence& licence) {
  if (!options.all && !state.Current(licence)) return false;
  // As the desk types them: letter case aside in every script.
  if (options.customer && !ContainsFolded(licence.customer, options.customer->text) &&
      !ContainsFolded(licence.email, options.customer->text)) {
    return false;
  }
  if (options.product && FoldCase(options.product->text) != FoldCase(licence.product)) return false;
  if (options.computer && FoldCase(options.computer->text) != FoldCase(licence.computer)) return false;
  if (options.expiringBeforeDate && !EndsBefore(licence, *options.expiringBeforeDate)) return false;
  return !options.hwid || licence.hwid.starts_with(AsciiLower(options.hwid->text));
}

// A stranger's text in a column of `width` characters: cut with an ellipsis where longer, padded where
// shorter, escaped for the terminal.
std::string Column(std::string_view text, std::size_t width) {
  std::string cut;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = std::max<std::size_t>(DecodeUtf8(text, at, code), 1);
    if (characters + 1 == width && at + length < text.size()) {
      while (!cut.empty() && cut.back() == ' ') {
        cut.pop_back();
        --characters;
      }
      cut += "\xE2\x80\xA6";  // …
      ++characters;
      break;
    }
    cut.append(text.substr(at, length));
    ++characters;
    at += length;
  }
  std::string shown = ShownText(cut);
  return shown + std::string(width > characters ? width - characters : 0, ' ');
}

// One licence in 80 columns: last day, customer, computer, product, match and the HWID's start. The
// file and the whole HWID are in the CSV and JSON.
std::string TextLine(const LedgerLicence& licence, std::string_view state, bool missing, bool outside,
                     const std::string& note) {
  std::string line = Column(licence.expires, 10) + " " + Column(licence.customer, 21) + " " +
                     Column(licence.computer.empty() ? "-" : licence.computer, 12) + " " + Column(licence.product, 16) +
                     " " + Column(licence.match, 8) + " " + licence.hwid.substr(0, 8);
  // A retired licence's note says it was retired or moved.
  if (state != "current" && (state != "retired" || note.empty())) line += " " + std::string(state);
  if (missing) line += " (file missing)";
  if (outside) line += " (outside the desk's folder)";
  if (!note.empty()) line += " " + note;  // escaped as it was made
  return line + "\n";
}

// What the desk can tell of a current licence whose file is not where the ledger says.
std::string WhyMissing(const DeskLedger& ledger, const LedgerLicence& licence, const LicenceToolSystem& system) {
  std::string why = "the ledger's current licence for " + Quoted(licence.customer) + " is not there: ";
  if (system.pathExists(SupersededName(ledger.FileOf(licence), 1))) {
    return why +
           "a file of its name is in superseded/, where a run that was stopped may have moved it (the next "
           "issue or renew settles it)";
  }
  return why +
         "moved or deleted by hand, or taken back when the ledger could not be written (the next issue over "
         "the file it was issued from writes it again)";
}

}  // namespace

int List(const Options& options, const LicenceToolSystem& system) {
  DeskLedger ledger;
  int exit = kExitDone;
  if (!ledger.Read(options, system, exit)) return exit;
  const LedgerState& state = ledger.state;
  const Seats seats(state);
  const UtcTime today = system.utcNow();
  std::vector<const LedgerLicence*> listed;
  for (const LedgerLicence& licence : state.licences) {
    if (Selected(options, state, licence)) listed.push_back(&licence);
  }
  // What ends soonest comes first; a stable sort keeps the ledger's order within a day.
  if (options.expiringBeforeDate) {
    std::stable_sort(listed.begin(), listed.end(),
                     [](const LedgerLicence* a, const LedgerLicence* b) { return a->expires < b->expires; });
  }
  // Opened by a double click, a spreadsheet takes the file for UTF-8 only after a byte-order mark.
  std::string out = options.csv
                        ? "\xEF\xBB\xBF"
                          "expires,customer,email,computer,product,match,hwid,identity,file,state,note,moves\r\n"
                        : "";
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const LedgerLicence* licence : listed) {
    const std::string_view licenceState = StateOf(state, *licence);
    const NativePath file = ledger.FileOf(*licence);
    const std::string shownFile = ShownPath(file);
    const bool missing = licenceState == "current" && !system.pathExists(file);
    if (missing) system.writeErr(ShownText(shownFile) + ": missing: " + WhyMissing(ledger, *licence, system) + "\n");
    const std::vector<const LedgerMove*> moves = seats.MovesWithin(licence->identity, today);
    const std::string movesCount = std::to_string(moves.size());
    const std::string note = NoteOf(state, *licence, !options.csv && !options.json);
    const std::pair<const char*, std::string_view> cells[] = {{"expires", licence->expires},
                                                              {"customer", licence->customer},
                                                              {"email", licence->email},
                                                              {"computer", licence->computer},
                                                              {"product", licence->product},
                                                              {"match", licence->match},
                                                              {"hwid", licence->hwid},
                                                              {"identity", licence->identity},
                                                              {"file", shownFile},
                                                              {"state", licenceState},
                                                              {"note", note},
                                                              {"moves", movesCount}};
    if (options.csv) {
      std::string line;
      for (const auto& [key, cell] : cells) line += (line.empty() ? "" : ",") + CsvField(cell);
      out += line + "\r\n";
    } else if (options.json) {
      nlohmann::ordered_json object;
      for (const auto& [key, cell] : cells) object[key] = cell;
      object["moves"] = moves.size();
      array.push_back(std::move(object));
    } else {
      // A note makes the line longer than the terminal: shown where the desk asks for the whole record.
      out += TextLine(*licence, licenceState, missing, ledger.Outside(*licence), options.all ? note : "");
      if (options.listMoves) {
        for (const LedgerMove* move : moves) out += "    " + MoveText(state, *move) + "\n";
      }
    }
  }
  // ASCII, as mvhwid-check's JSON: every other character a \uXXXX escape, so that no bidi control or line
  // separator in a customer's name reaches a terminal or a log as it is.
  if (options.json) out = array.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  system.writeOut(out);
  if (listed.empty()) system.writeErr(std::string(kProgram) + "no licence in " + Quoted(ledger.shown) + " matches\n");
  return listed.empty() ? kExitNotDone : kExitDone;
}
