// The details file beside a fleet recipe: what IT staff typed in Notepad reaches the export unchanged,
// or not at all, with the line to fix.
#include <algorithm>
#include <array>

#include "console.h"
#include "terminal_text.h"
#include "utf8.h"

namespace {

struct DetailsKey {
  std::string_view name;
  std::optional<std::u16string> ExportRequest::*value;
};

// The export's own keys, spelled as in the file it writes.
constexpr std::array<DetailsKey, 4> kKeys = {{
    {"Product", &ExportRequest::product},
    {"Name", &ExportRequest::name},
    {"Email", &ExportRequest::email},
    {"Phone", &ExportRequest::phone},
}};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Keys are shown in errors; a line without its '=' for pages would make a message of pages.
constexpr std::size_t kShownKeyBytes = 40;

DetailsFile Error(std::size_t line, std::string message) {
  DetailsFile file;
  file.line = line;
  file.error = std::move(message);
  return file;
}

std::string ShownKey(std::string_view key) {
  if (key.size() <= kShownKeyBytes) return "'" + ShownText(key) + "'";
  std::size_t cut = kShownKeyBytes;
  while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
  return "'" + ShownText(key.substr(0, cut)) + "...'";
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

DetailsFile ParseDetailsFile(std::string_view bytes) {
  DetailsFile file;
  std::array<std::size_t, kKeys.size()> givenOn = {};  // each key's line, 0 until it is given
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  for (std::size_t number = 1; !bytes.empty(); ++number) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Windows 7's Notepad saves ANSI unless told otherwise: its bytes would become other letters.
    if (!IsValidUtf8(line)) return Error(number, "not UTF-8 (save the file as UTF-8)");
    // The record would take a lone CR for a line break, and end at a NUL.
    if (line.find('\r') != std::string_view::npos) return Error(number, "a carriage return that ends no line");
    if (line.find('\0') != std::string_view::npos) return Error(number, "a NUL character");
    if (IsBlank(line) || line.starts_with('#')) continue;

    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Error(number, "expected KEY=VALUE, such as Name=Werkstatt Nord");
    const std::string_view key = line.substr(0, equals);
    // Two files joined: the second's mark is invisible on a terminal, and would make "Name" unknown.
    if (key.starts_with(kByteOrderMark)) return Error(number, "a byte-order mark that does not start the file");
    const auto* known =
        std::find_if(kKeys.begin(), kKeys.end(), [key](const DetailsKey& row) { return row.name == key; });
    if (known == kKeys.end()) {
      return Error(number, "unknown key " + ShownKey(key) + "; the keys are Product, Name, Email and Phone");
    }
    std::size_t& first = givenOn[static_cast<std::size_t>(known - kKeys.begin())];
    if (first != 0) {
      return Error(number, "'" + std::string(key) + "' is given twice (first on line " + std::to_string(first) + ")");
    }
    first = number;
    std::u16string value = Utf8ToUtf16(line.substr(equals + 1));
    if (value.size() > kMaxFieldLength) {
      return Error(number, "the value of '" + std::string(key) + "' is longer than " + std::to_string(kMaxFieldLength) +
                               " characters");
    }
    if (known->value == &ExportRequest::product) {
      std::string error = UnknownProductError(value);
      if (!error.empty()) return Error(number, std::move(error));
    }
    file.values.*(known->value) = std::move(value);
  }
  // An empty file is more likely a copy that went wrong than a customer without details.
  if (std::all_of(givenOn.begin(), givenOn.end(), [](std::size_t line) { return line == 0; })) {
    return Error(0, "no Product=, Name=, Email= or Phone= line");
  }
  return file;
}
