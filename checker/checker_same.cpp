// --same: the question support staff hear most, "I reinstalled Windows / changed the mainboard, why does
// my licence no longer work?", answered from two files of one machine: exports, reports or HWIDs.
#include <array>

#include "checked_file.h"
#include "terminal_text.h"

namespace {

// Why each component of a report changes, in the report's key order.
constexpr std::array<std::string_view, kReportComponentKeys.size()> kCauses = {
    "Windows was reinstalled or reset, or the disk was cloned from another machine",
    "the mainboard or its firmware was replaced, or the virtual machine was given a new UUID",
    "the processor was replaced, or the virtual machine moved to a host with another CPU",
};

std::string_view KindText(ReceivedKind kind) {
  switch (kind) {
    case ReceivedKind::kReport:
      return " (report)";
    case ReceivedKind::kHwid:
      return " (HWID)";
    default:
      return " (export)";
  }
}

// The file's HWID and what else it tells, or an error text.
std::string Load(const Argument& argument, const CheckerSystem& system, ReceivedFile& file) {
  const FileRead read = system.readFile(argument.path, kMaxExportFileSize, true);
  if (!read.error.empty()) return read.error;
  if (read.size > kMaxExportFileSize || read.bytes.size() > kMaxExportFileSize) {
    return TooLargeExportFile(std::max<std::uint64_t>(read.size, read.bytes.size())).error.reason;
  }
  file = ReadReceivedFile(read.bytes);
  const ExportFileReading& reading = file.reading;
  if (reading.verdict == Verdict::kInvalid) {
    const ReadError& e = reading.error;
    if (e.line == 0) return "not readable: " + e.reason;
    return "not readable: line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ": " + e.reason;
  }
  if (reading.fields.hwid.empty()) return "no HWID: the customer's hashing provider failed";
  return {};
}

}  // namespace

int CompareHwidFiles(const Argument& first, const Argument& second, const CheckerSystem& system) {
  ReceivedFile a;
  ReceivedFile b;
  for (const auto& [argument, file] : {std::pair<const Argument&, ReceivedFile&>{first, a}, {second, b}}) {
    const std::string error = Load(argument, system, file);
    if (!error.empty()) {
      system.writeErr("mvhwid-check: " + ShownText(ShownPath(argument.path)) + ": " + ShownText(error) + "\n");
      return kExitUsage;
    }
  }
  const std::string& hwidA = a.reading.fields.hwid;
  const std::string& hwidB = b.reading.fields.hwid;
  const std::string& windowsA = a.reading.fields.windows;
  const std::string& windowsB = b.reading.fields.windows;
  const bool same = hwidA == hwidB;
  // Every text that comes from a file or its name is escaped where it is put in, before lines are made.
  std::string out = "A: " + ShownText(ShownPath(first.path)) + std::string(KindText(a.kind)) + "\n";
  out += "B: " + ShownText(ShownPath(second.path)) + std::string(KindText(b.kind)) + "\n";
  out += same ? "HWID: same " + hwidA + "\n" : "HWID: different\n  A " + hwidA + "\n  B " + hwidB + "\n";
  const bool bothWindows = !windowsA.empty() && !windowsB.empty();
  if (bothWindows) {
    out += windowsA == windowsB ? "Windows: same, " + ShownText(windowsA) + "\n"
                                : "Windows: changed from " + ShownText(windowsA) + " to " + ShownText(windowsB) + "\n";
  }
  if (a.kind == ReceivedKind::kReport && b.kind == ReceivedKind::kReport) {
    for (std::size_t i = 0; i < kReportComponentKeys.size(); ++i) {
      const ReportComponent& x = a.components[i];
      const ReportComponent& y = b.components[i];
      out += std::string(kReportComponentKeys[i]) + ": ";
      if (x.state == y.state && x.digest == y.digest) {
        out += "same (" + ShownText(x.state) + ")\n";
      } else {
        out += "changed (" + ShownText(x.state) + " -> " + ShownText(y.state) + "): " + std::string(kCauses[i]) + "\n";
      }
    }
    if (a.machine != b.machine) out += "Machine: A " + ShownText(a.machine) + "; B " + ShownText(b.machine) + "\n";
  } else if (!same) {
    // Only what the files show: an export carries the HWID, not the values it was made of.
    if (bothWindows) {
      out += windowsA == windowsB
                 ? "The Windows line is the same; a reinstall of the same Windows build keeps it too.\n"
                 : "The Windows line changed: Windows was upgraded or reinstalled.\n";
    }
    out +=
        "An export or an HWID cannot tell which component changed. To find out, run \"mvhwid report\" on\n"
        "that PC now and compare it with a report from before, if there is one\n"
        "(mvhwid-check --same before.json now.json); keep the new report for the next time. A tolerant\n"
        "licence, issued from a report, outlives a Windows reinstall or a new processor.\n";
  }
  system.writeOut(out);
  return same ? kExitAllGaveHwid : kExitSomeWithoutHwid;
}
