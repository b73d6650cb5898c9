// The command line of mvhwid-licence: one table of options, which commands take them, and the usage text.
#include <algorithm>
#include <array>

#include "format_characters.h"
#include "licence_file.h"
#include "licence_request.h"
#include "products.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

// Printed as is by LicenceToolUsage; the option and command tables below, not this text, decide
// what is accepted.
constexpr std::string_view kUsage =
    "usage: mvhwid-licence keygen --out NAME\n"
    "       mvhwid-licence issue --key NAME.key --from FILE|FOLDER|- [--match exact|tolerant]\n"
    "                      [--expires YYYY-MM-DD|never] [--feature WORD]... [--out FILE | --out-dir DIR]\n"
    "                      [--product NAME] [--customer NAME] [--email ADDRESS] [--allow-clones]\n"
    "       mvhwid-licence renew --key NAME.key --from OLD.mvlicence --expires YYYY-MM-DD|never --out FILE\n"
    "                      [--old-pub OLD.pub]\n"
    "       mvhwid-licence renew --key NAME.key --expires YYYY-MM-DD|never [--expiring-before DATE]\n"
    "                      [--customer NAME|ADDRESS] [--product NAME] [--out-dir DIR] [--dry-run]\n"
    "       mvhwid-licence verify --pub NAME.pub LICENCE [--machine FILE]\n"
    "       mvhwid-licence list --key NAME.key|--ledger FILE [--all] [--customer TEXT] [--product NAME]\n"
    "                      [--computer NAME] [--hwid PREFIX] [--expiring-before DATE] [--csv|--json]\n"
    "                      [--moves]\n"
    "       mvhwid-licence retire --key NAME.key --licence FILE|IDENTITY --reason TEXT\n"
    "       mvhwid-licence move --key NAME.key --licence FILE|IDENTITY --from NEW-MACHINE-FILE [--lost]\n"
    "                      [--out-dir DIR] [--override REASON] [--dry-run]\n"
    "       mvhwid-licence ledger new|rebuild|check|set-aside --key NAME.key|--ledger FILE [--from DIR]\n"
    "                      [--pub NAME.pub] [--files]\n"
    "       mvhwid-licence ledger limits --key NAME.key [--moves-per-year N|none] [--lost-per-year N|none]\n"
    "Every command that takes --key keeps its ledger, NAME.ledger beside the key, or --ledger FILE.\n"
    "\n"
    "keygen  writes NAME.key (the private key, for the signing PC alone), NAME.pub and NAME.ledger;\n"
    "        replaces none of them.\n"
    "issue   one licence per PC among the .mvhwid exports and \"mvhwid report\" files given (a folder is\n"
    "        searched for *.mvhwid, *.json and *.txt files): a PC's report and its export give one licence,\n"
    "        from the report. Each is named after its computer or customer, product and HWID, and written\n"
    "        beside its file or in --out-dir (made when missing). A file the ledger has handled (the same\n"
    "        bytes) gives no line again; named alone with --from, the options correct the licence it gave,\n"
    "        which moves into superseded/ beside it. --product, --customer and --email apply to every file;\n"
    "        a report needs them unless its PC's export gives them. An HWID under two computers or two\n"
    "        customers, in this run or in the ledger, gets no licence unless --allow-clones.\n"
    "renew   the old licence again with a new last day, after checking its signature with the key's public\n"
    "        half or --old-pub (after a key change); refused where issue would refuse it today. The old\n"
    "        licence moves into superseded/ beside it. Instead of --from, a selection of the ledger's\n"
    "        current licences (all that is given must hold; --customer is a whole name or e-mail address)\n"
    "        renews each, into --out-dir or its own folder; --dry-run lists them and signs nothing.\n"
    "verify  checks the signature and shows the fields; with --machine (a report or an export) also\n"
    "        whether the licence holds on that machine, and which components match.\n"
    "list    the ledger's current licences (--all: superseded, retired and test ones too, with a note:\n"
    "        why retired, which licence a move replaced), filtered by customer name or e-mail (any part,\n"
    "        any case), product, computer, the HWID's start, or a last day before a date (sorted by it);\n"
    "        --moves: each seat's moves in the last 365 days; --csv for a spreadsheet, --json for programs.\n"
    "retire  records that a licence is no longer in use (its PC died or was given up): its file moves into\n"
    "        superseded/, and it never counts as current again. A later file from its PC gets no licence\n"
    "        unless named alone with issue --from.\n"
    "move    issues for the PC that the new machine file describes the licence the old one was (product,\n"
    "        customer, features, last day), beside the old one or in --out-dir, and retires the old one.\n"
    "        --lost: the old PC is gone (dead, stolen) and the licence could not be removed from it. Refused\n"
    "        where the vendor's limits (ledger limits) are reached, unless --override REASON; a PC another\n"
    "        customer holds is refused as in issue. --dry-run says what it would do.\n"
    "ledger  new: an empty ledger for a key that has issued nothing; rebuild: the licence records again\n"
    "        from the licence files in --from; check: every line, and the checkpoints each run signs at\n"
    "        its end (with --key or --pub), --files: every current licence against its file; set-aside:\n"
    "        moves a line cut off by a crash into a file beside the ledger and settles what it recorded;\n"
    "        limits: the vendor's limits on a seat's moves in 365 days, for moves from a PC the customer\n"
    "        removed the licence from and for lost PCs (none: no limit); the latest limits count.\n"
    "For testing the vendor's program: --allow-past takes a last day in the past, and --issued\n"
    "YYYY-MM-DDTHH:MM:SSZ sets the issue time (issue, renew).\n"
    "  -h, --help, --version\n"
    "\n"
    "Every issue, renew and move run names, for each customer, the licence files written for them.\n"
    "Exit status: 0 done (every licence written or already issued; the licence is valid); 1 some file gave\n"
    "no licence, the licence is not valid, or nothing matched; 2 a usage error, a path named here that is missing or\n"
    "cannot be read, or a ledger that is missing, broken or in use.\n";

// Each command is one bit, so an option's commands field is their union and one AND tests
// membership; the help and version rows carry 0.
constexpr unsigned kKeygen = 1;
constexpr unsigned kIssue = 2;
constexpr unsigned kRenew = 4;
constexpr unsigned kVerify = 8;
constexpr unsigned kList = 16;
constexpr unsigned kLedger = 32;
constexpr unsigned kRetire = 64;
constexpr unsigned kMove = 128;

// One option: value names its Options slot and flag its boolean; with both null the row is
// --feature or a help spelling, told apart by commands.
struct OptionRow {
  std::string_view name;
  std::optional<Argument> Options::*value;  // null for --feature, which may be given again, and for flags
  bool Options::*flag;                      // a flag takes no value
  // Bitmask of the commands that accept the option; 0 marks a help spelling, which turns any
  // command into help.
  unsigned commands;
};

// Looked up by exact name, so no prefix or --name=value form is recognised.
constexpr std::array<OptionRow, 36> kOptions = {{
    {"--out", &Options::out, nullptr, kKeygen | kIssue | kRenew},
    {"--out-dir", &Options::outDir, nullptr, kIssue | kRenew | kMove},
    {"--key", &Options::key, nullptr, kIssue | kRenew | kList | kLedger | kRetire | kMove},
    {"--ledger", &Options::ledger, nullptr, kIssue | kRenew | kList | kLedger | kRetire | kMove},
    {"--from", &Options::from, nullptr, kIssue | kRenew | kLedger | kMove},
    {"--licence", &Options::licence, nullptr, kRetire | kMove},
    {"--reason", &Options::reason, nullptr, kRetire},
    {"--lost", nullptr, &Options::lost, kMove},
    {"--override", &Options::overrideReason, nullptr, kMove},
    {"--moves-per-year", &Options::movesPerYear, nullptr, kLedger},
    {"--lost-per-year", &Options::lostPerYear, nullptr, kLedger},
    {"--moves", nullptr, &Options::listMoves, kList},
    {"--match", &Options::match, nullptr, kIssue},
    {"--expires", &Options::expires, nullptr, kIssue | kRenew},
    {"--issued", &Options::issued, nullptr, kIssue | kRenew},
    {"--feature", nullptr, nullptr, kIssue},
    {"--product", &Options::product, nullptr, kIssue | kRenew | kList},
    {"--customer", &Options::customer, nullptr, kIssue | kRenew | kList},
    {"--expiring-before", &Options::expiringBefore, nullptr, kRenew | kList},
    {"--dry-run", nullptr, &Options::dryRun, kRenew | kMove},
    {"--json", nullptr, &Options::json, kList},
    {"--computer", &Options::computer, nullptr, kList},
    {"--hwid", &Options::hwid, nullptr, kList},
    {"--all", nullptr, &Options::all, kList},
    {"--csv", nullptr, &Options::csv, kList},
    {"--email", &Options::email, nullptr, kIssue},
    {"--allow-clones", nullptr, &Options::allowClones, kIssue},
    {"--allow-past", nullptr, &Options::allowPast, kIssue | kRenew},
    {"--old-pub", &Options::oldPub, nullptr, kRenew},
    {"--pub", &Options::pub, nullptr, kVerify | kLedger},
    {"--files", nullptr, &Options::files, kLedger},
    {"--machine", &Options::machine, nullptr, kVerify},
    {"--help", nullptr, nullptr, 0},
    {"-h", nullptr, nullptr, 0},
}};

// Maps a first argument to its Command and to the bit that options are checked against.
struct CommandRow {
  std::string_view name;
  Command command;
  unsigned bit;
};

// --help, -h and --version carry bit 0, which makes any word after them an unexpected argument.
constexpr std::array<CommandRow, 11> kCommands = {{
    {"keygen", Command::kKeygen, kKeygen},
    {"issue", Command::kIssue, kIssue},
    {"renew", Command::kRenew, kRenew},
    {"verify", Command::kVerify, kVerify},
    {"list", Command::kList, kList},
    {"ledger", Command::kLedger, kLedger},
    {"retire", Command::kRetire, kRetire},
    {"move", Command::kMove, kMove},
    {"--help", Command::kHelp, 0},
    {"-h", Command::kHelp, 0},
    {"--version", Command::kVersion, 0},
}};

// Accepts one or more ASCII letters, digits, '-', '_' or '.'; a comma never passes, which keeps
// each feature one item when FeatureListLength counts the commas between them.
bool IsFeatureWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Up to 64 hex digits in either case; an empty text passes here, but the parser refuses empty
// values before this is asked.
bool IsHexPrefix(std::string_view text) {
  return text.size() <= 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Empty when a row does not encode, so building the product list never fails.
std::string ProductRowUtf8(std::u16string_view row) { return EncodeExportUtf8(std::u16string(row)).value_or(""); }

// Joins every product row quoted and comma-separated, as in 'A', 'B', for the unknown-product
// message.
std::string ProductNames() {
  std::string names;
  for (const std::u16string_view row : kProductRows) names += (names.empty() ? "'" : ", '") + ProductRowUtf8(row) + "'";
  return names;
}

// The length of the features joined with one comma between each: "pro" and "beta" give 3 + 4 + 1 =
// 8, and no features give 0.
std::size_t FeatureListLength(const std::vector<std::string>& features) {
  std::size_t length = features.empty() ? 0 : features.size() - 1;
  for (const std::string& feature : features) length += feature.size();
  return length;
}

// "U+200B", as Unicode's charts name a code point.
std::string UnicodeName(char32_t code) {
  std::string name = "U+";
  // Four hex digits for codes up to 0xFFFF, starting at shift 16 above that: 0x200B prints 200B
  // and 0x1D173 prints 1D173.
  for (int shift = code > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4) name += "0123456789ABCDEF"[(code >> shift) & 0xF];
  return name;
}

// Names and reasons: one line of text, shown as written. Invisible, a format character would make the
// vendor's program show another name than the one signed.
std::string OneLineTexts(const Options& options) {
  // Checks the four texts in this order and reports only the first fault; an option not given is
  // skipped.
  for (const auto& [name, value] : {std::pair{"--customer", &options.customer},
                                    {"--email", &options.email},
                                    {"--reason", &options.reason},
                                    {"--override", &options.overrideReason}}) {
    if (!*value) continue;
    // Bytes below 0x20 and DEL count as control characters; bytes from 0x80 up are left to the
    // format check, since UTF-8 uses them.
    if (std::any_of((*value)->text.begin(), (*value)->text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
      return std::string(name) + " " + Quoted((*value)->text) + " holds a control character";
    }
    // Invisible, it would make the vendor's program show another name than the one signed.
    if (const char32_t code = FindRefusedFormatCharacter((*value)->text); code != 0) {
      // The two separators get their own names because they break a line where shown; any other
      // refused character is called invisible.
      const char* kind = code == 0x2028   ? "the line separator "
                         : code == 0x2029 ? "the paragraph separator "
                                          : "the invisible format character ";
      return std::string(name) + " " + Quoted((*value)->text) + " holds " + kind + UnicodeName(code);
    }
  }
  // An empty string means every text passed.
  return {};
}

// A limit: a count, or none.
bool IsLimit(std::string_view text) {
  // "none" or one to six decimal digits, so the largest count is 999999; no sign is accepted, and
  // 0 is.
  return text == "none" ||
         (!text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string_view::npos);
}

}  // namespace

std::string_view LicenceToolUsage() { return kUsage; }

// Wraps ShownText's form of the text in single quotes, for every message that names user input.
std::string Quoted(std::string_view text) { return "'" + ShownText(text) + "'"; }

// True when a's calendar day is strictly earlier than b's; the time of day is ignored, so two
// times on one day compare as not before.
bool DayBefore(const UtcTime& a, const UtcTime& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// Returns an error message, or an empty string when the arguments hold. The first argument picks
// the command, the loop fills options one argument at a time, the switch checks what each command
// needs together, and dates are read last, so a missing option is reported before a malformed
// date.
std::string ParseLicenceToolArguments(const std::vector<Argument>& arguments, Options& options) {
  if (arguments.empty()) return "no command given";
  const std::string_view first = arguments[0].text;
  const auto* command =
      std::find_if(kCommands.begin(), kCommands.end(), [first](const CommandRow& row) { return row.name == first; });
  // A first word starting with a dash is called an option, any other a command, only to word the
  // message.
  if (command == kCommands.end()) {
    return (first.starts_with("-") ? "unknown option " : "unknown command ") + Quoted(first);
  }
  // Set before the loop, so a help option later on can replace it.
  options.command = command->command;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const Argument& argument = arguments[i];
    const std::string_view text = argument.text;
    // A help or version command takes nothing after it.
    if (command->bit == 0) return "unexpected argument " + Quoted(text);
    // For verify, any argument not starting with two dashes is the licence file; a second such
    // argument is refused.
    if (command->command == Command::kVerify && !text.starts_with("--")) {
      if (options.licence) return "unexpected argument " + Quoted(text);
      options.licence = argument;
      continue;
    }
    // Only the word right after ledger can be its action; a word later on falls through to the
    // option lookup and is refused there.
    if (command->command == Command::kLedger && i == 1 && !text.starts_with("-")) {
      if (text != "new" && text != "rebuild" && text != "check" && text != "set-aside" && text != "limits") {
        return "ledger's actions are new, rebuild, check, set-aside and limits, not " + Quoted(text);
      }
      options.ledgerAction = text;
      continue;
    }
    const auto* option =
        std::find_if(kOptions.begin(), kOptions.end(), [text](const OptionRow& row) { return row.name == text; });
    // A help spelling after any command ends parsing with success and the help command, ignoring
    // the rest; errors in earlier arguments are still reported first.
    if (option != kOptions.end() && option->commands == 0) {
      options.command = Command::kHelp;
      return {};
    }
    // Refused both when the name is unknown and when it exists but not for this command.
    if (option == kOptions.end() || (option->commands & command->bit) == 0) {
      return (text.starts_with("-") ? "unknown option " : "unexpected argument ") + Quoted(text) + " for " +
             std::string(command->name);
    }
    // A flag is set once; given again it is an error rather than a no-op.
    if (option->flag != nullptr) {
      if (options.*(option->flag)) return "option " + Quoted(text) + " is given twice";
      options.*(option->flag) = true;
      continue;
    }
    // A value may not start with "--": that is the next option, and its own value missing.
    if (i + 1 == arguments.size() || arguments[i + 1].text.starts_with("--")) {
      return "option " + Quoted(text) + " needs a value";
    }
    // Consumes the value, so the loop's increment moves past it.
    const Argument& value = arguments[++i];
    // Every value lands on a line of its own somewhere: a line break would make another.
    if (value.text.find_first_of("\r\n") != std::string::npos) {
      return "the value of " + Quoted(text) + " holds a line break";
    }
    // Checked after the line-break test, so an empty value gets the same message as a missing one.
    if (value.text.empty()) return "option " + Quoted(text) + " needs a value";
    // Past the help and flag rows, a row without a value slot is --feature, which collects every
    // value in order and may repeat.
    if (option->value == nullptr) {
      if (!IsFeatureWord(value.text)) {
        return "feature " + Quoted(value.text) + " is not a word of letters, digits, '-', '_' and '.'";
      }
      options.features.push_back(value.text);
      continue;
    }
    // Writes through the row's member pointer; a second value for one option is refused, never
    // overwritten.
    std::optional<Argument>& slot = options.*(option->value);
    if (slot) return "option " + Quoted(text) + " is given twice";
    slot = value;
  }
  switch (options.command) {
    case Command::kKeygen:
      if (!options.out) return "keygen needs --out NAME";
      break;
    case Command::kRenew: {
      if (!options.key) return "renew needs --key FILE";
      // Any of --customer, --product or --expiring-before makes a selection renewal, which
      // excludes --from.
      const bool selection = options.customer || options.product || options.expiringBefore;
      if (!options.from && !selection) {
        return "renew needs --from OLD.mvlicence, or a selection: --expiring-before, --customer, --product";
      }
      if (options.from && selection) return "renew takes --from or a selection, not both";
      if (!options.expires) return "renew needs --expires YYYY-MM-DD|never";
      // A single renewal writes to one --out file and a selection to --out-dir; these checks
      // refuse the other pairings.
      if (options.from && !options.out) return "renew needs --out FILE";
      if (options.from && (options.outDir || options.dryRun)) return "--out-dir and --dry-run are for a selection";
      if (selection && options.out) return "a selection's licences go to --out-dir DIR, not --out";
      break;
    }
    case Command::kIssue:
      if (!options.key) return "issue needs --key FILE";
      if (!options.from) return "issue needs --from FILE|FOLDER";
      if (options.out && options.outDir) return "--out and --out-dir exclude each other";
      // Without --match no mode is checked here; given, only the two words pass.
      if (options.match && options.match->text != "exact" && options.match->text != "tolerant") {
        return "--match is exact or tolerant, not " + Quoted(options.match->text);
      }
      // Matched against the product rows by IsProductRowText; the message lists every product.
      if (options.product && !IsProductRowText(options.product->text)) {
        return "unknown product " + Quoted(options.product->text) + "; the products are " + ProductNames();
      }
      if (std::string error = OneLineTexts(options); !error.empty()) return error;
      // Features "pro" and "beta" take 8 bytes, refused only if that exceeds
      // kMaxFeatureListLength.
      if (const std::size_t length = FeatureListLength(options.features); length > kMaxFeatureListLength) {
        return "the features take " + std::to_string(length) + " bytes with their commas; a licence holds " +
               std::to_string(kMaxFeatureListLength);
      }
      break;
    case Command::kVerify:
      if (!options.pub) return "verify needs --pub FILE";
      if (!options.licence) return "verify needs a licence file";
      break;
    case Command::kList:
      if (!options.key && !options.ledger) return "list needs --key FILE or --ledger FILE";
      if (options.hwid && !IsHexPrefix(options.hwid->text)) {
        return "--hwid is the start of an HWID in hex, not " + Quoted(options.hwid->text);
      }
      // Both are flags, so the table cannot refuse the pair; it is refused here.
      if (options.csv && options.json) return "--csv and --json exclude each other";
      break;
    case Command::kRetire:
    // retire and move share the key, licence and one-line-text checks; retire adds --reason and
    // move adds --from.
    case Command::kMove: {
      const bool retire = options.command == Command::kRetire;
      const std::string name = retire ? "retire" : "move";
      if (!options.key) return name + " needs --key FILE";
      if (!options.licence) return name + " needs --licence FILE|IDENTITY";
      if (retire && !options.reason) return "retire needs --reason TEXT";
      if (!retire && !options.from) return "move needs --from NEW-MACHINE-FILE";
      if (std::string error = OneLineTexts(options); !error.empty()) return error;
      break;
    }
    case Command::kLedger:
      if (options.ledgerAction.empty()) return "ledger needs an action: new, rebuild, check, set-aside or limits";
      // Comparing the two truths refuses both mismatches: limits without either count, and a count
      // with any other action.
      if ((options.movesPerYear || options.lostPerYear) != (options.ledgerAction == "limits")) {
        return options.ledgerAction == "limits"
                   ? "ledger limits needs --moves-per-year N|none or --lost-per-year N|none"
                   : "--moves-per-year and --lost-per-year are for ledger limits";
      }
      for (const auto& [name, value] :
           {std::pair{"--moves-per-year", &options.movesPerYear}, {"--lost-per-year", &options.lostPerYear}}) {
        // Each count given must be none or up to six digits.
        if (*value && !IsLimit((*value)->text)) {
          return std::string(name) + " is a count of moves or none, not " + Quoted((*value)->text);
        }
      }
      // new, rebuild and limits need the key itself; check and set-aside may name the ledger file
      // alone.
      if ((options.ledgerAction == "new" || options.ledgerAction == "rebuild" || options.ledgerAction == "limits") &&
          !options.key) {
        return "ledger " + options.ledgerAction + " needs --key FILE";
      }
      if (options.ledgerAction == "rebuild" && !options.from) return "ledger rebuild needs --from DIR";
      if (options.ledgerAction != "rebuild" && options.from) return "--from is for ledger rebuild";
      // Reached only by check and set-aside, since the other actions have already required --key.
      if (!options.key && !options.ledger)
        return "ledger " + options.ledgerAction + " needs --key FILE or --ledger FILE";
      // --pub and --files belong to check only; when both are given the message names --pub.
      if (options.ledgerAction != "check" && (options.pub || options.files)) {
        return std::string(options.pub ? "--pub" : "--files") + " is for ledger check";
      }
      break;
    // Help and version reach here with nothing to check.
    default:
      break;
  }
  // Read after the switch for whichever command took --expires; "never" leaves expiresDate unset.
  if (options.expires && options.expires->text != "never") {
    UtcTime date;
    // A day before 1970 is no licence's: the systems' clocks start there.
    if (!ReadLicenceDate(options.expires->text, date) || date.year < 1970) {
      return "--expires is a date YYYY-MM-DD or never, not " + Quoted(options.expires->text);
    }
    options.expiresDate = date;
  }
  // No year floor here, unlike --expires and --issued.
  if (options.expiringBefore) {
    UtcTime date;
    if (!ReadLicenceDate(options.expiringBefore->text, date)) {
      return "--expiring-before is a date YYYY-MM-DD, not " + Quoted(options.expiringBefore->text);
    }
    options.expiringBeforeDate = date;
  }
  if (options.issued) {
    UtcTime time;
    // The same 1970 floor as --expires applies to the issue time.
    if (!ReadLicenceTime(options.issued->text, time) || time.year < 1970) {
      return "--issued is a time YYYY-MM-DDTHH:MM:SSZ, not " + Quoted(options.issued->text);
    }
    options.issuedTime = time;
  }
  return {};
}

// How a path argument appears in messages: its path as ShownPath renders it, quoted.
std::string PathOf(const Argument& argument) { return Quoted(ShownPath(argument.path)); }

// Returns the file's bytes, or nullopt with error set when the read reports an error or when
// either the reported size or the bytes exceed limit.
std::optional<std::string> ReadNamed(const Argument& argument, std::size_t limit, const LicenceToolSystem& system,
                                     std::string& error) {
  FileRead read = system.readFile(argument.path, limit, true);
  if (!read.error.empty()) {
    error = "cannot read " + PathOf(argument) + ": " + read.error;
    return std::nullopt;
  }
  if (read.size > limit || read.bytes.size() > limit) {
    error = PathOf(argument) + " is larger than " + std::to_string(limit) + " bytes";
    return std::nullopt;
  }
  // Moved, not copied: a private key's text is wiped by its one holder.
  return std::move(read.bytes);
}

// Writes the message after kProgram, with a pointer to --help, on the error stream and returns
// kExitUsageError for the caller to exit with.
int Usage(const LicenceToolSystem& system, const std::string& error) {
  system.writeErr(std::string(kProgram) + error + " (see mvhwid-licence --help)\n");
  return kExitUsageError;
}
