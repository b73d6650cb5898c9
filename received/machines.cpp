#include "machines.h"

#include <algorithm>

namespace {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// "PC-7" of "S:\\hwid\\PC-7.mvhwid" or "mail/PC-7.mvhwid".
std::string_view NameWithoutExtension(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

}  // namespace

std::string ComputerOf(const ReceivedFile& file, std::string_view path) {
  if (file.kind == ReceivedKind::kReport) return file.computer;
  if (file.kind != ReceivedKind::kExport || path == "-") return {};
  const std::string_view name = NameWithoutExtension(path);
  return SameComputer(name, kDefaultExportBaseName) ? std::string() : std::string(name);
}

bool SameComputer(std::string_view a, std::string_view b) { return !a.empty() && AsciiLower(a) == AsciiLower(b); }

std::string CustomerOf(std::string_view name, std::string_view email) {
  if (!email.empty()) return "e-mail " + AsciiLower(email);
  if (!name.empty()) return "name " + AsciiLower(name);
  return {};
}

HwidSpread SpreadOf(const std::vector<Sender>& files) {
  HwidSpread spread;
  for (const Sender& file : files) {
    if (!file.computer.empty() &&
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
