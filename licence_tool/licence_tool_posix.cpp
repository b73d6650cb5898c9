// mvhwid-licence's clock and new files outside Windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "licence_tool.h"
#include "utc_clock.h"

namespace {

bool PathExists(const NativePath& path) {
  struct stat status = {};
  return ::lstat(path.c_str(), &status) == 0;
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

// Written in full beside the target, then linked to its name: link() refuses a name that exists, so a
// file that appeared meanwhile is not replaced, and a cut-short write never shows under the name.
std::string WriteNewFile(const NativePath& path, std::string_view bytes, bool ownerOnly) {
  const mode_t mode = ownerOnly ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  const std::size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
  std::string temporary;
  int file = -1;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts && file < 0; ++attempt) {
    temporary = folder + ".~mvhwid-licence-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (file < 0) return std::strerror(EEXIST);
  // The umask must not widen a private key, nor narrow a licence meant to be read by others.
  const bool written = ::fchmod(file, mode) == 0 && WriteAll(file, bytes) && ::fsync(file) == 0;
  int error = errno;
  if (::close(file) != 0 && written) error = errno;
  bool linked = false;
  if (written) {
    linked = ::link(temporary.c_str(), path.c_str()) == 0;
    if (!linked) error = errno;
  }
  ::unlink(temporary.c_str());
  if (linked) return {};
  return error == EEXIST ? "it already exists" : std::strerror(error);
}

void RemoveFile(const NativePath& path) { ::unlink(path.c_str()); }

std::string EnsureFolder(const NativePath& path) {
  struct stat status = {};
  if (::stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? "" : "it is a file, not a folder";
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return {};
  if (errno == ENOENT) return "its parent folder does not exist";
  return std::strerror(errno);
}

}  // namespace

LicenceToolSystem MakeLicenceToolSystem() {
  LicenceToolSystem system;
  system.utcNow = ReadUtcTime;
  system.pathExists = PathExists;
  system.writeNewFile = WriteNewFile;
  system.removeFile = RemoveFile;
  system.ensureFolder = EnsureFolder;
  return system;
}
