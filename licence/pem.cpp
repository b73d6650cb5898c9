#include "pem.h"

#include "base64.h"
#include "secret.h"

namespace {

constexpr std::size_t kPemLineLength = 64;

std::string Boundary(std::string_view kind, std::string_view label) {
  return "-----" + std::string(kind) + " " + std::string(label) + "-----";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadPem(std::string_view pem, std::string_view label) {
  const std::string begin = Boundary("BEGIN", label);
  const std::string end = Boundary("END", label);
  // The body of a private key is the key: one buffer, so that growing leaves no copy behind, wiped on
  // every way out.
  SecretText body;
  body.text.reserve(pem.size());
  bool begun = false;
  bool ended = false;
  bool stray = false;  // text before the block, after it, or another block
  for (std::size_t at = 0; at < pem.size() && !stray;) {
    const std::size_t lf = pem.find('\n', at);
    std::string_view line = pem.substr(at, lf == std::string_view::npos ? lf : lf - at);
    at = lf == std::string_view::npos ? pem.size() : lf + 1;
    // What editors and mail clients change without changing the key: line ends, blanks at the ends of
    // lines, blank lines and the length of the base64 lines.
    const std::size_t last = line.find_last_not_of(" \t\r");
    line = last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
    if (line.empty()) continue;
    if (ended || (!begun && line != begin)) {
      stray = true;
    } else if (!begun) {
      begun = true;
    } else if (line == end) {
      ended = true;
    } else {
      body.text += line;
    }
  }
  if (!ended || stray) return std::nullopt;
  return DecodeBase64(body.text);
}

std::string FormatPem(std::span<const std::uint8_t> der, std::string_view label) {
  std::string body = EncodeBase64(der);
  std::string pem = Boundary("BEGIN", label) + "\n";
  pem.reserve(pem.size() + body.size() + body.size() / kPemLineLength + 64);
  for (std::size_t at = 0; at < body.size(); at += kPemLineLength) {
    pem.append(body, at, kPemLineLength);
    pem += '\n';
  }
  WipeSecret(body);
  pem += Boundary("END", label);
  pem += '\n';
  return pem;
}
