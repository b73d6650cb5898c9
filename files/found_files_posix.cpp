#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "found_files.h"

namespace fs = std::filesystem;

namespace {

bool HasCheckedExtension(const fs::path& path, bool licences) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (licences) return extension == ".mvlicence";
  return extension == ".mvhwid" || extension == ".json" || extension == ".txt";
}

// The texts the Windows build gives for the same causes, so that the README's table holds for both.
std::string Reason(int error) {
  if (error == ENOENT || error == ENOTDIR) return std::string(kNoSuchFile);
  if (error == EACCES || error == EPERM) return "access denied";
  return std::strerror(error);
}

// Why a file of this type is not read; empty for a regular file.
std::string NotAFile(fs::file_type type) {
  switch (type) {
    case fs::file_type::regular:
      return {};
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::symlink:
      return std::string(kLinkNotFollowed);
    case fs::file_type::fifo:
      return std::string(kNamedPipe);
    case fs::file_type::socket:
      return std::string(kSocket);
    case fs::file_type::character:
    case fs::file_type::block:
      return std::string(kDevice);
    default:
      return "not a regular file";
  }
}

std::string NotAFile(mode_t mode) {
  return NotAFile(S_ISREG(mode)    ? fs::file_type::regular
                  : S_ISDIR(mode)  ? fs::file_type::directory
                  : S_ISLNK(mode)  ? fs::file_type::symlink
                  : S_ISFIFO(mode) ? fs::file_type::fifo
                  : S_ISSOCK(mode) ? fs::file_type::socket
                  : S_ISCHR(mode)  ? fs::file_type::character
                  : S_ISBLK(mode)  ? fs::file_type::block
                                   : fs::file_type::unknown);
}

// Reads to the end, or to one byte past `limit`: room for `expected` bytes and one more at first,
// growing while the file grows.
void ReadUpTo(int fd, std::size_t expected, std::size_t limit, FileRead& read) {
  read.bytes.resize(std::min(expected, limit) + 1);
  std::size_t got = 0;
  while (got < read.bytes.size()) {
    const ssize_t n = ::read(fd, read.bytes.data() + got, read.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read.error = Reason(errno);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == read.bytes.size() && got <= limit)
      read.bytes.resize(std::min(std::max<std::size_t>(2 * got, 4096), limit + 1));
  }
  read.bytes.resize(got);
}

// The type the folder listing gave (the link itself, not its target), without a call per file: the
// entry's is_* questions answer from the listing unless the entry is a link.
fs::file_type ListedType(const fs::directory_entry& entry, std::error_code& error) {
  if (entry.is_symlink(error)) return fs::file_type::symlink;
  if (entry.is_directory(error)) return fs::file_type::directory;
  if (entry.is_regular_file(error)) return fs::file_type::regular;
  if (entry.is_fifo(error)) return fs::file_type::fifo;
  if (entry.is_socket(error)) return fs::file_type::socket;
  if (entry.is_character_file(error)) return fs::file_type::character;
  if (entry.is_block_file(error)) return fs::file_type::block;
  return fs::file_type::unknown;
}

void Walk(const fs::path& folder, std::vector<FoundFile>& files, bool licences) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    files.push_back({folder.native(), folder.native(), "cannot list the folder: " + Reason(error.value())});
    return;
  }
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& entry : entries) {
    std::error_code statError;
    const fs::file_type type = ListedType(entry, statError);
    if (type == fs::file_type::directory) {
      Walk(entry.path(), files, licences);
    } else if (HasCheckedExtension(entry.path(), licences) && !statError) {
      files.push_back({entry.path().native(), entry.path().native(), NotAFile(type)});
    }
  }
}

void Collect(const NativePath& argument, std::vector<FoundFile>& files, bool licences) {
  if (argument == kStandardInput) {
    files.push_back({argument, argument, {}, true});
    return;
  }
  struct stat status = {};
  if (stat(argument.c_str(), &status) != 0) {
    files.push_back({argument, argument, Reason(errno), true});
  } else if (S_ISDIR(status.st_mode)) {
    Walk(argument, files, licences);
  } else {
    files.push_back({argument, argument, {}, true});
  }
}

}  // namespace

void CollectFiles(const NativePath& argument, std::vector<FoundFile>& files) { Collect(argument, files, false); }
void CollectLicenceFiles(const NativePath& argument, std::vector<FoundFile>& files) { Collect(argument, files, true); }

NativePath NativePathOf(std::string_view utf8) { return NativePath(utf8); }

FileRead ReadFileBounded(const NativePath& path, std::size_t limit, bool followLink) {
  FileRead read;
  if (path == kStandardInput) {
    ReadUpTo(STDIN_FILENO, 0, limit, read);
    read.size = read.bytes.size();
    return read;
  }
  // Without O_NONBLOCK, opening a pipe waits for a writer that never comes; with O_NOFOLLOW a link
  // put in place of a listed file is refused rather than followed.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    const int openError = errno;
    struct stat status = {};
    const int statResult = followLink ? stat(path.c_str(), &status) : lstat(path.c_str(), &status);
    read.notAFile = statResult == 0 && !S_ISREG(status.st_mode);
    read.error = read.notAFile ? NotAFile(status.st_mode) : Reason(openError);
    return read;
  }
  struct stat status = {};
  if (fstat(fd, &status) != 0) {
    read.error = Reason(errno);
  } else if (!S_ISREG(status.st_mode)) {
    read.notAFile = true;
    read.error = NotAFile(status.st_mode);
  } else {
    read.size = static_cast<std::uint64_t>(status.st_size);
    if (read.size <= limit) ReadUpTo(fd, static_cast<std::size_t>(read.size), limit, read);
  }
  close(fd);
  return read;
}

std::string ShownPath(const NativePath& path) { return path; }

// Unbuffered, so that what was checked is out even when the run is cut short.
void WriteStdout(std::string_view utf8) {
  while (!utf8.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, utf8.data(), utf8.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    utf8.remove_prefix(static_cast<std::size_t>(written));
  }
}
void WriteStderr(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
std::uint64_t MonotonicMilliseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
