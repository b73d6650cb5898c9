#include "component_digest.h"

#include <algorithm>
#include <vector>

#include "hwid_derivation.h"
#include "identity_sources.h"

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&lower](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string ComponentDigest(std::string_view normalisedValue, std::string (*sha256Hex)(std::string_view)) {
  std::string input(normalisedValue);
  input += '|';
  input += kComponentSalt;
  return sha256Hex(input);
}

std::string ComponentDigest(std::string_view normalisedValue) { return ComponentDigest(normalisedValue, Sha256Hex); }

std::string PlaceholderComponentDigest() { return ComponentDigest("NA"); }

std::string NothingReadHwid() { return DeriveHwid(ComposeFingerprintText("NA", "NA", "NA")); }

bool IsSharedSystemUuid(std::string_view uuidText) {
  return std::any_of(kSharedSystemUuids.begin(), kSharedSystemUuids.end(),
                     [uuidText](const auto& bytes) { return SameIgnoringCase(FormatSmbiosUuid(bytes), uuidText); });
}

std::vector<std::string> SharedSystemUuidDigests() {
  std::vector<std::string> digests;
  for (const auto& bytes : kSharedSystemUuids) {
    digests.push_back(ComponentDigest(FormatSmbiosUuid(bytes)));
    if (digests.back().empty()) return {};
  }
  return digests;
}

bool IsSharedSystemUuidDigest(std::string_view digest) {
  const std::vector<std::string> digests = SharedSystemUuidDigests();
  return std::find(digests.begin(), digests.end(), digest) != digests.end();
}
