// A share's folders through POSIX: stat to see what is there, mkdir to make what is not.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "export_record.h"
#include "share_folders.h"

namespace {

std::string Native(const std::u16string& path) { return EncodeExportUtf8(path).value_or(""); }

PathLook Look(const std::u16string& path) {
  struct stat status = {};
  if (::stat(Native(path).c_str(), &status) == 0) {
    return {S_ISDIR(status.st_mode) ? PathKind::kFolder : PathKind::kOther, {}};
  }
  return {PathKind::kNothing, errno == ENOENT ? std::string() : std::strerror(errno)};
}

}  // namespace

FolderCalls SystemFolderCalls() {
  // Folders a whole fleet writes into take the umask's permissions, as mkdir -p gives them.
  return {Look, [](const std::u16string& path) -> std::string {
            if (::mkdir(Native(path).c_str(), 0777) == 0) return {};
            const int error = errno;
            if (error == EEXIST && Look(path).kind == PathKind::kFolder) return {};
            return std::strerror(error);
          }};
}

std::optional<std::u16string> LocalRecordFolder() { return u"/var/tmp/mvhwid"; }
