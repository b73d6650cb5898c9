// A share's folders through POSIX: stat to see what is there, mkdir to make what is not.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "export_record.h"
#include "share_folders.h"

namespace {

std::string Native(const std::u16string& path) { return EncodeExportUtf8(path).value_or(""); }

// The only root is "/", which is always there: no reason why a path cannot be seen is ever shown.
PathLook Look(const std::u16string& path) {
  struct stat status = {};
  if (::stat(Native(path).c_str(), &status) != 0) return {};
  return {S_ISDIR(status.st_mode) ? PathKind::kFolder : PathKind::kOther, {}};
}

}  // namespace

FolderCalls SystemFolderCalls() {
  // Folders a whole fleet writes into take the umask's permissions, as mkdir -p gives them.
  return {Look, [](const std::u16string& path) -> std::string {
            return ::mkdir(Native(path).c_str(), 0777) == 0 ? std::string() : std::strerror(errno);
          }};
}

std::optional<std::u16string> LocalRecordFolder() { return u"/var/tmp/mvhwid"; }
