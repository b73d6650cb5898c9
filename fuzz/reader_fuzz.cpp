// Any bytes through the vendor's reader: never a crash; a valid file is exactly the record that its
// fields build; a readable file's fields never hold a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "export_file_reader.h"
#include "export_record.h"

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ExportFileReading reading = ReadExportFile(bytes);
  const ExportFileFields& f = reading.fields;
  switch (reading.verdict) {
    case Verdict::kValid:
      if (!reading.warnings.empty() || EncodeExportUtf8(BuildExportRecord(ToExportFields(f))) != bytes) std::abort();
      break;
    case Verdict::kReadable:
      for (std::string_view field : {f.product, f.name, f.email, f.phone, f.hwid, f.windows, f.created}) {
        if (HasLineBreak(field)) std::abort();
      }
      if (reading.warnings.empty()) std::abort();
      break;
    case Verdict::kInvalid:
      if (reading.error.reason.empty() || !f.hwid.empty()) std::abort();
      break;
  }
  return 0;
}
