// `mkdir -p` over a table of calls: each folder from the root down is looked at, and made where missing,
// so that a share's new subfolder appears and a share that is not there is said to be unreachable.
#include "share_folders.h"

#include "export_record.h"
#include "terminal_text.h"

namespace {

bool IsSeparator(char16_t c, PathStyle style) { return c == u'/' || (style == PathStyle::kWindows && c == u'\\'); }

// Where the component that starts at `at` ends, its separator included; the path's end without one.
std::size_t PastComponent(std::u16string_view path, std::size_t at, PathStyle style) {
  while (at < path.size() && !IsSeparator(path[at], style)) ++at;
  return at < path.size() ? at + 1 : at;
}

bool IsDriveAt(std::u16string_view path, std::size_t at) {
  if (path.size() < at + 2 || path[at + 1] != u':') return false;
  const char16_t letter = path[at];
  return (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
}

std::string Shown(std::u16string_view path) {
  return "'" + ShownText(EncodeExportUtf8(std::u16string(path)).value_or("?")) + "'";
}

enum class RootKind { kDrive, kServerShare, kOther };

RootKind KindOfRoot(std::u16string_view root) {
  if (IsDriveAt(root, 0)) return RootKind::kDrive;
  if (root.size() < 2 || !IsSeparator(root[0], PathStyle::kWindows) || !IsSeparator(root[1], PathStyle::kWindows)) {
    return RootKind::kOther;
  }
  if (root.size() < 4 || (root[2] != u'?' && root[2] != u'.') || !IsSeparator(root[3], PathStyle::kWindows)) {
    return RootKind::kServerShare;
  }
  if (IsDriveAt(root, 4)) return RootKind::kDrive;
  return root.substr(4, 4) == u"UNC\\" ? RootKind::kServerShare : RootKind::kOther;
}

std::string Unreachable(std::u16string_view root, PathStyle style, const std::string& error) {
  while (root.size() > 1 && IsSeparator(root.back(), style)) root.remove_suffix(1);
  std::string what = Shown(root);
  if (style == PathStyle::kWindows) {
    switch (KindOfRoot(root)) {
      case RootKind::kDrive:
        what = "the drive " + what;
        break;
      case RootKind::kServerShare:
        what = "the server share " + what;
        break;
      case RootKind::kOther:
        break;
    }
  }
  return what + " cannot be reached" + (error.empty() ? "" : ": " + error);
}

}  // namespace

std::size_t PathRootLength(std::u16string_view path, PathStyle style) {
  if (style == PathStyle::kPosix) return path.starts_with(u'/') ? 1 : 0;
  if (path.size() >= 2 && IsSeparator(path[0], style) && IsSeparator(path[1], style)) {
    // "\\?\" and "\\.\" name a drive, a volume or, after "UNC\", a server's share.
    if (path.size() >= 4 && (path[2] == u'?' || path[2] == u'.') && IsSeparator(path[3], style)) {
      if (IsDriveAt(path, 4)) return PastComponent(path, 4, style);
      if (path.substr(4, 4) == u"UNC\\") return PastComponent(path, PastComponent(path, 8, style), style);
      return PastComponent(path, 4, style);
    }
    return PastComponent(path, PastComponent(path, 2, style), style);
  }
  if (IsDriveAt(path, 0)) return path.size() > 2 && IsSeparator(path[2], style) ? 3 : 2;
  return !path.empty() && IsSeparator(path[0], style) ? 1 : 0;
}

std::string MakeFolders(std::u16string_view folder, PathStyle style, const FolderCalls& calls) {
  const std::size_t root = PathRootLength(folder, style);
  while (folder.size() > root && IsSeparator(folder.back(), style)) folder.remove_suffix(1);
  const PathLook whole = calls.look(std::u16string(folder));
  if (whole.kind == PathKind::kFolder) return {};
  if (whole.kind == PathKind::kOther) return Shown(folder) + " is not a folder";
  if (root > 0) {
    const PathLook top = calls.look(std::u16string(folder.substr(0, root)));
    if (top.kind != PathKind::kFolder) return Unreachable(folder.substr(0, root), style, top.error);
  }
  for (std::size_t at = root; at < folder.size();) {
    std::size_t end = at;
    while (end < folder.size() && !IsSeparator(folder[end], style)) ++end;
    const bool between = end == at;  // "a\\b": nothing between two separators
    at = end + 1;
    if (between) continue;
    const std::u16string step(folder.substr(0, end));
    const PathLook look = calls.look(step);
    if (look.kind == PathKind::kFolder) continue;
    if (look.kind == PathKind::kOther) return Shown(step) + " is not a folder";
    // Another PC of the fleet may have made it a moment ago: then it is there all the same.
    const std::string why = calls.create(step);
    if (!why.empty() && calls.look(step).kind != PathKind::kFolder) {
      return "cannot create the folder " + Shown(step) + ": " + why;
    }
  }
  return {};
}
