#include "received_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "format_characters.h"
#include "licence_request.h"
#include "terminal_text.h"
#include "utf8.h"

namespace {

using Json = nlohmann::json;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::size_t kHwidLength = 64;
constexpr std::size_t kShownStart = 16;  // characters of an unknown file named in its message

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsHex(char c) { return IsLowerHex(c) || (c >= 'A' && c <= 'F'); }

bool IsLowerHex64(std::string_view text) {
  return text.size() == kHwidLength && std::all_of(text.begin(), text.end(), IsLowerHex);
}

std::string TextOr(const Json& object, const char* key, std::string_view otherwise) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(otherwise);
}

// A host name (at most 255 bytes) or a NetBIOS name, in either case printable text.
bool IsComputerName(std::string_view name) { return name.size() <= kMaxComputerNameLength && IsPlainText(name); }

ReceivedFile Invalid(ReceivedFile file, std::string reason) {
  file.reading.verdict = Verdict::kInvalid;
  file.reading.fields = {};
  file.reading.error = {0, 0, std::move(reason)};
  return file;
}

constexpr std::string_view kHwidLabel = "HWID:";

bool IsHwidLabel(std::string_view text) {
  return text.size() == kHwidLabel.size() &&
         std::equal(text.begin(), text.end(), kHwidLabel.begin(),
                    [](char a, char b) { return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b; });
}

bool IsHex64(std::string_view text) {
  return text.size() == kHwidLength && std::all_of(text.begin(), text.end(), IsHex);
}

// The length of the text's one unbroken run of hex digits that is nearly an HWID's (60 to 70 digits),
// or 0 when there is none or more than one: a value cut short, doubled a digit, or pasted into a mail.
std::size_t LongHexRun(std::string_view text) {
  constexpr std::size_t kShortest = 60;
  constexpr std::size_t kLongest = 70;
  std::size_t found = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!IsHex(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && IsHex(text[end])) ++end;
    if (end - at >= kShortest && end - at <= kLongest) {
      if (found != 0) return 0;
      found = end - at;
    }
    at = end;
  }
  return found;
}

std::string HexRunMessage(std::size_t run) {
  const std::string digits = std::to_string(run) + " hex digits: ";
  if (run == kHwidLength) return digits + "an HWID among other text: ask for the HWID alone, or an export";
  const std::size_t off = run < kHwidLength ? kHwidLength - run : run - kHwidLength;
  const std::string count = off == 1 ? "one" : std::to_string(off);
  return digits + count + (run < kHwidLength ? " short of an HWID" : " more than an HWID") +
         ": ask for it again, copied with the window's Copy button";
}

// The first few characters, escaped: enough for support staff to tell an image from a mail.
std::string StartOf(std::string_view text) {
  std::size_t end = 0;
  char32_t code = 0;
  for (std::size_t count = 0; count < kShownStart && end < text.size(); ++count) {
    const std::size_t length = DecodeUtf8(text, end, code);
    end += length == 0 ? 1 : length;
  }
  return ShownText(text.substr(0, end));
}

// Where text holds one JSON object and no other brace, as a report pasted into a mail's text: the object,
// whole. Braces inside its strings are its own; an object cut short, or a second one, gives nothing, since
// which of them the customer meant is a guess.
std::optional<std::string_view> LoneJsonObject(std::string_view text) {
  const std::size_t start = text.find('{');
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t at = start; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      const std::string_view rest = text.substr(at + 1);
      if (rest.find_first_of("{}") != std::string_view::npos) return std::nullopt;
      return text.substr(start, at + 1 - start);
    }
  }
  return std::nullopt;
}

// The shape "mvhwid report" writes; keys it does not know are left alone, so later reports still read.
ReceivedFile ReadReport(std::string_view text, ReceivedFile file) {
  const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return Invalid(std::move(file), "not valid JSON: the report was cut short or edited");
  }
  const auto hwid = json.find("hwid");
  if (hwid == json.end() || !hwid->is_string() || !IsLowerHex64(hwid->get<std::string>())) {
    return Invalid(std::move(file), "the report holds no HWID of 64 lowercase hex characters");
  }
  const auto components = json.find("components");
  if (components == json.end() || !components->is_object()) {
    return Invalid(std::move(file), "the report has no components");
  }
  for (std::size_t i = 0; i < kReportComponentKeys.size(); ++i) {
    const std::string key(kReportComponentKeys[i]);
    const auto component = components->find(key);
    if (component == components->end() || !component->is_object()) {
      return Invalid(std::move(file), "the report has no component " + key);
    }
    const auto state = component->find("state");
    const auto digest = component->find("digest");
    if (state == component->end() || !state->is_string() || digest == component->end() || !digest->is_string() ||
        !IsLowerHex64(digest->get<std::string>())) {
      return Invalid(std::move(file), "the report's component " + key + " lacks its state or digest");
    }
    // An unknown word would count as "not read" where a licence is bound: refused rather than guessed.
    const std::string stateWord = state->get<std::string>();
    if (std::find(kComponentStates.begin(), kComponentStates.end(), stateWord) == kComponentStates.end()) {
      return Invalid(std::move(file),
                     "the report's component " + key + " has the unknown state \"" + ShownText(stateWord) + "\"");
    }
    file.components[i] = {stateWord, digest->get<std::string>()};
  }
  ExportFileFields& fields = file.reading.fields;
  fields.hwid = hwid->get<std::string>();
  if (const auto windows = json.find("windows"); windows != json.end() && !windows->is_null()) {
    if (!windows->is_string() || !ReadWindowsValue(windows->get<std::string>(), fields)) {
      return Invalid(std::move(file), "the report's windows is not \"Windows <major>.<minor> build <build>\"");
    }
    fields.windows = windows->get<std::string>();
  }
  if (const auto computer = json.find("computer"); computer != json.end() && !computer->is_null()) {
    // The desk tells PCs apart by this name: it must be one a computer can have, shown as it is.
    if (!computer->is_string() || !IsComputerName(computer->get<std::string>())) {
      return Invalid(std::move(file), "the report's computer is not a computer's name: longer than " +
                                          std::to_string(kMaxComputerNameLength) +
                                          " bytes, or holding a control or format character");
    }
    file.computer = computer->get<std::string>();
  }
  if (const auto request = json.find("request"); request != json.end() && !request->is_null()) {
    // Edited or not, a request is either whole or refused: a licence is issued from it without a question.
    LicenceRequest asked;
    for (const auto& [key, field] :
         {std::pair{"product", &asked.product}, {"customer", &asked.customer}, {"email", &asked.email}}) {
      const auto value = request->find(key);
      if (value == request->end() || !value->is_string()) {
        return Invalid(std::move(file), "the report's request lacks its product, customer or email");
      }
      *field = value->get<std::string>();
    }
    if (const std::string why = WhyNotRequest(asked); !why.empty()) {
      return Invalid(std::move(file), "the report's request cannot be issued from: " + why);
    }
    fields.product = asked.product;
    fields.name = asked.customer;
    fields.email = asked.email;
    file.request = true;
  }
  const auto hypervisor = json.find("hypervisor");
  if (hypervisor != json.end() && hypervisor->is_object()) {
    const auto present = hypervisor->find("present");
    const bool isPresent = present != hypervisor->end() && present->is_boolean() && present->get<bool>();
    file.machine = isPresent ? "hypervisor " + TextOr(*hypervisor, "vendor", "none") : "no hypervisor";
  }
  const auto system = json.find("system");
  if (system != json.end() && system->is_object()) {
    file.machine += (file.machine.empty() ? "" : ", ") + std::string("system ") +
                    TextOr(*system, "manufacturer", "none") + " / " + TextOr(*system, "product", "none");
  }
  file.reading.verdict = file.reading.warnings.empty() ? Verdict::kValid : Verdict::kReadable;
  return file;
}

}  // namespace

std::string_view ReceivedKindName(ReceivedKind kind) {
  switch (kind) {
    case ReceivedKind::kExport:
      return "export";
    case ReceivedKind::kReport:
      return "report";
    case ReceivedKind::kHwid:
      return "hwid";
    default:
      return "";
  }
}

ReceivedFile ReadReceivedFile(std::string_view bytes) {
  ReceivedFile file;
  // The encoding as an editor or a shell left it; the export's reader names these repairs itself.
  std::vector<std::string>& warnings = file.reading.warnings;
  std::string decoded;
  std::string_view text = bytes;
  bool decodedWhole = true;
  if (text.starts_with(kUtf8Bom)) {
    text.remove_prefix(kUtf8Bom.size());
    warnings.emplace_back("a UTF-8 byte-order mark at the start (removed)");
  } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    warnings.emplace_back("saved as UTF-16 (converted to UTF-8)");
    decodedWhole = Utf16BytesToUtf8(text.substr(2), text[0] == '\xFE', decoded);
    text = decoded;
  }

  if (bytes.empty() || StartsLikeExportFile(text)) {
    file.kind = ReceivedKind::kExport;
    file.reading = ReadExportFile(bytes);
    return file;
  }
  const std::size_t first = text.find_first_not_of(kBlanks);
  const std::size_t last = text.find_last_not_of(kBlanks);
  std::string_view trimmed = first == std::string_view::npos ? "" : text.substr(first, last - first + 1);
  // The window's field is labelled "HWID:", and customers copy the label with the value.
  if (std::string_view label = trimmed.substr(0, kHwidLabel.size()); IsHwidLabel(label)) {
    const std::string_view value = trimmed.substr(label.size());
    const std::size_t start = value.find_first_not_of(kBlanks);
    if (start != std::string_view::npos && IsHex64(value.substr(start))) trimmed = value.substr(start);
  }
  const std::optional<std::string_view> pasted = LoneJsonObject(trimmed);
  if (pasted && pasted->size() < trimmed.size() && pasted->find("\"hwid\"") != std::string_view::npos) {
    file.kind = ReceivedKind::kReport;
    trimmed = *pasted;
    warnings.emplace_back("text around the report was ignored");
  } else if (trimmed.starts_with('{')) {
    file.kind = ReceivedKind::kReport;
  } else if (IsHex64(trimmed)) {
    file.kind = ReceivedKind::kHwid;
  } else if (const std::size_t run = LongHexRun(text); run != 0) {
    return Invalid(std::move(file), HexRunMessage(run));
  } else {
    return Invalid(std::move(file),
                   "not an .mvhwid file or an mvhwid report: it starts with \"" + StartOf(text) + "\"");
  }
  if (!decodedWhole) return Invalid(std::move(file), "not valid UTF-16: it was cut short or changed");
  if (file.kind == ReceivedKind::kReport) return ReadReport(trimmed, std::move(file));

  std::string& hwid = file.reading.fields.hwid;
  hwid = trimmed;
  if (std::any_of(hwid.begin(), hwid.end(), [](char c) { return c >= 'A' && c <= 'F'; })) {
    std::transform(hwid.begin(), hwid.end(), hwid.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    warnings.emplace_back("the HWID is in upper case (read as lower case)");
  }
  file.reading.verdict = warnings.empty() ? Verdict::kValid : Verdict::kReadable;
  return file;
}
