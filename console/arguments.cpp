// The command line as a table, like the window's controls: a small parser of our own, since the
// usual libraries report errors by throwing and the Windows build has no exceptions.
#include <algorithm>

#include "console.h"
#include "products.h"
#include "terminal_text.h"

namespace {

struct OptionSpec {
  std::u16string_view name;
  std::optional<std::u16string> ExportRequest::*value;
};

// --out comes first: `report` takes it alone.
constexpr std::array<OptionSpec, 5> kExportOptions = {{
    {u"--out", &ExportRequest::out},
    {u"--product", &ExportRequest::product},
    {u"--name", &ExportRequest::name},
    {u"--email", &ExportRequest::email},
    {u"--phone", &ExportRequest::phone},
}};

struct CommandSpec {
  std::u16string_view name;
  Command command;
  std::size_t options;  // how many rows of kExportOptions it takes, from the first
};

constexpr std::array<CommandSpec, 5> kCommands = {{
    {u"report", Command::kReport, 1},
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

ParsedArguments ParseArguments(const std::vector<std::u16string>& arguments) {
  ParsedArguments parsed;
  if (arguments.empty()) return parsed;

  const std::u16string_view first = arguments[0];
  const auto* command =
      std::find_if(kCommands.begin(), kCommands.end(), [first](const CommandSpec& row) { return row.name == first; });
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
                                      [argument](const OptionSpec& row) { return row.name == argument; });
    if (option == optionsEnd) {
      return Error(IsOptionLike(argument) ? "unknown option " + Quoted(argument)
                                          : "unexpected argument " + Quoted(argument));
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
    if (option->name != u"--out" && value->size() > kMaxFieldLength) {
      return Error("the value of " + Quoted(argument) + " is longer than " + std::to_string(kMaxFieldLength) +
                   " characters");
    }
  }

  if (request.out && request.out->empty()) return Error("option '--out' needs a value");
  if (parsed.command == Command::kReport) return parsed;
  if (!request.out) return Error("export needs --out FILE");
  if (request.product && std::find(kProductRows.begin(), kProductRows.end(), *request.product) == kProductRows.end()) {
    std::string names;
    for (const std::u16string_view row : kProductRows) names += (names.empty() ? "'" : ", '") + ShownText(row) + "'";
    return Error("unknown product " + Quoted(*request.product) + "; the products are " + names);
  }
  return parsed;
}
