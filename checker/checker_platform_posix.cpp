/*
 * Implements the checker's platform calls with POSIX and std::filesystem, keeping paths as raw
 * bytes and showing them unchanged. CollectFiles stats each argument: a folder is walked
 * recursively, in sorted order, for *.mvhwid and *.txt files, and anything else is taken as a
 * single file. A path that cannot be listed or found becomes an entry that carries its error, so
 * the caller can report it beside the files that were found. ReadFileBounded reads at most one
 * byte past the limit, which lets the caller tell when a file is too large.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "checker_platform.h"

namespace fs = std::filesystem;

namespace {

// The lowercasing covers ASCII only. ".TXT" becomes ".txt" and matches, while "notes.txt.bak" has
// the extension ".bak" and is skipped.
bool HasCheckedExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension == ".mvhwid" || extension == ".txt";
}

// A missing path gets the same wording as on Windows; every other error gets the C library's own
// text.
std::string Reason(int error) { return error == ENOENT ? "no such file or folder" : std::strerror(error); }

void Walk(const fs::path& folder, std::vector<FoundFile>& files) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // A folder that cannot be listed becomes one entry with an error, and the walk goes on with its
  // siblings.
  if (error) {
    files.push_back({folder.native(), folder.native(), "cannot list the folder: " + Reason(error.value())});
    return;
  }
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // An error partway through ends the listing but keeps the entries already read.
    if (error) break;
    entries.push_back(*it);
  }
  // directory_entry compares by its path, so siblings are visited in name order.
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& entry : entries) {
    std::error_code statError;
    // is_directory follows links, so a link to a folder has to be caught first or the walk could
    // loop back up the tree. A link to a file falls through to the extension check. When stat
    // fails, is_directory is false.
    if (entry.is_symlink(statError) && entry.is_directory(statError)) continue;
    if (entry.is_directory(statError)) {
      Walk(entry.path(), files);
    } else if (HasCheckedExtension(entry.path())) {
      files.push_back({entry.path().native(), entry.path().native(), {}});
    }
  }
}

}  // namespace

void CollectFiles(const NativePath& argument, std::vector<FoundFile>& files) {
  struct stat status = {};
  // stat follows links, so a link given as an argument is treated as whatever it points to. A file
  // named directly is taken whatever its extension.
  if (stat(argument.c_str(), &status) != 0) {
    files.push_back({argument, argument, Reason(errno)});
  } else if (S_ISDIR(status.st_mode)) {
    Walk(argument, files);
  } else {
    files.push_back({argument, argument, {}});
  }
}

FileRead ReadFileBounded(const NativePath& path, std::size_t limit) {
  FileRead read;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    read.error = Reason(errno);
    return read;
  }
  struct stat status = {};
  // When fstat fails, status stays zeroed, so S_ISDIR is false and the error reads "not a regular
  // file".
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    read.error = S_ISDIR(status.st_mode) ? "a folder" : "not a regular file";
  } else {
    read.size = static_cast<std::uint64_t>(status.st_size);
    // Above the limit nothing is read: bytes stays empty and size alone tells the caller.
    if (read.size <= limit) {
      // Asking for one byte past the limit reveals a file that grew after fstat. With limit 100
      // and 101 bytes now present, bytes.size() becomes 101.
      read.bytes.resize(limit + 1);
      std::size_t got = 0;
      while (got < read.bytes.size()) {
        const ssize_t n = ::read(fd, read.bytes.data() + got, read.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read.error = Reason(errno);
        // n == 0 is end of file. On an error the bytes read so far are kept, and error is set.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      read.bytes.resize(got);
    }
  }
  close(fd);
  return read;
}

std::string ShownPath(const NativePath& path) { return path; }

void WriteStdout(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }
// stderr is flushed on every write so that progress lines appear at once; stdout stays buffered.
void WriteStderr(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
// steady_clock cannot jump with the wall clock, so differences between two calls are real elapsed
// time.
std::uint64_t MonotonicMilliseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
