/*
 * Works out which computer and customer a received file stands for, and groups the files of one
 * HWID. ComputerOf takes a report's stated name or trims an export's file name. CustomerOf keys by
 * e-mail, or by name when there is none. SpreadOf gathers distinct computers and customers and
 * skips copies of one export. CloneReason turns the spread into a message. Comparisons lower ASCII
 * letters only.
 */
#include "machines.h"

#include <algorithm>

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && AsciiLower(text.substr(text.size() - end.size())) == end;
}

// "PC-7" of "S:\\hwid\\PC-7.mvhwid", "mail/PC-7.mvhwid.txt" (saved again by an editor) or
// "PC-7 (1).mvhwid" (a browser's second download of the same name).
std::string_view ComputerNameOfFile(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Passes repeat until one strips nothing, so stacked extensions come off in any order:
  // "PC-7.mvhwid.txt" loses .txt, then .mvhwid. A name that is only an extension is kept.
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const std::string_view extension : {".mvhwid", ".txt", ".json"}) {
      if (name.size() > extension.size() && EndsWithIgnoringCase(name, extension)) {
        name.remove_suffix(extension.size());
        stripped = true;
      }
    }
  }
  if (name.ends_with(')')) {
    const std::size_t open = name.rfind(" (");
    // Only digits in brackets after a space and some name are dropped: "PC-7 (12)" gives "PC-7",
    // while "PC-7 ()" and "(1)" stay as they are.
    if (open != std::string_view::npos && open > 0 && open + 3 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(open + 2), name.end() - 1,
                    [](char c) { return c >= '0' && c <= '9'; })) {
      name = name.substr(0, open);
    }
  }
  return name;
}

}  // namespace

std::string ComputerOf(const ReceivedFile& file, std::string_view path) {
  if (file.kind == ReceivedKind::kReport) return file.computer;
  // A pasted HWID, or an export whose path is "-", names no computer.
  if (file.kind != ReceivedKind::kExport || path == "-") return {};
  const std::string_view name = ComputerNameOfFile(path);
  return SameComputer(name, kDefaultExportBaseName) ? std::string() : std::string(name);
}

// An empty name never matches, not even another empty one.
bool SameComputer(std::string_view a, std::string_view b) { return !a.empty() && AsciiLower(a) == AsciiLower(b); }

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

std::string CustomerOf(std::string_view name, std::string_view email) {
  // The e-mail wins over the name, and each key carries its kind, so a name never equals an e-mail
  // key.
  if (!email.empty()) return "e-mail " + AsciiLower(email);
  if (!name.empty()) return "name " + AsciiLower(name);
  return {};
}

HwidSpread SpreadOf(const std::vector<Sender>& files) {
  HwidSpread spread;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Sender& file = files[i];
    // One export under two names (a copy, a forwarded mail) has one Created line and one customer: it
    // is one computer, whatever the files are called.
    const bool copy =
        !file.created.empty() &&
        std::any_of(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i), [&file](const Sender& earlier) {
          return earlier.created == file.created && earlier.customer == file.customer;
        });
    // A copy adds no computer, but its customer is still checked. For example, PC-7 and PC-8 with
    // the same Created line and customer count as one computer. A file with an empty Created line
    // is never a copy.
    if (!copy && !file.computer.empty() &&
        std::none_of(spread.computers.begin(), spread.computers.end(),
                     [&file](const std::string& known) { return SameComputer(known, file.computer); })) {
      spread.computers.push_back(file.computer);
    }
    if (!file.customer.empty() &&
        std::find(spread.customers.begin(), spread.customers.end(), file.customer) == spread.customers.end()) {
      spread.customers.push_back(file.customer);
    }
  }
  return spread;
}

std::string CloneReason(const HwidSpread& spread) {
  // Customers are checked first, so a spread with several of each is explained by its customers.
  if (spread.Shared()) {
    return std::to_string(spread.customers.size()) +
           " customers: one machine shared, or a disk image or virtual machine copied between them";
  }
  if (spread.Copied()) {
    return std::to_string(spread.computers.size()) +
           " computers: a disk image copied without giving each copy its own identity";
  }
  return {};
}
