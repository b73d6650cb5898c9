#include "licence_home.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "licence_check.h"
#include "licence_file.h"
#include "utf8.h"

namespace {

// The data folder, the second mark's folder, a temporary name beside a file and the file's own name
// must still fit in MAX_PATH with it, so that no call needs the long-path form.
constexpr std::size_t kMaxHomeUnits = 160;

constexpr std::string_view kMarkHead = "MVHWID-CLOCK-1 ";

bool IsDeviceName(std::string_view folder) {
  // Windows takes the name before the first dot, blanks trimmed, for the device: "NUL.txt", "con ".
  std::string base(folder.substr(0, folder.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kNames.begin(), kNames.end(), base) != kNames.end()) return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view number = std::string_view(base).substr(3);
  // COM0 to COM9, and the superscripts ¹ ² ³ that Windows counts as digits there.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2" ||
         number == "\xC2\xB3";
}

bool IsFolderName(std::string_view folder) {
  // A trailing dot or blank, which Windows strips, refuses "." and ".." too.
  if (folder.empty() || folder.back() == '.' || folder.back() == ' ') return false;
  for (const char c : folder) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return !IsDeviceName(folder);
}

std::string Joined(const std::string& start, const std::vector<std::string>& folders, char separator) {
  std::string path = start;
  for (const std::string& folder : folders) path += separator + folder;
  return path;
}

}  // namespace

std::optional<std::vector<std::string>> HomeFolders(std::string_view home) {
  if (home.empty() || !IsValidUtf8(home) || Utf8ToUtf16(home).size() > kMaxHomeUnits) return std::nullopt;
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(home.find('\\', start), home.find('/', start));
    const std::string_view folder = home.substr(start, end == std::string_view::npos ? end : end - start);
    if (!IsFolderName(folder)) return std::nullopt;
    folders.emplace_back(folder);
    if (end == std::string_view::npos) return folders;
    start = end + 1;
  }
}

std::string FormatClockMark(const UtcTime& latest) { return std::string(kMarkHead) + FormatLicenceTime(latest) + "\n"; }

std::optional<UtcTime> ReadClockMark(std::string_view text) {
  if (text.size() < kMarkHead.size() + 1 || text.substr(0, kMarkHead.size()) != kMarkHead || text.back() != '\n') {
    return std::nullopt;
  }
  UtcTime time;
  if (!ReadLicenceTime(text.substr(kMarkHead.size(), text.size() - kMarkHead.size() - 1), time)) return std::nullopt;
  return time;
}

bool IsClockSetBack(const UtcTime& now, const std::optional<UtcTime>& latestSeen) {
  return latestSeen && SecondsSinceEpoch(now) + kClockSetBackSeconds < SecondsSinceEpoch(*latestSeen);
}

std::optional<UtcTime> LatestOf(const std::optional<UtcTime>& a, const std::optional<UtcTime>& b) {
  if (!a) return b;
  if (!b) return a;
  return SecondsSinceEpoch(*b) > SecondsSinceEpoch(*a) ? b : a;
}

LicenceHome::LicenceHome(HomeFileSystem fileSystem, std::string data, std::vector<std::string> homeFolders)
    : files(std::move(fileSystem)), dataFolder(std::move(data)), folders(std::move(homeFolders)) {}

std::string LicenceHome::HomePath() const { return Joined(dataFolder, folders, files.separator); }

std::string LicenceHome::SecondPath() const {
  return Joined(dataFolder + files.separator + kSecondMarkFolder, folders, files.separator);
}

bool LicenceHome::MakeFolders(const std::string& under, bool withSecond) const {
  std::string path = under;
  if (withSecond) {
    path += files.separator + std::string(kSecondMarkFolder);
    if (!files.makeFolder(path)) return false;
  }
  for (const std::string& folder : folders) {
    path += files.separator + folder;
    if (!files.makeFolder(path)) return false;
  }
  return true;
}

FileRead LicenceHome::ReadLicence(std::size_t limit, std::string& bytes) const {
  return files.readFile(HomePath() + files.separator + kInstalledLicenceName, limit, bytes);
}

bool LicenceHome::InstallLicence(std::string_view bytes) const {
  return MakeFolders(dataFolder, false) &&
         files.replaceFile(HomePath() + files.separator + kInstalledLicenceName, bytes);
}

FileRead LicenceHome::RemoveLicence() const {
  return files.removeFile(HomePath() + files.separator + kInstalledLicenceName);
}

UtcTime LicenceHome::SeeClock(const UtcTime& now, std::optional<UtcTime>& latestBefore) const {
  const std::string marks[] = {HomePath() + files.separator + kClockMarkName,
                               SecondPath() + files.separator + kClockMarkName};
  std::unique_ptr<HeldLock> held;
  if (MakeFolders(dataFolder, false)) held = files.lock(HomePath() + files.separator + kHomeLockName);
  std::optional<UtcTime> kept[2];
  for (int i = 0; i < 2; ++i) {
    std::string text;
    // A mark longer than any mark is none.
    if (files.readFile(marks[i], 64, text) == FileRead::kRead) kept[i] = ReadClockMark(text);
  }
  latestBefore = LatestOf(kept[0], kept[1]);
  const UtcTime latest = *LatestOf(latestBefore, now);
  if (held == nullptr) return latest;
  const std::string mark = FormatClockMark(latest);
  for (int i = 0; i < 2; ++i) {
    if (kept[i] && SecondsSinceEpoch(*kept[i]) == SecondsSinceEpoch(latest)) continue;
    if (i == 1 && !MakeFolders(dataFolder, true)) continue;
    files.replaceFile(marks[i], mark);
  }
  return latest;
}

std::optional<LicenceHome> OpenLicenceHome(const HomeFileSystem& files, const std::vector<std::string>& folders) {
  std::optional<std::string> data = files.dataFolder();
  if (!data || data->empty()) return std::nullopt;
  return LicenceHome(files, std::move(*data), folders);
}
