#include "pem.h"

#include "base64.h"

namespace {

constexpr std::size_t kPemLineLength = 64;

std::string Boundary(std::string_view kind, std::string_view label) {
  return "-----" + std::string(kind) + " " + std::string(label) + "-----";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadPem(std::string_view pem, std::string_view label) {
  const std::string begin = Boundary("BEGIN", label);
  const std::string end = Boundary("END", label);
  std::string body;
  bool begun = false;
  bool ended = false;
  for (std::size_t at = 0; at < pem.size();) {
    const std::size_t lf = pem.find('\n', at);
    std::string_view line = pem.substr(at, lf == std::string_view::npos ? lf : lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    at = lf == std::string_view::npos ? pem.size() : lf + 1;
    if (ended) return std::nullopt;
    if (!begun) {
      if (line != begin) return std::nullopt;
      begun = true;
    } else if (line == end) {
      ended = true;
    } else {
      if (line.empty() || line.size() > kPemLineLength) return std::nullopt;
      body += line;
    }
  }
  if (!ended) return std::nullopt;
  return DecodeBase64(body);
}

std::string FormatPem(std::span<const std::uint8_t> der, std::string_view label) {
  const std::string body = EncodeBase64(der);
  std::string pem = Boundary("BEGIN", label) + "\n";
  for (std::size_t at = 0; at < body.size(); at += kPemLineLength) {
    pem += body.substr(at, kPemLineLength);
    pem += '\n';
  }
  return pem + Boundary("END", label) + "\n";
}
