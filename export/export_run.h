// The export's decisions, apart from Windows: the platform is a table of functions that tests fill.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "export_record.h"

enum class ExportOutcome { kCancelled, kSaved, kFailed };

struct WindowsVersion {
  std::uint32_t windowsMajor = 0;
  std::uint32_t windowsMinor = 0;
  std::uint32_t windowsBuild = 0;
};

struct ExportPlatform {
  std::function<std::optional<std::u16string>()> chooseSavePath;       // empty when the user cancels
  std::function<std::optional<std::u16string>()> readSelectedProduct;  // empty when no row is selected
  std::function<std::u16string()> readName;
  std::function<std::u16string()> readEmail;
  std::function<std::u16string()> readPhone;
  std::function<std::u16string()> readHwid;
  std::function<WindowsVersion()> readWindowsVersion;
  std::function<UtcTime()> readUtcTime;
  std::function<std::optional<std::string>(const std::u16string&)> encode = EncodeExportUtf8;
  std::function<bool(const std::u16string& path, std::string_view bytes)> writeFile;  // true when all were written
};

// Asks for a path, gathers the values in the window's order, builds and encodes the record, writes it.
ExportOutcome RunExport(const ExportPlatform& platform);
