// mvhwid-licence's clock and new files on Windows.
#include <windows.h>
// sddl.h needs the types of windows.h.
#include <sddl.h>

#include <chrono>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "licence_tool.h"
#include "utc_clock.h"

namespace {

using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)>;
using UniqueLocal = std::unique_ptr<void, decltype(&LocalFree)>;

bool PathExists(const NativePath& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "it already exists";
    case ERROR_PATH_NOT_FOUND:
      return "no such folder";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "the disk is full";
    default:
      return "Windows error " + std::to_string(error);
  }
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

constexpr unsigned kTemporaryAttempts = 64;
constexpr std::wstring_view kTemporaryStart = L".~mvhwid-licence-";
constexpr std::wstring_view kTemporaryEnd = L".tmp";

// Read, write and delete for the user running us by their own SID, inheriting nothing from the folder.
// Wine makes the DACL the Unix mode: OWNER RIGHTS gave mode 0, which its user can neither read natively
// nor rename or delete under Wine, and full access adds execute bits.
std::optional<std::wstring> OwnerOnlyDescriptor() {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return std::nullopt;
  const UniqueHandle token(rawToken, &CloseHandle);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  // DWORDs keep the SID inside aligned.
  std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                           &size)) {
    return std::nullopt;
  }
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
    return std::nullopt;
  }
  const UniqueLocal sidText(sid, &LocalFree);
  return L"D:P(A;;FRFWSD;;;" + std::wstring(sid) + L")";
}

// Written in full beside the target, then moved to its name without replacing: a file that appeared
// meanwhile stays, and a cut-short write never shows under the name.
std::string WriteNewFile(const NativePath& path, std::string_view bytes, bool ownerOnly) {
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof security;
  UniqueLocal descriptor(nullptr, &LocalFree);
  if (ownerOnly) {
    const std::optional<std::wstring> text = OwnerOnlyDescriptor();
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!text || !ConvertStringSecurityDescriptorToSecurityDescriptorW(text->c_str(), SDDL_REVISION_1, &raw, nullptr)) {
      return Reason(GetLastError());
    }
    descriptor.reset(raw);
    security.lpSecurityDescriptor = raw;
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  const NativePath folder = path.substr(0, slash == NativePath::npos ? 0 : slash + 1);
  NativePath temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder + std::wstring(kTemporaryStart) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(attempt) + std::wstring(kTemporaryEnd);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return Reason(GetLastError());
  }
  if (file == INVALID_HANDLE_VALUE) return Reason(ERROR_FILE_EXISTS);
  UniqueHandle handle(file, &CloseHandle);
  const bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
  DWORD error = GetLastError();
  handle.reset();
  bool moved = false;
  if (written) {
    moved = MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!moved) error = GetLastError();
  }
  if (!moved) DeleteFileW(temporary.c_str());
  return moved ? std::string() : Reason(error);
}

void RemoveFile(const NativePath& path) { DeleteFileW(path.c_str()); }

std::string EnsureFolder(const NativePath& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "" : "it is a file, not a folder";
  }
  if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return {};
  if (GetLastError() == ERROR_PATH_NOT_FOUND) return "its parent folder does not exist";
  return Reason(GetLastError());
}

// The lock is on a byte far past any ledger's end: Windows' byte-range locks are mandatory, and a lock
// on the file's bytes would stop readers reading them.
constexpr DWORD kLockOffsetHigh = 0x40000000;

OVERLAPPED LockPlace() {
  OVERLAPPED place = {};
  place.OffsetHigh = kLockOffsetHigh;
  return place;
}

class WinLedgerFile : public LedgerFile {
 public:
  explicit WinLedgerFile(HANDLE file) : held(file) {}
  ~WinLedgerFile() override {
    OVERLAPPED place = LockPlace();
    UnlockFileEx(held, 0, 1, 0, &place);
    CloseHandle(held);
  }
  WinLedgerFile(const WinLedgerFile&) = delete;
  WinLedgerFile& operator=(const WinLedgerFile&) = delete;

  std::string Append(std::string_view bytes) override {
    LARGE_INTEGER end = {};
    if (!SetFilePointerEx(held, end, nullptr, FILE_END) || !WriteAll(held, bytes) || !FlushFileBuffers(held)) {
      return Reason(GetLastError());
    }
    return {};
  }
  std::string CutTo(std::uint64_t size) override {
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(held, at, nullptr, FILE_BEGIN) || !SetEndOfFile(held) || !FlushFileBuffers(held)) {
      return Reason(GetLastError());
    }
    return {};
  }

 private:
  HANDLE held;
};

// A writer waits this long for readers, who hold the lock only while they read.
constexpr int kLockAttempts = 100;
constexpr auto kLockPause = std::chrono::milliseconds(20);

std::string ReadAll(HANDLE file, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return Reason(GetLastError());
    if (got == 0) return {};
    bytes.append(buffer, got);
  }
}

LedgerOpening OpenLedger(const NativePath& path, LedgerAccess access) {
  LedgerOpening opening;
  const bool writing = access == LedgerAccess::kWrite;
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | (writing ? GENERIC_WRITE : 0), FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    opening.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    opening.error = opening.missing ? "no such file" : Reason(error);
    return opening;
  }
  UniqueHandle handle(file, &CloseHandle);
  bool locked = false;
  for (int attempt = 0; attempt < (writing ? kLockAttempts : 1) && !locked; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kLockPause);
    OVERLAPPED place = LockPlace();
    locked = LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY | (writing ? LOCKFILE_EXCLUSIVE_LOCK : 0), 0, 1, 0, &place);
    if (!locked && GetLastError() != ERROR_LOCK_VIOLATION) break;
  }
  opening.inUse = !locked;
  if (writing && !locked) {
    opening.error = "in use by another run";
    return opening;
  }
  // Read into room made once: a year's ledger is tens of megabytes.
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) opening.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  opening.error = ReadAll(file, opening.bytes);
  // One thread parses the lines. Under Wine two threads, each allocating a year's texts, wait on the one
  // process heap in turn and read 100,000 lines in 5.1 s where one alone takes 3.2 s.
  opening.readingThreads = 1;
  if (writing && opening.error.empty()) {
    opening.file = std::make_unique<WinLedgerFile>(handle.release());
  } else if (locked) {
    OVERLAPPED place = LockPlace();
    UnlockFileEx(file, 0, 1, 0, &place);
  }
  return opening;
}

std::string MoveWithoutReplacing(const NativePath& from, const NativePath& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return Reason(GetLastError());
  return {};
}

NativePath AbsolutePath(const NativePath& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  NativePath full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return full;
}

bool ProcessRuns(DWORD id) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  // A process we may not open runs, or ran, as another user: its file is not ours to remove.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  const UniqueHandle held(process, &CloseHandle);
  DWORD code = 0;
  return !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
}

std::size_t RemoveLeftovers(const NativePath& folder) {
  NativePath prefix = folder;
  if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'\\';
  WIN32_FIND_DATAW found = {};
  const HANDLE search =
      FindFirstFileW((prefix + std::wstring(kTemporaryStart) + L"*" + std::wstring(kTemporaryEnd)).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::size_t removed = 0;
  do {
    const std::wstring_view name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !name.starts_with(kTemporaryStart)) continue;
    const unsigned long id = std::wcstoul(found.cFileName + kTemporaryStart.size(), nullptr, 10);
    if (id == 0 || ProcessRuns(static_cast<DWORD>(id))) continue;
    if (DeleteFileW((prefix + found.cFileName).c_str())) ++removed;
  } while (FindNextFileW(search, &found));
  FindClose(search);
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
