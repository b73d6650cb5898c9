// The command line as a table, like the window's controls: a small parser of our own, since the
// usual libraries report errors by throwing and the Windows build has no exceptions.
#include <algorithm>

#include "console.h"
#include "products.h"
#include "terminal_text.h"

namespace {

struct OptionRow {
  std::u16string_view name;
  std::optional<std::u16string> ExportRequest::*value;  // null for a switch, which takes no value
  bool isDetail;                                        // a value of the record, which the details file gives instead
};

// --out, --details and --new-record come first: `report` takes them alone.
constexpr std::array<OptionRow, 7> kExportOptions = {{
    {u"--out", &ExportRequest::out, false},
    {u"--details", &ExportRequest::details, false},
    {u"--new-record", nullptr, false},
    {u"--product", &ExportRequest::product, true},
    {u"--name", &ExportRequest::name, true},
    {u"--email", &ExportRequest::email, true},
    {u"--phone", &ExportRequest::phone, true},
}};

struct CommandRow {
  std::u16string_view name;
  Command command;
  std::size_t options;  // how many rows of kExportOptions it takes, from the first
};

constexpr std::array<CommandRow, 5> kCommands = {{
    {u"report", Command::kReport, 3},
    {u"export", Command::kExport, kExportOptions.size()},
    {u"--help", Command::kHelp, 0},
    {u"-h", Command::kHelp, 0},
    {u"--version", Command::kVersion, 0},
}};

bool IsOptionLike(std::u16string_view argument) { return argument.size() > 1 && argument[0] == u'-'; }

std::string Quoted(std::u16string_view text) { return "'" + ShownText(text) + "'"; }

ParsedArguments Error(std::string message) {
  ParsedArguments parsed;
  parsed.error = std::move(message);
  return parsed;
}

}  // namespace

std::string ShownText(std::u16string_view text) {
  return ShownText(std::string_view(EncodeExportUtf8(std::u16string(text)).value_or("?")));
}

std::string ProductNames() {
  std::string names;
  for (const std::u16string_view row : kProductRows) names += (names.empty() ? "'" : ", '") + ShownText(row) + "'";
  return names;
}

std::string UnknownProductError(std::u16string_view product) {
  if (std::find(kProductRows.begin(), kProductRows.end(), product) != kProductRows.end()) return {};
  return "unknown product " + Quoted(product) + "; the products are " + ProductNames();
}

ParsedArguments ParseArguments(const std::vector<std::u16string>& arguments) {
  ParsedArguments parsed;
  if (arguments.empty()) return parsed;

  const std::u16string_view first = arguments[0];
  const auto* command =
      std::find_if(kCommands.begin(), kCommands.end(), [first](const CommandRow& row) { return row.name == first; });
  if (command == kCommands.end()) {
    return Error(IsOptionLike(first) ? "unknown option " + Quoted(first) + " (see mvhwid --help)"
                                     : "unknown command " + Quoted(first) + " (see mvhwid --help)");
  }
  parsed.command = command->command;
  if (command->options == 0) {
    if (arguments.size() > 1) return Error("unexpected argument " + Quoted(arguments[1]));
    return parsed;
  }

  ExportRequest& request = parsed.request;
  const auto* const optionsEnd = kExportOptions.begin() + command->options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string_view argument = arguments[i];
    const auto* option = std::find_if(kExportOptions.begin(), optionsEnd,
                                      [argument](const OptionRow& row) { return row.name == argument; });
    if (option == optionsEnd) {
      return Error(IsOptionLike(argument) ? "unknown option " + Quoted(argument)
                                          : "unexpected argument " + Quoted(argument));
    }
    if (option->value == nullptr) {
      if (request.newRecord) return Error("option " + Quoted(argument) + " is given twice");
      request.newRecord = true;
      continue;
    }
    std::optional<std::u16string>& value = request.*(option->value);
    if (value) return Error("option " + Quoted(argument) + " is given twice");
    // A value may start with '-' (a phone number), yet not with "--": that is the next option.
    if (i + 1 == arguments.size() || arguments[i + 1].starts_with(u"--")) {
      return Error("option " + Quoted(argument) + " needs a value");
    }
    value = arguments[++i];
    // The record is one line per value: a line break would make a line of its own.
    if (value->find_first_of(u"\r\n") != std::u16string::npos) {
      return Error("the value of " + Quoted(argument) + " holds a line break");
    }
    // What the window cannot hold, it cannot write, and the vendor's reader is sized for that.
    if (option->isDetail && value->size() > kMaxFieldLength) {
      return Error("the value of " + Quoted(argument) + " is longer than " + std::to_string(kMaxFieldLength) +
                   " characters");
    }
  }

  if (request.out && request.out->empty()) return Error("option '--out' needs a value");
  if (request.details && request.details->empty()) return Error("option '--details' needs a value");
  // Only a run from a details file into its share keeps a record: without one the switch would do nothing.
  if (request.newRecord && !request.details) return Error("option '--new-record' needs '--details'");
  if (request.newRecord && request.out) {
    return Error("option '--new-record' cannot be combined with '--out' (a file named there keeps no record)");
  }
  if (parsed.command == Command::kReport) return parsed;
  // With a details file, its Share= may name where the export goes.
  if (!request.out && !request.details) return Error("export needs --out FILE");
  if (request.details) {
    // Which source wins would be a silent choice, and a recipe changed halfway would send the command
    // line's value, the very text a batch file's code page garbles.
    for (const OptionRow& option : kExportOptions) {
      if (option.isDetail && request.*(option.value)) {
        return Error("option " + Quoted(option.name) + " cannot be combined with '--details' (give it in the file)");
      }
    }
  }
  if (request.product) {
    std::string error = UnknownProductError(*request.product);
    if (!error.empty()) return Error(std::move(error));
  }
  return parsed;
}
