// mvhwid-licence's clock and new files outside Windows.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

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
constexpr std::string_view kTemporaryStart = ".~mvhwid-licence-";
constexpr std::string_view kTemporaryEnd = ".tmp";

// Written in full beside the target, then linked to its name: link() refuses a name that exists, so a
// file that appeared meanwhile is not replaced, and a cut-short write never shows under the name.
std::string WriteNewFile(const NativePath& path, std::string_view bytes, bool ownerOnly) {
  const mode_t mode = ownerOnly ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  const std::size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
  std::string temporary;
  int file = -1;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts && file < 0; ++attempt) {
    temporary = folder + std::string(kTemporaryStart) + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
                std::string(kTemporaryEnd);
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

std::string ReadAll(int file, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::strerror(errno);
    if (got == 0) return {};
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

class PosixLedgerFile : public LedgerFile {
 public:
  explicit PosixLedgerFile(int file) : held(file) {}
  ~PosixLedgerFile() override { ::close(held); }
  PosixLedgerFile(const PosixLedgerFile&) = delete;
  PosixLedgerFile& operator=(const PosixLedgerFile&) = delete;

  std::string Append(std::string_view bytes) override {
    if (!WriteAll(held, bytes) || ::fsync(held) != 0) return std::strerror(errno);
    return {};
  }
  std::string CutTo(std::uint64_t size) override {
    if (::ftruncate(held, static_cast<off_t>(size)) != 0 || ::fsync(held) != 0) return std::strerror(errno);
    return {};
  }

 private:
  int held;
};

// A writer waits this long for readers, who hold the lock only while they read.
constexpr int kLockAttempts = 100;
constexpr auto kLockPause = std::chrono::milliseconds(20);

// Room for a year's ledger is tens of megabytes, and a fault per 4 KiB page costs more than reading the
// bytes into it: where the kernel offers large pages on request, the room asks for them. Only whole large
// pages inside the room are asked for; advice that is not taken changes nothing.
void AskForLargePages(char* room, std::size_t size) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(room) + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(room) + size) & ~(kLargePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

LedgerOpening OpenLedger(const NativePath& path, LedgerAccess access) {
  LedgerOpening opening;
  const bool writing = access == LedgerAccess::kWrite;
  // Appending only: whatever happens, no byte already written is overwritten.
  const int file = ::open(path.c_str(), (writing ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC);
  if (file < 0) {
    opening.missing = errno == ENOENT;
    opening.error = std::strerror(errno);
    return opening;
  }
  // flock's lock goes with the open file and ends with the process, however it ends.
  bool locked = false;
  for (int attempt = 0; attempt < (writing ? kLockAttempts : 1) && !locked; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kLockPause);
    locked = ::flock(file, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK) break;
  }
  opening.inUse = !locked;
  if (writing && !locked) {
    ::close(file);
    opening.error = "in use by another run";
    return opening;
  }
  // Read into room made once: a year's ledger is tens of megabytes.
  struct stat status = {};
  if (::fstat(file, &status) == 0 && status.st_size > 0) {
    opening.bytes.reserve(static_cast<std::size_t>(status.st_size));
    AskForLargePages(opening.bytes.data(), opening.bytes.capacity());
  }
  opening.error = ReadAll(file, opening.bytes);
  opening.readingThreads = std::thread::hardware_concurrency();
  if (writing && opening.error.empty()) {
    opening.file = std::make_unique<PosixLedgerFile>(file);
  } else {
    ::close(file);
  }
  return opening;
}

// rename() would replace a file that appeared meanwhile; link() refuses the name.
std::string MoveWithoutReplacing(const NativePath& from, const NativePath& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? "it already exists" : std::strerror(errno);
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return std::strerror(error);
  }
  return {};
}

// "." and ".." taken out by their names, as Windows' GetFullPathNameW does: links are not resolved.
NativePath AbsolutePath(const NativePath& path) {
  std::string full = path;
  if (path.empty() || path[0] != '/') {
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder) return path;
    full = std::string(folder.get()) + "/" + path;
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= full.size();) {
    std::size_t end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string normal;
  for (const std::string& part : parts) normal += "/" + part;
  if (normal.empty() || (path.ends_with('/') && !parts.empty())) normal += "/";
  return normal;
}

std::size_t RemoveLeftovers(const NativePath& folder) {
  std::unique_ptr<DIR, decltype(&::closedir)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
  if (!dir) return 0;
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd)) continue;
    const std::string_view middle = name.substr(kTemporaryStart.size());
    const long pid = std::strtol(std::string(middle).c_str(), nullptr, 10);
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    const std::string path = folder + (folder.ends_with('/') ? "" : "/") + std::string(name);
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace

LicenceToolSystem MakeLicenceToolSystem() {
  LicenceToolSystem system;
  system.utcNow = ReadUtcTime;
  system.pathExists = PathExists;
  system.writeNewFile = WriteNewFile;
  system.removeFile = RemoveFile;
  system.ensureFolder = EnsureFolder;
  system.openLedger = OpenLedger;
  system.moveFile = MoveWithoutReplacing;
  system.absolutePath = AbsolutePath;
  system.removeLeftovers = RemoveLeftovers;
  return system;
}
