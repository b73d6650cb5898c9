// The ledger as the commands use it: found beside the key or named by --ledger, held by the run that
// writes it, and appended to a record at a time, each flushed before the run says what it recorded.
#pragma once

#include <memory>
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
// The ledger's first line for a new key.
std::string NewLedgerBytes(std::string_view keyId, const UtcTime& now);

class DeskLedger {
 public:
  NativePath path;
  std::string shown;
  LedgerState state;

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
  std::string SetAsideLine(std::string_view file, std::size_t bytes) const {
    return LedgerSetAsideLine(file, bytes, lastLine);
  }
  // Writes the added records and flushes them to the disk: empty once they are there, else why not.
  std::string Flush();

  const LedgerReading& Reading() const { return reading; }

 private:
  bool Open(const Options& options, const LicenceToolSystem& system, LedgerAccess access, int& exit);

  std::unique_ptr<LedgerFile> held;
  LedgerReading reading;
  std::string lastLine;
  std::string pending;
};

// Whether the licence's last valid day is before `day`; a licence that never ends never does.
bool EndsBefore(const LedgerLicence& licence, const UtcTime& day);

// The current licence that a licence has become through renewals and corrections.
const LedgerLicence* CurrentOf(const LedgerState& state, std::string_view identity);

// What names a licence in the ledger and on verify's Identity line: SHA-256 of its signed text, the same
// for every spelling of its file and different for each signing of the same fields.
std::string LicenceIdentity(const LicenceFields& fields);

// The licence's record as issue and renew write it.
LedgerLicence LedgerRecordOf(const LicenceFields& fields, const std::string& file, const std::string& computer,
                             bool test);

// Moves a licence's file into the superseded folder beside it, under a name nothing there holds: where it
// went (the system's spelling), empty when the file was gone already; `error` says why it stayed.
std::string MoveAside(const std::string& file, const LicenceToolSystem& system, std::string& error);
