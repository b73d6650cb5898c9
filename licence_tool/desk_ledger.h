// The ledger as the commands use it: found beside the key or named by --ledger, held by the run that
// writes it, and appended to a record at a time, each flushed before the run says what it recorded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger.h"
#include "licence_file.h"
#include "tool_common.h"

inline constexpr std::string_view kLedgerExtension = ".ledger";
inline constexpr std::string_view kSupersededFolder = "superseded";

// Writes a line about trouble with the ledger or a file, and gives exit status 2 for it.
int Trouble(const LicenceToolSystem& system, const std::string& error);

// --ledger, or the key's name with .ledger in place of .key.
NativePath LedgerPathOf(const Options& options);
// The checkpoint that ends a ledger's bytes whose last line is `last`, line `lines` of them: signed with the
// private key; empty when the provider cannot sign.
std::string CheckpointAfter(std::string_view keyId, std::string_view privateKeyPem, std::size_t lines,
                            const std::string& last);
// A new key's ledger: its first line, and the checkpoint after it. Empty when the provider cannot sign.
std::string NewLedgerBytes(std::string_view keyId, std::string_view privateKeyPem, const UtcTime& now);

class DeskLedger {
 public:
  NativePath path;
  std::string shown;
  LedgerState state;
  // The ledger's folder from the root, ending in a separator: the desk's folder, which the ledger's
  // licence files are named relative to.
  NativePath folder;

  // Names the ledger at `ledgerPath` and its folder, without opening it.
  void Place(const NativePath& ledgerPath, const LicenceToolSystem& system);
  // Opens it for writing, holding it against other runs, and checks every line and that it is the ledger of
  // `keyId`: false after writing why (the exit status in `exit`).
  bool OpenForWriting(const Options& options, const LicenceToolSystem& system, std::string_view keyId, int& exit);
  // Reads it, up to the last whole line while another run writes it: false after writing why.
  bool Read(const Options& options, const LicenceToolSystem& system, int& exit);

  // Adds a record to what Flush writes; the state knows it at once.
  void Add(const std::string& line);
  std::string LicenceLine(const LedgerLicence& licence) const { return LedgerLicenceLine(licence, lastLine); }
  std::string ReceivedLine(const LedgerReceived& received) const { return LedgerReceivedLine(received, lastLine); }
  std::string SupersededLine(const LedgerSuperseded& superseded) const {
    return LedgerSupersededLine(superseded, lastLine);
  }
  std::string RetiredLine(const LedgerRetired& retired) const { return LedgerRetiredLine(retired, lastLine); }
  std::string MoveLine(const LedgerMove& move) const { return LedgerMoveLine(move, lastLine); }
  std::string LimitsLine(const LedgerLimits& limits) const { return LedgerLimitsLine(limits, lastLine); }
  std::string SetAsideLine(std::string_view file, std::size_t bytes) const {
    return LedgerSetAsideLine(file, bytes, lastLine);
  }
  // Writes the added records and flushes them to the disk: empty once they are there, else why not.
  std::string Flush();
  // The line that says a write of this ledger failed, and why.
  std::string CannotWrite(std::string_view why) const;
  // Ends a run that wrote: a checkpoint signed with the key over every line so far, unless the last line
  // is one already. Empty when written.
  std::string Seal(const SigningKey& key);
  // The line of the last checkpoint, 0 where there is none.
  std::size_t LastCheckpointLine() const;

  // How the ledger names a file: relative to its folder with '/', or from the root where it lies outside
  // that folder (`outside` then set).
  std::string Recorded(const NativePath& file, bool& outside) const;
  // Where a licence's file is now: inside the desk's folder wherever that folder has moved. A ledger
  // written before files were named relatively names them from the root: such a path is read inside
  // the desk's folder by the longest end of it that is there, so that a moved or copied desk finds its
  // own files and never the original's, and from the root where no end of it is.
  NativePath FileOf(const LedgerLicence& licence) const;
  std::string ShownFile(const LedgerLicence& licence) const { return ShownPath(FileOf(licence)); }
  // Whether the file lies outside the desk's folder.
  bool Outside(const LedgerLicence& licence) const;

  const LedgerReading& Reading() const { return reading; }

 private:
  bool Open(const Options& options, const LicenceToolSystem& system, LedgerAccess access, int& exit);

  const LicenceToolSystem* tool = nullptr;  // the system, once placed
  std::unique_ptr<LedgerFile> held;
  LedgerReading reading;
  std::string lastLine;
  std::string pending;
  std::size_t linesAdded = 0;  // since it was read
  std::size_t sealedAt = 0;    // the line of the checkpoint this run wrote
};

// Whether the licence's last valid day is before `day`; a licence that never ends never does.
bool EndsBefore(const LedgerLicence& licence, const UtcTime& day);

// The current licence that a licence has become through renewals and corrections.
const LedgerLicence* CurrentOf(const LedgerState& state, std::string_view identity);

// What names a licence in the ledger and on verify's Identity line: SHA-256 of its signed text, the same
// for every spelling of its file and different for each signing of the same fields.
std::string LicenceIdentity(const LicenceFields& fields);

// The fields a record holds, signed as they were: the licence whose file is gone, made again with the same
// signed text. Empty where the record does not give that text back.
std::optional<LicenceFields> FieldsOfRecord(const LedgerLicence& licence, const std::string& keyId);

// The licence's record as issue and renew write it.
LedgerLicence LedgerRecordOf(const LicenceFields& fields, const std::string& file, const std::string& computer,
                             bool test);

// Moves a licence's file into the superseded folder beside it, under a name nothing there holds: where it
// went (the system's spelling), empty when the file was gone already; `error` says why it stayed.
std::string MoveAside(const NativePath& file, const LicenceToolSystem& system, std::string& error);

// The names a licence moved aside from `file` may have: superseded/NAME, then superseded/STEM-2.EXT and on.
NativePath SupersededName(const NativePath& file, unsigned number);

// Whether two paths name one file as this system compares names: Windows ignores the letter case.
bool SamePath(const NativePath& a, const NativePath& b);

// The key's own ledger: NAME.ledger beside NAME.key.
NativePath OwnLedgerPathOf(const Options& options);
// A run that writes keeps to the key's own ledger where it has one: false after writing why not.
bool OwnLedgerOnly(const Options& options, const LicenceToolSystem& system, int& exit);
