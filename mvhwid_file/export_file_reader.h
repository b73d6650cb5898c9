// Reads the bytes of one .mvhwid file that came back from a customer: a verdict, the fields, a warning
// for each repair, and the first fault's place. Portable and total: any bytes give an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export_record.h"

// Larger files are refused before they are read whole. The largest file the tool can write holds three
// fields at the edit control's limit, each UTF-16 unit three bytes of UTF-8 at most: 288 KiB and a
// few lines.
inline constexpr std::size_t kMaxExportFileSize = std::size_t{512} * 1024;
static_assert(kMaxExportFileSize > 3 * kMaxFieldLength * 3 + 1024);

enum class Verdict {
  kValid,     // byte for byte what the tool writes
  kReadable,  // the fields were recovered; each repair is a warning
  kInvalid,   // see the error
};
std::string_view VerdictName(Verdict verdict);

struct ReadError {
  std::size_t line = 0;    // from 1; 0 when the fault lies in the file as a whole (size, encoding)
  std::size_t column = 0;  // from 1, counted in characters; 0 with line 0
  std::string reason;
};

// The values as written after each key's "=", in UTF-8, with the Windows and Created lines also as numbers.
struct ExportFileFields {
  std::string product;
  std::string name;
  std::string email;
  std::string phone;
  std::string hwid;  // lower case; empty when the customer's hashing provider failed
  std::string windows;
  std::string created;
  std::uint32_t windowsMajor = 0;
  std::uint32_t windowsMinor = 0;
  std::uint32_t windowsBuild = 0;
  UtcTime createdUtc;
};

struct ExportFileReading {
  Verdict verdict = Verdict::kInvalid;
  ExportFileFields fields;            // filled unless invalid
  std::vector<std::string> warnings;  // one per repair or concern; empty exactly when valid
  ReadError error;                    // set when invalid
};

ExportFileReading ReadExportFile(std::string_view bytes);

// "Windows <major>.<minor> build <build>", as the export's Windows line holds it, with the numbers into
// `fields`; false for any other form.
bool ReadWindowsValue(std::string_view value, ExportFileFields& fields);

// True when the text (UTF-8, after any byte-order mark) starts with one of the file's keys and "=": an
// export, however damaged, rather than some other file.
bool StartsLikeExportFile(std::string_view text);

// What a caller reports for a file it refused to read because of its size.
ExportFileReading TooLargeExportFile(std::uint64_t size);

// The export values that give these fields' record again.
HwidExportFields ToExportFields(const ExportFileFields& fields);
