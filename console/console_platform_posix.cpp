// mvhwid's streams, clock and files outside Windows. There is no Windows version to report: the report
// says null, and the export writes the zeros that the window writes when it cannot read one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "share_folders.h"
#include "utf8.h"

namespace {

void Write(int stream, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(stream, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool WriteAll(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

constexpr unsigned kTemporaryAttempts = 64;

// As the export does on Windows: a new file beside the target, then one rename over it. A target
// without write permission is refused by its mode bits, since root would be let through. The file
// holds a name, an e-mail address and a phone number: a new one is the owner's alone, and a replaced
// one keeps the permissions it had.
std::string WriteFileReporting(const std::u16string& path, std::string_view bytes) {
  const std::string target = EncodeExportUtf8(path).value_or("");
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat status = {};
  if (::stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if ((status.st_mode & S_IWUSR) == 0) return "the file is read-only";
    mode = status.st_mode & 07777;
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = target.substr(0, slash == std::string::npos ? 0 : slash + 1);
  std::string temporary;
  int file = -1;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts && file < 0; ++attempt) {
    temporary = folder + ".~mvhwid-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // Only a leftover of the same name is worth another name; anything else will not get better.
    if (file < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (file < 0) return std::strerror(EEXIST);
  // The umask applied to open() must not narrow or widen what the replaced file had.
  const bool written = ::fchmod(file, mode) == 0 && WriteAll(file, bytes) && ::fsync(file) == 0;
  int error = errno;
  if (::close(file) != 0 && written) error = errno;
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) return {};
  if (written) error = errno;
  ::unlink(temporary.c_str());
  return std::strerror(error);
}

}  // namespace

ConsolePlatform MakeConsolePlatform() {
  ConsolePlatform platform;
  static_cast<MachinePlatform&>(platform) = MakeMachinePlatform();
  platform.writeStdout = [](std::string_view utf8) { Write(STDOUT_FILENO, utf8); };
  platform.writeStderr = [](std::string_view utf8) { Write(STDERR_FILENO, utf8); };
  platform.writeExportFile = WriteFileReporting;
  platform.readFile = [](const std::u16string& path, std::size_t limit) {
    return ReadFileBounded(EncodeExportUtf8(path).value_or(""), limit, true);
  };
  platform.readEnvironment = [](const std::u16string& name) -> std::optional<std::u16string> {
    const char* value = std::getenv(EncodeExportUtf8(name).value_or("").c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8ToUtf16(value);
  };
  platform.makeFolders = [](const std::u16string& folder) {
    return MakeFolders(folder, PathStyle::kPosix, SystemFolderCalls());
  };
  platform.localRecordFolder = LocalRecordFolder;
  return platform;
}
