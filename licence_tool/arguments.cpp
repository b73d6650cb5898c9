// The command line of mvhwid-licence: one table of options, which commands take them, and the usage text.
#include <algorithm>
#include <array>

#include "format_characters.h"
#include "licence_file.h"
#include "products.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

constexpr std::string_view kUsage =
    "usage: mvhwid-licence keygen --out NAME\n"
    "       mvhwid-licence issue --key NAME.key --from FILE|FOLDER|- [--match exact|tolerant]\n"
    "                      [--expires YYYY-MM-DD|never] [--feature WORD]... [--out FILE | --out-dir DIR]\n"
    "                      [--product NAME --customer NAME --email ADDRESS]   (for reports)\n"
    "       mvhwid-licence verify --pub NAME.pub LICENCE [--machine FILE]\n"
    "\n"
    "keygen  writes NAME.key (the private key, for the signing PC alone) and NAME.pub; replaces neither.\n"
    "issue   one licence per .mvhwid export or \"mvhwid report\" file, beside it as NAME.mvlicence, or in\n"
    "        --out-dir; a folder is searched for *.mvhwid, *.json and *.txt files. An existing licence is\n"
    "        never replaced. A report needs --product, --customer and --email; --match tolerant needs one.\n"
    "verify  checks the signature and shows the fields; with --machine (a report or an export) also\n"
    "        whether the licence holds on that machine, and which components match.\n"
    "  -h, --help, --version\n"
    "\n"
    "Exit status: 0 done (every licence written; the licence is valid); 1 some file gave no licence, or\n"
    "the licence is not valid; 2 a usage error, or a path named here that is missing or cannot be read.\n";

constexpr unsigned kKeygen = 1;
constexpr unsigned kIssue = 2;
constexpr unsigned kVerify = 4;

struct OptionSpec {
  std::string_view name;
  std::optional<Argument> Options::*value;  // null for --feature, which may be given again
  unsigned commands;
};

constexpr std::array<OptionSpec, 12> kOptions = {{
    {"--out", &Options::out, kKeygen | kIssue},
    {"--out-dir", &Options::outDir, kIssue},
    {"--key", &Options::key, kIssue},
    {"--from", &Options::from, kIssue},
    {"--match", &Options::match, kIssue},
    {"--expires", &Options::expires, kIssue},
    {"--feature", nullptr, kIssue},
    {"--product", &Options::product, kIssue},
    {"--customer", &Options::customer, kIssue},
    {"--email", &Options::email, kIssue},
    {"--pub", &Options::pub, kVerify},
    {"--machine", &Options::machine, kVerify},
}};

struct CommandSpec {
  std::string_view name;
  Command command;
  unsigned bit;
};

constexpr std::array<CommandSpec, 6> kCommands = {{
    {"keygen", Command::kKeygen, kKeygen},
    {"issue", Command::kIssue, kIssue},
    {"verify", Command::kVerify, kVerify},
    {"--help", Command::kHelp, 0},
    {"-h", Command::kHelp, 0},
    {"--version", Command::kVersion, 0},
}};

bool IsFeatureWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

std::string ProductRowUtf8(std::u16string_view row) { return EncodeExportUtf8(std::u16string(row)).value_or(""); }

std::string ProductNames() {
  std::string names;
  for (const std::u16string_view row : kProductRows) names += (names.empty() ? "'" : ", '") + ProductRowUtf8(row) + "'";
  return names;
}

std::size_t FeatureListLength(const std::vector<std::string>& features) {
  std::size_t length = features.empty() ? 0 : features.size() - 1;
  for (const std::string& feature : features) length += feature.size();
  return length;
}

// "U+200B", as Unicode's charts name a code point.
std::string UnicodeName(char32_t code) {
  std::string name = "U+";
  for (int shift = code > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4) name += "0123456789ABCDEF"[(code >> shift) & 0xF];
  return name;
}

}  // namespace

std::string_view LicenceToolUsage() { return kUsage; }

std::string Quoted(std::string_view text) { return "'" + ShownText(text) + "'"; }

bool IsProductRow(std::string_view product) {
  return std::any_of(kProductRows.begin(), kProductRows.end(),
                     [product](std::u16string_view row) { return ProductRowUtf8(row) == product; });
}

bool ReadDate(std::string_view text, UtcTime& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  std::array<unsigned, 3> parts{};
  const std::array<std::pair<std::size_t, std::size_t>, 3> places = {{{0, 4}, {5, 2}, {8, 2}}};
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = places[i].first; j < places[i].first + places[i].second; ++j) {
      if (text[j] < '0' || text[j] > '9') return false;
      parts[i] = parts[i] * 10 + static_cast<unsigned>(text[j] - '0');
    }
  }
  const unsigned year = parts[0];
  const unsigned month = parts[1];
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12) return false;
  if (parts[2] < 1 || parts[2] > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  date = {static_cast<std::uint16_t>(year),
          static_cast<std::uint16_t>(month),
          static_cast<std::uint16_t>(parts[2]),
          0,
          0,
          0};
  return true;
}

bool DayBefore(const UtcTime& a, const UtcTime& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

std::string ParseLicenceToolArguments(const std::vector<Argument>& arguments, Options& options) {
  if (arguments.empty()) return "no command given";
  const std::string_view first = arguments[0].text;
  const auto* command =
      std::find_if(kCommands.begin(), kCommands.end(), [first](const CommandSpec& row) { return row.name == first; });
  if (command == kCommands.end()) {
    return (first.starts_with("-") ? "unknown option " : "unknown command ") + Quoted(first);
  }
  options.command = command->command;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const Argument& argument = arguments[i];
    const std::string_view text = argument.text;
    if (command->bit == 0) return "unexpected argument " + Quoted(text);
    if (command->command == Command::kVerify && !text.starts_with("--")) {
      if (options.licence) return "unexpected argument " + Quoted(text);
      options.licence = argument;
      continue;
    }
    const auto* option =
        std::find_if(kOptions.begin(), kOptions.end(), [text](const OptionSpec& row) { return row.name == text; });
    if (option == kOptions.end() || (option->commands & command->bit) == 0) {
      return (text.starts_with("-") ? "unknown option " : "unexpected argument ") + Quoted(text) + " for " +
             std::string(command->name);
    }
    // A value may not start with "--": that is the next option, and its own value missing.
    if (i + 1 == arguments.size() || arguments[i + 1].text.starts_with("--")) {
      return "option " + Quoted(text) + " needs a value";
    }
    const Argument& value = arguments[++i];
    // Every value lands on a line of its own somewhere: a line break would make another.
    if (value.text.find_first_of("\r\n") != std::string::npos) {
      return "the value of " + Quoted(text) + " holds a line break";
    }
    if (value.text.empty()) return "option " + Quoted(text) + " needs a value";
    if (option->value == nullptr) {
      if (!IsFeatureWord(value.text)) {
        return "feature " + Quoted(value.text) + " is not a word of letters, digits, '-', '_' and '.'";
      }
      options.features.push_back(value.text);
      continue;
    }
    std::optional<Argument>& slot = options.*(option->value);
    if (slot) return "option " + Quoted(text) + " is given twice";
    slot = value;
  }
  switch (options.command) {
    case Command::kKeygen:
      if (!options.out) return "keygen needs --out NAME";
      break;
    case Command::kIssue:
      if (!options.key) return "issue needs --key FILE";
      if (!options.from) return "issue needs --from FILE|FOLDER";
      if (options.out && options.outDir) return "--out and --out-dir exclude each other";
      if (options.match && options.match->text != "exact" && options.match->text != "tolerant") {
        return "--match is exact or tolerant, not " + Quoted(options.match->text);
      }
      if (options.product && !IsProductRow(options.product->text)) {
        return "unknown product " + Quoted(options.product->text) + "; the products are " + ProductNames();
      }
      for (const auto& [name, value] : {std::pair{"--customer", &options.customer}, {"--email", &options.email}}) {
        if (!*value) continue;
        if (std::any_of((*value)->text.begin(), (*value)->text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
          return std::string(name) + " " + Quoted((*value)->text) + " holds a control character";
        }
        // Invisible, it would make the vendor's program show another name than the one signed.
        if (const char32_t code = FindRefusedFormatCharacter((*value)->text); code != 0) {
          return std::string(name) + " " + Quoted((*value)->text) + " holds the invisible format character " +
                 UnicodeName(code);
        }
      }
      if (const std::size_t length = FeatureListLength(options.features); length > kMaxFeatureListLength) {
        return "the features take " + std::to_string(length) + " bytes with their commas; a licence holds " +
               std::to_string(kMaxFeatureListLength);
      }
      break;
    case Command::kVerify:
      if (!options.pub) return "verify needs --pub FILE";
      if (!options.licence) return "verify needs a licence file";
      break;
    default:
      break;
  }
  return {};
}

std::optional<std::string> ReadNamed(const Argument& argument, std::size_t limit, const LicenceToolSystem& system,
                                     std::string& error) {
  FileRead read = system.readFile(argument.path, limit, true);
  if (!read.error.empty()) {
    error = "cannot read " + Quoted(argument.text) + ": " + read.error;
    return std::nullopt;
  }
  if (read.size > limit || read.bytes.size() > limit) {
    error = Quoted(argument.text) + " is larger than " + std::to_string(limit) + " bytes";
    return std::nullopt;
  }
  // Moved, not copied: a private key's text is wiped by its one holder.
  return std::move(read.bytes);
}

int Usage(const LicenceToolSystem& system, const std::string& error) {
  system.writeErr(std::string(kProgram) + error + " (see mvhwid-licence --help)\n");
  return kExitUsageError;
}
