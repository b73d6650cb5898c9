/*
 * Supplies the licence home's file operations on Windows, with every call routed through a
 * HomeWinApi table so tests can substitute any of them. WindowsHomeFileSystem copies that table
 * into each lambda of a HomeFileSystem, and each operation widens its UTF-8 path first. Reads,
 * replaces and removals retry for a short while on access, sharing or lock violations and stop at
 * once on any other error. A replace writes a uniquely named temporary file beside its target,
 * flushes it and moves it over the target. A lock is an exclusive byte lock on an opened file,
 * held until the returned object is destroyed.
 */
#include "licence_home_win.h"

// sddl.h needs the types of windows.h.
#include <sddl.h>

#include <atomic>

namespace {

// Empty input returns at once, since a zero-length conversion reports 0 and would read as failure;
// MB_ERR_INVALID_CHARS makes malformed UTF-8 give 0 units and so nullopt. The first call only
// measures and the second fills the sized buffer.
std::optional<std::wstring> Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
  return wide;
}

// The reverse of Wide, measured then filled; WC_ERR_INVALID_CHARS turns an unpaired surrogate into
// nullopt rather than a replacement character.
std::optional<std::string> Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

// The errors the retry loops wait out; any other error ends a read, replace or removal at once.
bool IsMomentary(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool IsAbsent(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Returns kNone when the file or a folder on its path is absent, and kFailed when the name cannot
// be widened, the open keeps failing or a read fails.
FileRead ReadWith(const HomeWinApi& api, const std::string& path, std::size_t limit, std::string& bytes) {
  const std::optional<std::wstring> wide = Wide(path);
  if (!wide) return FileRead::kFailed;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0;; ++attempt) {
    // Shared for delete, so that a writer may move a new licence over it meanwhile.
    file = api.createFile(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (IsAbsent(error)) return FileRead::kNone;
    // Between a replace's two steps Windows refuses to open the name for a moment.
    if (!IsMomentary(error) || attempt + 1 >= kHomeRetries) return FileRead::kFailed;
    api.sleep(kHomeRetryMs);
  }
  // The buffer is sized to limit up front and trimmed to what was read; reading stops at limit
  // bytes, so a longer file gives only its first limit bytes.
  bytes.assign(limit, '\0');
  std::size_t size = 0;
  bool failed = false;
  while (size < limit) {
    // At most 1 MiB per request, so each count fits ReadFile's DWORD; a successful read of zero
    // bytes ends the loop as end of file.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(limit - size, 1U << 20));
    DWORD got = 0;
    if (!api.readFile(file, bytes.data() + size, chunk, &got, nullptr)) failed = true;
    if (failed || got == 0) break;
    size += got;
  }
  api.closeHandle(file);
  if (failed) return FileRead::kFailed;
  bytes.resize(size);
  return FileRead::kRead;
}

// An existing directory is success and an existing file is failure; only a missing name is
// created, with kHomeFolderSddl as its access. ERROR_ALREADY_EXISTS after a failed create also
// counts as success, covering a folder made by another process in between.
bool MakeFolderWith(const HomeWinApi& api, const std::string& path) {
  const std::optional<std::wstring> wide = Wide(path);
  if (!wide) return false;
  const DWORD attributes = api.getFileAttributes(wide->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kHomeFolderSddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof security;
  security.lpSecurityDescriptor = descriptor;
  const bool made = api.createDirectory(wide->c_str(), &security) || GetLastError() == ERROR_ALREADY_EXISTS;
  LocalFree(descriptor);
  return made;
}

// A write reporting zero bytes counts as failure, so the loop cannot spin.
bool WriteAll(const HomeWinApi& api, HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
    DWORD written = 0;
    if (!api.writeFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// The temporary file is opened unshared with CREATE_NEW, so an existing name fails rather than
// being overwritten. When writing or flushing fails the move is never tried, and any failure
// deletes the temporary file and returns false.
bool ReplaceWith(const HomeWinApi& api, const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::optional<std::wstring> target = Wide(path);
  if (!target) return false;
  // A name of this process and thread alone: two writers never share a half-written file.
  const std::wstring temporary = *target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetCurrentThreadId()) + L"-" + std::to_wstring(counter.fetch_add(1)) +
                                 L".tmp";
  // Made in the home, it takes the home's access, which the move keeps.
  HANDLE file =
      api.createFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool written = WriteAll(api, file, bytes) && api.flushFileBuffers(file);
  api.closeHandle(file);
  bool moved = false;
  // The move is retried up to kHomeRetries times, kHomeRetryMs apart, while a reader holds the
  // target.
  for (int attempt = 0; written && !moved; ++attempt) {
    moved = api.moveFileEx(temporary.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (moved || !IsMomentary(GetLastError()) || attempt + 1 >= kHomeRetries) break;
    api.sleep(kHomeRetryMs);
  }
  if (!moved) api.deleteFile(temporary.c_str());
  return moved;
}

// kRead here means the file was deleted, kNone that it was already absent.
FileRead RemoveWith(const HomeWinApi& api, const std::string& path) {
  const std::optional<std::wstring> wide = Wide(path);
  if (!wide) return FileRead::kFailed;
  for (int attempt = 0;; ++attempt) {
    if (api.deleteFile(wide->c_str())) return FileRead::kRead;
    const DWORD error = GetLastError();
    if (IsAbsent(error)) return FileRead::kNone;
    if (!IsMomentary(error) || attempt + 1 >= kHomeRetries) return FileRead::kFailed;
    api.sleep(kHomeRetryMs);
  }
}

class WinLock : public HeldLock {
 public:
  // Keeps its own copy of the call table, so closing goes through the same seam after the
  // factory's api is gone.
  WinLock(const HomeWinApi& calls, HANDLE handle) : api(calls), file(handle) {}
  // Closing the handle releases its lock.
  ~WinLock() override { api.closeHandle(file); }

 private:
  HomeWinApi api;
  HANDLE file;
};

// Opens or creates the file shared with every access, then asks for its first byte exclusively
// without waiting. Each refusal sleeps kLockRetryMs, so with 500 tries of 10 ms it gives up after
// about five seconds and returns null.
std::unique_ptr<HeldLock> LockWith(const HomeWinApi& api, const std::string& path) {
  const std::optional<std::wstring> wide = Wide(path);
  if (!wide) return nullptr;
  HANDLE file = api.createFile(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  for (int attempt = 0; attempt < kLockRetries; ++attempt) {
    OVERLAPPED place = {};
    if (api.lockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      return std::make_unique<WinLock>(api, file);
    }
    api.sleep(kLockRetryMs);
  }
  api.closeHandle(file);
  return nullptr;
}

}  // namespace

// Trailing separators are stripped, so "C:\ProgramData\" becomes "C:\ProgramData"; a bare "C:\"
// shrinks to "C:" and is refused for having fewer than three characters.
std::optional<std::wstring> ReadProgramData(const HomeWinApi& api) {
  wchar_t folder[MAX_PATH] = {};
  // RegGetValue's size is in bytes, the environment call's in characters.
  DWORD size = sizeof folder;
  // RRF_RT_REG_SZ expands the value's REG_EXPAND_SZ ("%SystemDrive%\ProgramData").
  if (api.regGetValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                      L"ProgramData", RRF_RT_REG_SZ, nullptr, folder, &size) != ERROR_SUCCESS) {
    const DWORD units = api.getEnvironmentVariable(L"ProgramData", folder, MAX_PATH);
    // Zero means the variable is unset; MAX_PATH or more is the size the value would need, so it
    // did not fit.
    if (units == 0 || units >= MAX_PATH) return std::nullopt;
  }
  std::wstring path(folder);
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  // A drive's root and a folder on it, or a share's: never a relative path.
  if (path.size() < 3 || !(path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'))) return std::nullopt;
  return path;
}

HomeFileSystem WindowsHomeFileSystem(const HomeWinApi& api) {
  HomeFileSystem files;
  // A folder that does not convert to UTF-8 gives nullopt, as a missing one does.
  files.dataFolder = [api]() -> std::optional<std::string> {
    const std::optional<std::wstring> folder = ReadProgramData(api);
    return folder ? Utf8(*folder) : std::nullopt;
  };
  files.separator = '\\';
  files.readFile = [api](const std::string& path, std::size_t limit, std::string& bytes) {
    return ReadWith(api, path, limit, bytes);
  };
  files.makeFolder = [api](const std::string& path) { return MakeFolderWith(api, path); };
  files.replaceFile = [api](const std::string& path, std::string_view bytes) { return ReplaceWith(api, path, bytes); };
  files.removeFile = [api](const std::string& path) { return RemoveWith(api, path); };
  files.lock = [api](const std::string& path) { return LockWith(api, path); };
  return files;
}

// The default HomeWinApi holds the real Windows calls.
HomeFileSystem MachineHomeFileSystem() { return WindowsHomeFileSystem(); }
