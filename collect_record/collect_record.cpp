// The record's lines are the export's own form: Key=Value, CR LF.
#include "collect_record.h"

#include "terminal_text.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void AppendLine(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append("=");
  AppendShownText(out, value);
  out.append(kLineEnd);
}

}  // namespace

std::string FormatCollectPart(const CollectPart& part) {
  std::string out;
  AppendLine(out, "Time", part.time);
  AppendLine(out, "Version", part.version);
  AppendLine(out, "Command", part.command);
  if (part.errors.empty()) {
    AppendLine(out, "File", part.file);
    AppendLine(out, "HWID", part.hwid);
  }
  for (const std::string& error : part.errors) AppendLine(out, "Error", error);
  return out;
}

std::string AddCollectPart(std::string_view old, std::string_view part, bool startsRun) {
  if (startsRun || old.empty()) return std::string(part);
  std::string record(old);
  // A record ended by hand without its last line end still keeps its last line to itself.
  if (!record.ends_with('\n')) record.append(kLineEnd);
  record.append(kLineEnd).append(part);
  return record;
}
