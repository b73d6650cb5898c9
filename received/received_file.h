// What customers and IT staff send back, recognised by its content rather than its name: an export
// (.mvhwid), an "mvhwid report" (JSON, in UTF-8 or in UTF-16 as PowerShell's > writes it), or a text
// holding just an HWID, as customers paste it from the window's Copy.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "export_file_reader.h"

enum class ReceivedKind { kUnknown, kExport, kReport, kHwid };
// "export", "report", "hwid"; empty for a file that is none of them.
std::string_view ReceivedKindName(ReceivedKind kind);

// The states a report gives a component, as mvhwid writes them.
inline constexpr std::array<std::string_view, 5> kComponentStates = {"read", "missing", "placeholder", "too_short",
                                                                     "shared"};

// One component of a report, as the report states it.
struct ReportComponent {
  std::string state;   // one of kComponentStates
  std::string digest;  // 64 hex digits
};

// A report's computer name: a NetBIOS name, or a host name outside Windows.
inline constexpr std::size_t kMaxComputerNameLength = 255;

inline constexpr std::array<std::string_view, 3> kReportComponentKeys = {"GUID", "SYSUUID", "CPU"};

struct ReceivedFile {
  ReceivedKind kind = ReceivedKind::kUnknown;
  // Verdict, warnings and error for every kind. A report or a pasted HWID fills the HWID (and a report
  // the Windows line) of the fields; only an export has contact details.
  ExportFileReading reading;
  std::string computer;                                                 // the report's computer name
  std::array<ReportComponent, kReportComponentKeys.size()> components;  // a report's, in key order
  std::string machine;  // a report's virtual-machine hints as one text, empty when it has none
  // A report that carries a request (mvhwid_request, mvhwid report --details): the fields hold its
  // product, and its customer and e-mail address as an export's name and e-mail.
  bool request = false;
};

ReceivedFile ReadReceivedFile(std::string_view bytes);
