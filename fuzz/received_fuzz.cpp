// Any bytes as something a customer sent: never a crash; a file that is not invalid gives 64 lowercase
// hex digits (an export may give none, when the customer's hashing failed); an invalid one gives none
// and says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "received_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ReceivedFile file = ReadReceivedFile(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string& hwid = file.reading.fields.hwid;
  if (file.reading.verdict == Verdict::kInvalid) {
    if (!hwid.empty() || file.reading.error.reason.empty()) std::abort();
    return 0;
  }
  const bool hex = hwid.size() == 64 && std::all_of(hwid.begin(), hwid.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                   });
  if (!hex && !(file.kind == ReceivedKind::kExport && hwid.empty())) std::abort();
  if (file.kind == ReceivedKind::kUnknown) std::abort();
  return 0;
}
