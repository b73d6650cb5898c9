#include "licence_tool.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "hwid_derivation.h"
#include "licence_check.h"
#include "licence_crypto.h"
#include "licence_file.h"
#include "products.h"
#include "received_file.h"
#include "terminal_text.h"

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

constexpr std::string_view kProgram = "mvhwid-licence: ";
constexpr std::string_view kLicenceExtension = ".mvlicence";
// Keys and licences are a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxKeyFileSize = std::size_t{64} * 1024;

enum class Command { kNone, kKeygen, kIssue, kVerify, kHelp, kVersion };

struct Options {
  Command command = Command::kNone;
  std::optional<Argument> out;
  std::optional<Argument> outDir;
  std::optional<Argument> key;
  std::optional<Argument> from;
  std::optional<Argument> pub;
  std::optional<Argument> machine;
  std::optional<Argument> match;
  std::optional<Argument> expires;
  std::optional<Argument> product;
  std::optional<Argument> customer;
  std::optional<Argument> email;
  std::vector<std::string> features;
  std::optional<Argument> licence;  // verify's one operand
};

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

std::string Quoted(std::string_view text) { return "'" + ShownText(text) + "'"; }

bool IsFeatureWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

std::string ProductRowUtf8(std::u16string_view row) { return EncodeExportUtf8(std::u16string(row)).value_or(""); }

bool IsProductRow(std::string_view product) {
  return std::any_of(kProductRows.begin(), kProductRows.end(),
                     [product](std::u16string_view row) { return ProductRowUtf8(row) == product; });
}

std::string ProductNames() {
  std::string names;
  for (const std::u16string_view row : kProductRows) names += (names.empty() ? "'" : ", '") + ProductRowUtf8(row) + "'";
  return names;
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

// Returns a usage error, or empty.
std::string ParseArguments(const std::vector<Argument>& arguments, Options& options) {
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
      for (const auto* value : {&options.customer, &options.email}) {
        if (*value && std::any_of((*value)->text.begin(), (*value)->text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
          return "the value " + Quoted((*value)->text) + " holds a control character";
        }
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

// The file named on the command line, or why it cannot be read (a usage error).
std::optional<std::string> ReadNamed(const Argument& argument, std::size_t limit, const LicenceToolSystem& system,
                                     std::string& error) {
  const FileRead read = system.readFile(argument.path, limit, true);
  if (!read.error.empty()) {
    error = "cannot read " + Quoted(argument.text) + ": " + read.error;
    return std::nullopt;
  }
  if (read.size > limit || read.bytes.size() > limit) {
    error = Quoted(argument.text) + " is larger than " + std::to_string(limit) + " bytes";
    return std::nullopt;
  }
  return read.bytes;
}

int Usage(const LicenceToolSystem& system, const std::string& error) {
  system.writeErr(std::string(kProgram) + error + " (see mvhwid-licence --help)\n");
  return kExitUsageError;
}

// Windows takes either slash between folders; elsewhere a backslash is part of a name.
constexpr bool kBackslashSeparates = std::is_same_v<PathChar, wchar_t>;

template <typename Char>
std::size_t NameStart(std::basic_string_view<Char> path) {
  std::size_t at = path.size();
  while (at > 0 && path[at - 1] != Char('/') && !(kBackslashSeparates && path[at - 1] == Char('\\'))) --at;
  return at;
}

// The ASCII suffixes the tool appends, in either kind of path.
template <typename Char>
std::basic_string<Char> Ascii(std::string_view text) {
  return std::basic_string<Char>(text.begin(), text.end());
}

// ---- keygen ---------------------------------------------------------------------------------

int Keygen(const Options& options, const LicenceToolSystem& system) {
  const NativePath keyPath = options.out->path + Ascii<PathChar>(".key");
  const NativePath pubPath = options.out->path + Ascii<PathChar>(".pub");
  const std::string keyShown = options.out->text + ".key";
  const std::string pubShown = options.out->text + ".pub";
  for (const auto& [path, shown] : {std::pair{keyPath, keyShown}, std::pair{pubPath, pubShown}}) {
    if (system.pathExists(path)) return Usage(system, Quoted(shown) + " already exists; keys are never replaced");
  }
  const std::optional<LicenceKeyPair> pair = system.generateKeyPair();
  if (!pair) {
    system.writeErr(std::string(kProgram) + "the key could not be made: the cryptography provider failed\n");
    return kExitNotDone;
  }
  std::string error = system.writeNewFile(keyPath, pair->privateKeyPem, true);
  if (!error.empty()) {
    system.writeErr(std::string(kProgram) + "cannot write " + Quoted(keyShown) + ": " + ShownText(error) + "\n");
    return kExitNotDone;
  }
  error = system.writeNewFile(pubPath, pair->publicKeyPem, false);
  if (!error.empty()) {
    // Half a pair is worse than none: the next keygen would refuse the name.
    system.removeFile(keyPath);
    system.writeErr(std::string(kProgram) + "cannot write " + Quoted(pubShown) + ": " + ShownText(error) + "\n");
    return kExitNotDone;
  }
  const std::optional<PublicKey> key = ReadPublicKeyPem(pair->publicKeyPem);
  system.writeOut("wrote " + ShownText(keyShown) + " (private: keep it off the support PCs) and " +
                  ShownText(pubShown) + ", key " + (key ? LicenceKeyId(*key) : std::string("?")) + "\n");
  return kExitDone;
}

// ---- issue ----------------------------------------------------------------------------------

struct Input {
  FoundFile file;
  ReceivedFile received;
  std::string error;  // why it gives no licence
};

std::string ErrorText(const ReadError& error) {
  if (error.line == 0) return error.reason;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.reason;
}

Input ReadInput(const FoundFile& file, const LicenceToolSystem& system, bool& unreadable) {
  Input input{file, {}, {}};
  if (!file.error.empty()) {
    input.error = file.error;
    unreadable = unreadable || file.named;
    return input;
  }
  const FileRead read = system.readFile(file.path, kMaxExportFileSize, file.named);
  if (!read.error.empty()) {
    input.error = read.notAFile ? read.error : "cannot read: " + read.error;
    unreadable = unreadable || (file.named && !read.notAFile);
    return input;
  }
  if (read.size > kMaxExportFileSize || read.bytes.size() > kMaxExportFileSize) {
    input.error = ErrorText(TooLargeExportFile(std::max<std::uint64_t>(read.size, read.bytes.size())).error);
    return input;
  }
  input.received = ReadReceivedFile(read.bytes);
  const ExportFileReading& reading = input.received.reading;
  if (reading.verdict == Verdict::kInvalid) {
    input.error = "invalid: " + ErrorText(reading.error);
  } else if (input.received.kind == ReceivedKind::kHwid) {
    input.error = "an HWID alone names no customer: ask for an export or a report";
  } else if (reading.fields.hwid.empty()) {
    input.error = "no HWID: the customer's hashing provider failed";
  }
  return input;
}

// "PC-7" of "mail/PC-7.mvhwid".
template <typename Char>
std::basic_string<Char> BaseName(std::basic_string_view<Char> path) {
  std::basic_string_view<Char> name = path.substr(NameStart(path));
  const std::size_t dot = name.rfind(Char('.'));
  if (dot != std::basic_string_view<Char>::npos && dot > 0) name = name.substr(0, dot);
  return std::basic_string<Char>(name);
}

template <typename Char>
std::basic_string<Char> WithoutExtension(std::basic_string_view<Char> path) {
  const std::size_t nameStart = NameStart(path);
  const std::size_t dot = path.rfind(Char('.'));
  if (dot == std::basic_string_view<Char>::npos || dot <= nameStart) return std::basic_string<Char>(path);
  return std::basic_string<Char>(path.substr(0, dot));
}

struct Output {
  NativePath path;
  std::string shown;
};

Output OutputOf(const Options& options, const Input& input) {
  if (options.out) return {options.out->path, options.out->text};
  if (options.outDir) {
    const NativePath name = BaseName<PathChar>(input.file.path) + Ascii<PathChar>(kLicenceExtension);
    NativePath dir = options.outDir->path;
    std::string shownDir = options.outDir->text;
    if (NameStart<PathChar>(dir) != dir.size()) dir += PathChar('/');
    if (NameStart<char>(shownDir) != shownDir.size()) shownDir += '/';
    return {dir + name, shownDir + BaseName<char>(input.file.shown) + std::string(kLicenceExtension)};
  }
  return {WithoutExtension<PathChar>(input.file.path) + Ascii<PathChar>(kLicenceExtension),
          WithoutExtension<char>(input.file.shown) + std::string(kLicenceExtension)};
}

// The licence's fields from one input, or why there are none.
std::optional<LicenceFields> FieldsOf(const Input& input, const Options& options, const std::string& keyId,
                                      const UtcTime& now, std::string& error) {
  const ExportFileFields& f = input.received.reading.fields;
  LicenceFields fields;
  fields.hwid = f.hwid;
  fields.match = options.match && options.match->text == "tolerant" ? MatchRule::kTolerant : MatchRule::kExact;
  fields.issued = now;
  if (options.expires && options.expires->text != "never") {
    UtcTime date;
    ReadDate(options.expires->text, date);
    fields.expires = date;
  }
  fields.features = options.features;
  fields.keyId = keyId;
  if (input.received.kind == ReceivedKind::kExport) {
    fields.product = f.product;
    fields.customer = f.name;
    fields.email = f.email;
    if (!IsProductRow(f.product)) {
      error = "product " + Quoted(f.product) + " is no product row";
      return std::nullopt;
    }
  } else {
    fields.product = options.product->text;
    fields.customer = options.customer->text;
    fields.email = options.email->text;
    const std::string placeholder = PlaceholderComponentDigest();
    std::array<std::string*, 3> digests = {&fields.guid, &fields.systemUuid, &fields.cpu};
    for (std::size_t i = 0; i < digests.size(); ++i) {
      const ReportComponent& component = input.received.components[i];
      if (component.state != "read") continue;
      // The report is the customer's text: "read" with the placeholder's digest would match every
      // machine whose component has no real value.
      if (component.digest == placeholder) {
        error = std::string(kReportComponentKeys[i]) + " is marked read but has the placeholder's digest";
        return std::nullopt;
      }
      *digests[i] = component.digest;
    }
  }
  if (fields.customer.empty() || fields.email.empty()) {
    error = "no customer name or e-mail address";
    return std::nullopt;
  }
  if (!SignedText(fields)) {
    error = "a value cannot go into a licence (a control character in the name or e-mail address)";
    return std::nullopt;
  }
  return fields;
}

int Issue(const Options& options, const LicenceToolSystem& system) {
  std::string error;
  const std::optional<std::string> keyPem = ReadNamed(*options.key, kMaxKeyFileSize, system, error);
  if (!keyPem) return Usage(system, error);
  const std::optional<PublicKey> publicKey = ReadPrivateKeyPem(*keyPem);
  if (!publicKey) return Usage(system, Quoted(options.key->text) + " is no unencrypted PKCS#8 P-256 private key");
  const std::string keyId = LicenceKeyId(*publicKey);
  if (keyId.empty()) {
    system.writeErr(std::string(kProgram) +
                    "the key's number could not be computed: the cryptography provider failed\n");
    return kExitNotDone;
  }
  if (options.expires && options.expires->text != "never") {
    UtcTime date;
    if (!ReadDate(options.expires->text, date)) {
      return Usage(system, "--expires is a date YYYY-MM-DD or never, not " + Quoted(options.expires->text));
    }
    if (DayBefore(date, system.utcNow())) {
      return Usage(system, "--expires " + Quoted(options.expires->text) + " is already past");
    }
  }

  std::vector<FoundFile> files;
  system.collectFiles(options.from->path, files);
  if (files.empty()) return Usage(system, "no *.mvhwid, *.json or *.txt files in " + Quoted(options.from->text));
  const bool oneFile = files.size() == 1 && files[0].named;
  if (options.out && !oneFile) return Usage(system, "--out names one licence: use --out-dir for a folder");
  // Standard input has no name to give the licence.
  if (oneFile && !options.out && files[0].path == kStandardInput) {
    return Usage(system, "a licence from standard input needs --out FILE");
  }

  bool unreadable = false;
  std::vector<Input> inputs;
  inputs.reserve(files.size());
  for (const FoundFile& file : files) inputs.push_back(ReadInput(file, system, unreadable));
  // Usage errors come before anything is written, so that a run either starts with what it needs or
  // writes nothing.
  const bool tolerant = options.match && options.match->text == "tolerant";
  const bool reportOptions = options.product && options.customer && options.email;
  for (const Input& input : inputs) {
    if (!input.error.empty()) continue;
    if (input.received.kind == ReceivedKind::kExport) {
      if (tolerant) {
        return Usage(system, Quoted(input.file.shown) +
                                 " is an export: it holds no component digests for --match tolerant; ask for a report");
      }
    } else if (!reportOptions) {
      return Usage(system, Quoted(input.file.shown) + " is a report: it needs --product, --customer and --email");
    }
  }

  bool anyWithout = false;
  for (const Input& input : inputs) {
    std::string reason = input.error;
    std::optional<LicenceFields> fields;
    if (reason.empty()) fields = FieldsOf(input, options, keyId, system.utcNow(), reason);
    if (fields) {
      const Output output = OutputOf(options, input);
      const std::optional<LicenceSignature> signature = SignLicenceText(*SignedText(*fields), *keyPem);
      const std::optional<std::string> bytes = signature ? FormatLicence(*fields, *signature) : std::nullopt;
      if (!bytes) {
        reason = "could not sign: the cryptography provider failed";
      } else if (const std::string written = system.writeNewFile(output.path, *bytes, false); !written.empty()) {
        reason = "cannot write " + Quoted(output.shown) + ": " + ShownText(written);
      } else {
        system.writeOut(ShownText(input.file.shown) + ": wrote " + ShownText(output.shown) + " (" +
                        (fields->match == MatchRule::kTolerant ? "tolerant" : "exact") + ", HWID " + fields->hwid +
                        ")\n");
        continue;
      }
    }
    anyWithout = true;
    system.writeErr(ShownText(input.file.shown) + ": no licence: " + ShownText(reason) + "\n");
  }
  if (unreadable) return kExitUsageError;
  return anyWithout ? kExitNotDone : kExitDone;
}

// ---- verify ---------------------------------------------------------------------------------

std::string DigestOrDash(const std::string& digest) { return digest.empty() ? "-" : digest; }

void ShowFields(const LicenceFields& f, const LicenceToolSystem& system) {
  std::string features;
  for (const std::string& feature : f.features) features += (features.empty() ? "" : " ") + feature;
  const std::array<std::pair<std::string_view, std::string>, 12> rows = {{
      {"Product", f.product},
      {"Customer", f.customer},
      {"Email", f.email},
      {"HWID", f.hwid},
      {"Match", f.match == MatchRule::kTolerant ? "tolerant" : "exact"},
      {"GUID", DigestOrDash(f.guid)},
      {"SYSUUID", DigestOrDash(f.systemUuid)},
      {"CPU", DigestOrDash(f.cpu)},
      {"Issued", FormatLicenceTime(f.issued)},
      {"Expires", f.expires ? FormatLicenceDate(*f.expires) : "never"},
      {"Features", features.empty() ? "-" : features},
      {"Key", f.keyId},
  }};
  std::string text;
  for (const auto& [name, value] : rows) text += std::string(name) + ": " + ShownText(value) + "\n";
  system.writeOut(text);
}

// What the machine file says of the machine; a component counts only when it was really read.
std::optional<MachineIdentity> MachineOf(const ReceivedFile& received) {
  if (received.reading.verdict == Verdict::kInvalid || received.reading.fields.hwid.empty()) return std::nullopt;
  MachineIdentity machine;
  machine.hwid = received.reading.fields.hwid;
  if (received.kind != ReceivedKind::kReport) return machine;
  const std::string placeholder = PlaceholderComponentDigest();
  std::array<MachineComponent*, 3> components = {&machine.guid, &machine.systemUuid, &machine.cpu};
  for (std::size_t i = 0; i < components.size(); ++i) {
    const ReportComponent& c = received.components[i];
    components[i]->read = c.state == "read" && c.digest != placeholder;
    components[i]->digest = c.digest;
  }
  return machine;
}

int Verify(const Options& options, const LicenceToolSystem& system) {
  std::string error;
  const std::optional<std::string> pubPem = ReadNamed(*options.pub, kMaxKeyFileSize, system, error);
  if (!pubPem) return Usage(system, error);
  const std::optional<PublicKey> key = ReadPublicKeyPem(*pubPem);
  if (!key) return Usage(system, Quoted(options.pub->text) + " is no P-256 public key PEM");
  // One byte more than a licence may have, so that a larger file is refused as such.
  const std::optional<std::string> bytes = ReadNamed(*options.licence, kMaxLicenceFileSize + 1, system, error);
  if (!bytes) return Usage(system, error);
  std::optional<MachineIdentity> machine;
  if (options.machine) {
    const std::optional<std::string> machineBytes = ReadNamed(*options.machine, kMaxExportFileSize, system, error);
    if (!machineBytes) return Usage(system, error);
    machine = MachineOf(ReadReceivedFile(*machineBytes));
    if (!machine)
      return Usage(system, Quoted(options.machine->text) + " gives no HWID: it is no usable report or export");
  }

  // Without a machine the check runs against one that matches nothing, and stops short of the verdict
  // on the machine.
  const LicenceCheck check =
      CheckLicence(*bytes, *key, machine.value_or(MachineIdentity{}), system.utcNow(), SystemLicenceVerifier());
  // The check fills the fields only once the signature is good.
  const bool signatureGood = !check.fields.keyId.empty();
  const std::string shownLicence = ShownText(options.licence->text);
  if (!signatureGood) {
    std::string line = shownLicence + ": " + std::string(LicenceStatusName(check.status));
    if (!check.detail.empty()) line += ": " + ShownText(check.detail);
    system.writeErr(line + "\n");
    return kExitNotDone;
  }
  system.writeOut(shownLicence + ": signature good\n");
  ShowFields(check.fields, system);
  if (!machine) {
    if (check.fields.expires && DayBefore(*check.fields.expires, system.utcNow())) {
      system.writeOut("expired: the last valid day was " + FormatLicenceDate(*check.fields.expires) + "\n");
      return kExitNotDone;
    }
    return kExitDone;
  }
  const LicenceMatch& m = check.match;
  const auto yesNo = [](bool matched) { return matched ? "yes" : "no"; };
  system.writeOut(std::string("matched: HWID ") + yesNo(m.hwid) + ", GUID " + yesNo(m.guid) + ", SYSUUID " +
                  yesNo(m.systemUuid) + ", CPU " + yesNo(m.cpu) + "\n");
  system.writeOut("on " + ShownText(options.machine->text) + ": " + std::string(LicenceStatusName(check.status)) +
                  "\n");
  return check.status == LicenceStatus::kValid ? kExitDone : kExitNotDone;
}

}  // namespace

std::string PlaceholderComponentDigest() { return Sha256Hex("NA|MVHWID-COMPONENT-R1"); }

int RunLicenceTool(const std::vector<Argument>& arguments, const LicenceToolSystem& system) {
  Options options;
  const std::string error = ParseArguments(arguments, options);
  if (!error.empty()) return Usage(system, error);
  switch (options.command) {
    case Command::kHelp:
      system.writeOut(kUsage);
      return kExitDone;
    case Command::kVersion:
      system.writeOut("mvhwid-licence " HWID_VERSION "\n");
      return kExitDone;
    case Command::kKeygen:
      return Keygen(options, system);
    case Command::kIssue:
      return Issue(options, system);
    case Command::kVerify:
      return Verify(options, system);
    case Command::kNone:
      break;
  }
  return kExitUsageError;
}
