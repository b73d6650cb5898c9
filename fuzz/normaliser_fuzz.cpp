// Any bytes through the normaliser: never empty, "NA" or the input trimmed, and stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "identity_normaliser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string value = NormalizeIdentityValue(raw);
  if (value.empty()) std::abort();
  if (value != "NA") {
    // The trimmed input: a contiguous piece of it with no blank at either end.
    if (raw.find(value) == std::string_view::npos) std::abort();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (blank(value.front()) || blank(value.back())) std::abort();
    const std::size_t lead = raw.find_first_not_of(" \t\r\n");
    if (raw.substr(lead, value.size()) != value) std::abort();
  }
  if (NormalizeIdentityValue(value) != value) std::abort();
  const bool usable = IsUsableUuidText(raw);
  if (usable && (value == "NA" || value.size() < 32 || IsPlaceholderValue(value))) std::abort();
  if (!usable && value != "NA" && value.size() >= 32 && !IsPlaceholderValue(value)) std::abort();
  return 0;
}
