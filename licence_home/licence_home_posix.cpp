// The home's files on Linux, for the tests of the Linux build: the data folder is the ProgramData
// environment variable's, as a test sets it, and there is no default that could write into the system.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "licence_home.h"

namespace {

FileRead ReadFile(const std::string& path, std::size_t limit, std::string& bytes) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::kNone : FileRead::kFailed;
  bytes.assign(limit, '\0');
  std::size_t size = 0;
  while (size < limit) {
    const ssize_t got = read(file, bytes.data() + size, limit - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) size = limit + 1;
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  close(file);
  if (size > limit) return FileRead::kFailed;
  bytes.resize(size);
  return FileRead::kRead;
}

bool MakeFolder(const std::string& path) {
  // Every user may replace the home's files, as on Windows.
  if (mkdir(path.c_str(), 0777) == 0) return chmod(path.c_str(), 0777) == 0;
  struct stat info = {};
  return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      path + "." + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
  const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file < 0) return false;
  const bool written = WriteAll(file, bytes) && fsync(file) == 0;
  const bool closed = close(file) == 0;
  if (written && closed && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

FileRead RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return FileRead::kRead;
  return errno == ENOENT || errno == ENOTDIR ? FileRead::kNone : FileRead::kFailed;
}

class PosixLock : public HeldLock {
 public:
  explicit PosixLock(int handle) : file(handle) {}
  ~PosixLock() override { close(file); }

 private:
  int file;
};

std::unique_ptr<HeldLock> Lock(const std::string& path) {
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (file < 0) return nullptr;
  // flock's locks belong to the open file, so two threads of one process exclude each other too.
  while (flock(file, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(file);
      return nullptr;
    }
  }
  return std::make_unique<PosixLock>(file);
}

}  // namespace

HomeFileSystem MachineHomeFileSystem() {
  HomeFileSystem files;
  files.dataFolder = []() -> std::optional<std::string> {
    const char* data = std::getenv("ProgramData");
    if (data == nullptr || data[0] != '/') return std::nullopt;
    std::string folder(data);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  };
  files.separator = '/';
  files.readFile = ReadFile;
  files.makeFolder = MakeFolder;
  files.replaceFile = ReplaceFile;
  files.removeFile = RemoveFile;
  files.lock = Lock;
  return files;
}
