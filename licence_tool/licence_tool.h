// mvhwid-licence: the vendor's command that makes the signing key, issues licences from what customers
// send, and verifies a licence, optionally against a machine's report or export. Portable logic; the
// system comes in as a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_record.h"
#include "found_files.h"
#include "licence_signing.h"

inline constexpr int kExitDone = 0;
inline constexpr int kExitNotDone = 1;     // some file gave no licence, or the licence is not valid
inline constexpr int kExitUsageError = 2;  // or a path named on the command line cannot be read

// The ledger file held open by the run that writes it: no other run writes while it is held.
class LedgerFile {
 public:
  virtual ~LedgerFile() = default;
  // Appends the bytes at the end and flushes them to the disk: empty once they are there, else why not.
  virtual std::string Append(std::string_view bytes) = 0;
  // Keeps only the first `size` bytes, flushed to the disk; empty when done, else why not.
  virtual std::string CutTo(std::uint64_t size) = 0;
};

enum class LedgerAccess { kRead, kWrite };

struct LedgerOpening {
  std::unique_ptr<LedgerFile> file;  // kWrite: open, and held until it is destroyed
  std::string bytes;                 // the whole file as it was when opened
  std::string error;                 // why it could not be opened or read; empty when it was
  bool missing = false;              // there is no file at the path
  // Another run writes it: kWrite fails, and kRead reads up to the last whole line.
  bool inUse = false;
  unsigned readingThreads = 1;  // how many threads parse its lines
};

// The system as the command sees it; tests replace single calls.
struct LicenceToolSystem {
  void (*collectFiles)(const NativePath& argument, std::vector<FoundFile>& files) = CollectFiles;
  FileRead (*readFile)(const NativePath& path, std::size_t limit, bool followLink) = ReadFileBounded;
  void (*writeOut)(std::string_view utf8) = WriteStdout;
  void (*writeErr)(std::string_view utf8) = WriteStderr;
  UtcTime (*utcNow)();
  bool (*pathExists)(const NativePath& path);
  // Creates the file, never replacing one: empty when written, else the reason. `ownerOnly` gives a new
  // file to its owner alone (the private key); nothing is left at `path` when writing fails.
  std::string (*writeNewFile)(const NativePath& path, std::string_view bytes, bool ownerOnly);
  void (*removeFile)(const NativePath& path);
  // Makes the folder unless it is there (its parent must be): empty when it is a folder now, else why not.
  std::string (*ensureFolder)(const NativePath& path);
  std::optional<LicenceKeyPair> (*generateKeyPair)() = GenerateLicenceKeyPair;
  void (*collectLicences)(const NativePath& argument, std::vector<FoundFile>& files) = CollectLicenceFiles;
  LedgerOpening (*openLedger)(const NativePath& path, LedgerAccess access);
  // Moves the file to a name that nothing holds, never replacing one: empty when moved, else why not.
  std::string (*moveFile)(const NativePath& from, const NativePath& to);
  // The path from the root, without "." or ".." parts: the ledger names files relative to its folder.
  NativePath (*absolutePath)(const NativePath& path);
  // Removes from the folder the temporary files that writeNewFile leaves where its process was stopped
  // while writing (those of a process that still runs stay): how many it removed.
  std::size_t (*removeLeftovers)(const NativePath& folder);
};

// The real clock and files of this platform.
LicenceToolSystem MakeLicenceToolSystem();

int RunLicenceTool(const std::vector<Argument>& arguments, const LicenceToolSystem& system);
