/*
 * Runs one export through the platform's functions. The path is asked for first, so a cancelled
 * dialog reads nothing. The fields are then gathered, built into a record, encoded and written.
 */
#include "export_run.h"

ExportOutcome RunExport(const ExportPlatform& platform) {
  const std::optional<std::u16string> path = platform.chooseSavePath();
  if (!path) return ExportOutcome::kCancelled;

  HwidExportFields fields;
  fields.product = platform.readSelectedProduct();
  fields.name = platform.readName();
  fields.email = platform.readEmail();
  fields.phone = platform.readPhone();
  fields.hwid = platform.readHwid();
  const WindowsVersion version = platform.readWindowsVersion();
  fields.windowsMajor = version.windowsMajor;
  fields.windowsMinor = version.windowsMinor;
  fields.windowsBuild = version.windowsBuild;
  fields.createdUtc = platform.readUtcTime();

  const std::optional<std::string> bytes = platform.encode(BuildExportRecord(fields));
  // An encoding failure and a write failure both give kFailed, so the outcome does not tell them
  // apart.
  if (!bytes) return ExportOutcome::kFailed;
  return platform.writeFile(*path, *bytes) ? ExportOutcome::kSaved : ExportOutcome::kFailed;
}
