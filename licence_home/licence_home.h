// The licence's home on the customer's machine: a folder under the machine-wide data folder
// (%ProgramData% on Windows) that keeps the installed licence, and the latest UTC time a check saw, kept
// there and in a second place, so that a clock set back shows. Portable: the home's name rules, the
// clock mark's text, the rule for a clock set back and the home's files over a seam of file calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_record.h"

// The home's folders below the data folder, from a relative name such as "Nexolink\J2534 PassThru"
// ('\' or '/' between folders). Empty where the name is absolute, names a drive or a device, climbs
// with "..", holds an empty folder, a character Windows refuses in a name, or a name Windows would
// change (a trailing dot or blank), is not strict UTF-8, or is too long to keep under MAX_PATH.
std::optional<std::vector<std::string>> HomeFolders(std::string_view home);

// The files a home holds, and the folder of the data folder that holds the second clock mark.
inline constexpr char kInstalledLicenceName[] = "licence.mvlicence";
inline constexpr char kClockMarkName[] = "clock.mark";
inline constexpr char kHomeLockName[] = "clock.lock";
inline constexpr char kSecondMarkFolder[] = "Morvane HWID";

// A clock mark: "MVHWID-CLOCK-1 2026-12-07T12:08:40Z" and a newline.
std::string FormatClockMark(const UtcTime& latest);
// Empty for anything else: a mark someone edited counts as no mark.
std::optional<UtcTime> ReadClockMark(std::string_view text);

// A clock this far behind the latest time seen was set back; less is a correction, a time zone or
// daylight saving change set wrongly, or another PC's clock a little behind.
inline constexpr std::int64_t kClockSetBackSeconds = 48 * 3600;
bool IsClockSetBack(const UtcTime& now, const std::optional<UtcTime>& latestSeen);
std::optional<UtcTime> LatestOf(const std::optional<UtcTime>& a, const std::optional<UtcTime>& b);

enum class FileRead { kRead, kNone, kFailed };

// Held until destroyed.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

// The platform's file calls on UTF-8 paths: the seam through which tests give a home files of their own.
struct HomeFileSystem {
  // The machine-wide data folder without a trailing separator; empty where it cannot be found.
  std::function<std::optional<std::string>()> dataFolder;
  char separator = '\\';
  // At most `limit` bytes; kNone where the file or its folder does not exist.
  std::function<FileRead(const std::string& path, std::size_t limit, std::string& bytes)> readFile;
  // One folder, where its parent exists, such that every user of the machine may replace its files;
  // true when it exists afterwards.
  std::function<bool(const std::string& path)> makeFolder;
  // Written in full beside the path, then moved in its place in one step: a reader finds the old file or
  // the new one, whole. On failure the path is as it was and nothing is left beside it.
  std::function<bool(const std::string& path, std::string_view bytes)> replaceFile;
  // kRead: removed; kNone: there was none.
  std::function<FileRead(const std::string& path)> removeFile;
  // An exclusive lock between processes and threads, waited for a while; null where none was had.
  std::function<std::unique_ptr<HeldLock>(const std::string& path)> lock;
};

// The machine's file system: Windows' calls, or POSIX ones (for the tests of the Linux build, which
// takes the data folder from the ProgramData environment variable).
HomeFileSystem MachineHomeFileSystem();

// One home's files.
class LicenceHome {
 public:
  LicenceHome(HomeFileSystem fileSystem, std::string data, std::vector<std::string> homeFolders);

  FileRead ReadLicence(std::size_t limit, std::string& bytes) const;
  // Creates the home's missing folders first.
  bool InstallLicence(std::string_view bytes) const;
  FileRead RemoveLicence() const;

  // Reads both marks under the home's lock and moves both forward to `now` where it is later; a mark
  // deleted is written again from the other. Returns the latest time kept, `now` included. Where the
  // marks cannot be locked or written, they are read alone and left as they are.
  UtcTime SeeClock(const UtcTime& now, std::optional<UtcTime>& latestBefore) const;

 private:
  std::string HomePath() const;
  std::string SecondPath() const;
  bool MakeFolders(const std::string& under, bool withSecond) const;

  HomeFileSystem files;
  std::string dataFolder;
  std::vector<std::string> folders;
};

// The home of `folders` on `files`; empty where the data folder cannot be found.
std::optional<LicenceHome> OpenLicenceHome(const HomeFileSystem& files, const std::vector<std::string>& folders);
