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

// The export's own keys, spelled as in the file it writes, and the share the files go to.
constexpr std::array<DetailsKey, 5> kKeys = {{
    {"Product", &ExportRequest::product},
    {"Name", &ExportRequest::name},
    {"Email", &ExportRequest::email},
    {"Phone", &ExportRequest::phone},
    {"Share", &ExportRequest::share},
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

constexpr std::string_view kBlanks = " \t";

bool IsBlank(std::string_view line) { return line.find_first_not_of(kBlanks) == std::string_view::npos; }

// Blanks around a value are never meant in a file typed in Notepad, and one left at a name's end would
// give the desk two spellings of one customer.
std::string_view Trimmed(std::string_view value) {
  const std::size_t first = value.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
}

using GivenOn = std::array<std::size_t, kKeys.size()>;  // each key's line, 0 until it is given

// One line without its line end, its value put into `values`: empty when the line is good, else why not.
std::string ReadLine(std::string_view line, std::size_t number, GivenOn& givenOn, ExportRequest& values) {
  // Windows 7's Notepad saves ANSI unless told otherwise: its bytes would become other letters.
  if (!IsValidUtf8(line)) return "not UTF-8 (save the file as UTF-8)";
  // The record would take a lone CR for a line break, and end at a NUL.
  if (line.find('\r') != std::string_view::npos) return "a carriage return that ends no line";
  if (line.find('\0') != std::string_view::npos) return "a NUL character";
  if (IsBlank(line) || line.starts_with('#')) return {};

  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "expected KEY=VALUE, such as Name=Werkstatt Nord";
  const std::string_view key = line.substr(0, equals);
  // Two files joined: the second's mark is invisible on a terminal, and would make "Name" unknown.
  if (key.starts_with(kByteOrderMark)) return "a byte-order mark that does not start the file";
  const auto* known =
      std::find_if(kKeys.begin(), kKeys.end(), [key](const DetailsKey& row) { return row.name == key; });
  if (known == kKeys.end())
    return "unknown key " + ShownKey(key) + "; the keys are Product, Name, Email, Phone and Share";
  std::size_t& first = givenOn[static_cast<std::size_t>(known - kKeys.begin())];
  if (first != 0) return "'" + std::string(key) + "' is given twice (first on line " + std::to_string(first) + ")";
  first = number;
  std::u16string value = Utf8ToUtf16(Trimmed(line.substr(equals + 1)));
  if (value.size() > kMaxFieldLength) {
    return "the value of '" + std::string(key) + "' is longer than " + std::to_string(kMaxFieldLength) + " characters";
  }
  // An empty value is a value not given: the file as shipped has every key and no value.
  if (value.empty() && (known->value == &ExportRequest::product || known->value == &ExportRequest::share)) return {};
  if (known->value == &ExportRequest::product) {
    std::string error = UnknownProductError(value);
    if (!error.empty()) return error;
  }
  values.*(known->value) = std::move(value);
  return {};
}

}  // namespace

DetailsFile ParseDetailsFile(std::string_view bytes) {
  // Notepad's "Unicode" is UTF-16 with its byte-order mark.
  std::string decoded;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    if (!Utf16BytesToUtf8(bytes.substr(2), bytes[0] == '\xFE', decoded)) {
      return Error(0, "not valid UTF-16: the file was cut short or changed");
    }
    bytes = decoded;
  } else if (bytes.starts_with(kByteOrderMark)) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  DetailsFile file;
  GivenOn givenOn = {};
  for (std::size_t number = 1; !bytes.empty(); ++number) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (file.error.empty()) {
      file.error = ReadLine(line, number, givenOn, file.values);
      if (!file.error.empty()) file.line = number;
    } else if (line.starts_with("Share=") && !file.values.share) {
      // Past a refused line only a good Share= is read: the refusal's record goes to that share.
      GivenOn unused = {};
      ExportRequest shareOnly;
      if (ReadLine(line, number, unused, shareOnly).empty()) file.values.share = std::move(shareOnly.share);
    }
  }
  if (!file.error.empty()) {
    DetailsFile refused = Error(file.line, std::move(file.error));
    refused.values.share = std::move(file.values.share);
    return refused;
  }
  // An empty file is more likely a copy that went wrong than a customer without details.
  if (std::all_of(givenOn.begin(), givenOn.end(), [](std::size_t line) { return line == 0; })) {
    return Error(0, "no Product=, Name=, Email=, Phone= or Share= line");
  }
  return file;
}

std::string MissingDetails(const ExportRequest& values) {
  if (!values.product) return "Product= has no value; write one of the products: " + ProductNames();
  const auto empty = [](const std::optional<std::u16string>& value) { return !value || value->empty(); };
  if (empty(values.name) && empty(values.email)) {
    return "Name= and Email= have no value; write the customer's name, e-mail address or both";
  }
  return {};
}
