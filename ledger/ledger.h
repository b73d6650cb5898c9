// The desk's ledger: what a signing key has signed and what the desk was sent, one JSON object per line,
// only ever appended to. Each line names the SHA-256 of the line before it, so an edited, deleted or
// reordered line shows by its number; a line without its line end was cut off by a crash. Portable: the
// file itself is read and appended to by the front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Sha256Series;

// A received file by the name it had and the SHA-256 of its bytes: the same bytes are the same file,
// wherever they are found again.
struct LedgerSource {
  std::string name;
  std::string sha256;
};

struct LedgerLicence {
  std::string identity;  // SHA-256 of the signed text: the same licence however its file is spelled
  // The path it was written to: relative to the ledger's folder with '/', so that the desk's folder can
  // move; absolute for a file outside that folder (`outside`) and in ledgers written before.
  std::string file;
  bool outside = false;
  std::string product;
  std::string customer;
  std::string email;
  std::string computer;  // empty when unknown
  std::string hwid;
  std::string match;  // "exact" or "tolerant"
  std::string guid;   // the component digests it is bound to, empty where it names none
  std::string systemUuid;
  std::string cpu;
  std::vector<std::string> features;
  std::string issued;   // as the licence spells it
  std::string expires;  // a date, or "never"
  bool test = false;    // made to test the vendor's program: counts for nothing
  std::vector<LedgerSource> from;
};

// A received file handled: the licence it gave, or why none.
struct LedgerReceived {
  LedgerSource source;
  std::string licence;  // identity, or empty
  std::string refusal;  // empty when it gave a licence
};

inline constexpr std::string_view kSupersededByRenewal = "renewal";
inline constexpr std::string_view kSupersededByCorrection = "correction";

struct LedgerSuperseded {
  std::string identity;
  std::string by;     // the identity of the licence in its place
  std::string why;    // kSupersededByRenewal or kSupersededByCorrection
  std::string moved;  // where its file went, or empty when it was gone
};

// A licence no longer in use: its PC died, was replaced or was given up. It never counts as current
// again; the desk issues anew.
struct LedgerRetired {
  std::string identity;
  std::string when;    // as a licence spells its issue time
  std::string reason;  // one line, as a name is
  std::string moved;   // where its file went, or empty when it was gone
};

// A seat moved to another PC: the licence `newIdentity` was issued for it, and `old` is retired by the move.
struct LedgerMove {
  std::string old;
  std::string newIdentity;
  std::string when;
  bool lost = false;     // from a PC that is gone: the customer could not take the licence off it
  std::string override;  // why the vendor's limits were lifted for it; empty where they were not
  std::string moved;     // where the old licence's file went, or empty when it was gone
};

// The vendor's limits on moves, counted over a seat's 365 days; the latest line counts. Absent: no limit.
struct LedgerLimits {
  std::optional<std::uint64_t> moves;  // moves from a PC the customer took the licence off
  std::optional<std::uint64_t> lost;   // moves from a PC that is gone
  std::string when;
};

// A checkpoint: the desk's key signs the chain up to the line before it, so that the lines it follows
// cannot be changed and chained again by anyone without the key.
struct LedgerCheckpoint {
  std::size_t line = 0;    // its line number
  std::string signedText;  // LedgerCheckpointText of the line before it
  std::string signature;   // base64 of r ‖ s
};

// What the ledger knows once read: every licence in the order signed, which are current, and the
// received files by their SHA-256.
struct LedgerState {
  LedgerState() = default;
  // The indexes view the licences' own texts, which a copy would not hold: a state only ever moves.
  LedgerState(const LedgerState&) = delete;
  LedgerState& operator=(const LedgerState&) = delete;
  LedgerState(LedgerState&&) = default;
  LedgerState& operator=(LedgerState&&) = default;
  ~LedgerState() = default;

  std::string keyId;
  // A deque, so that a licence found stays where it is while a run records more, and a move keeps it
  // where it is.
  std::deque<LedgerLicence> licences;
  // Looked up, never walked in order: hashed, since every command fills them from a year's ledger, and
  // keyed by the licences' own identity and HWID, which a year's ledger would otherwise hold twice.
  std::unordered_map<std::string_view, std::size_t> byIdentity;           // into licences
  std::unordered_map<std::string_view, std::vector<std::size_t>> byHwid;  // into licences, in the order recorded
  std::unordered_map<std::string, std::string> supersededBy;
  std::unordered_map<std::string, LedgerRetired> retired;  // by identity; a moved licence's reason names the move
  std::vector<LedgerMove> moves;                           // in the order recorded
  std::unordered_map<std::string, std::size_t> movedFrom;  // the new licence's identity: into moves
  std::optional<LedgerLimits> limits;
  // The last record of each file's bytes; a licence's own record names the files it was issued from,
  // so that they count as handled even where a crash cut off their received record.
  std::unordered_map<std::string, LedgerReceived> received;
  // How many licences were recorded before the last checkpoint: those after it belong to a run that has
  // not ended, or was stopped. Every licence where the ledger has no checkpoint at all.
  std::size_t licencesAtCheckpoint = 0;
  bool checkpointed = false;

  const LedgerLicence* Find(std::string_view identity) const;
  bool Current(const LedgerLicence& licence) const {
    return !licence.test && !supersededBy.count(licence.identity) && !retired.count(licence.identity);
  }
};

struct LedgerReading {
  LedgerState state;
  std::size_t lines = 0;       // whole lines read
  std::size_t wholeBytes = 0;  // up to the end of the last whole line
  std::string lastLineSha256;  // what the next line names
  std::string error;           // why the ledger is broken, naming the line; empty when whole
  bool cutOff = false;         // the error is a last line without its line end
  std::vector<LedgerCheckpoint> checkpoints;
};

// Reads and checks every line. `stopAtLastWholeLine` reads past a last line in the making (another run
// is writing it) instead of calling it cut off. Up to `threads` threads parse and hash the lines; the
// reading is the same for any number.
LedgerReading ReadLedger(std::string_view bytes, bool stopAtLastWholeLine, unsigned threads);

// Each line with its line end, naming the line before it by `previous` (empty for the first line).
std::string LedgerHeaderLine(std::string_view keyId, std::string_view created);
std::string LedgerLicenceLine(const LedgerLicence& licence, std::string_view previous);
std::string LedgerReceivedLine(const LedgerReceived& received, std::string_view previous);
std::string LedgerSupersededLine(const LedgerSuperseded& superseded, std::string_view previous);
std::string LedgerRetiredLine(const LedgerRetired& retired, std::string_view previous);
std::string LedgerMoveLine(const LedgerMove& move, std::string_view previous);
std::string LedgerLimitsLine(const LedgerLimits& limits, std::string_view previous);
// What a move's retirement gives as its reason.
std::string MovedReason(std::string_view newIdentity);
// Bytes a crash cut off, moved out by the desk: the ledger says so itself.
std::string LedgerSetAsideLine(std::string_view file, std::size_t bytes, std::string_view previous);
// What a checkpoint's signature covers: the key and the chain up to `previous`; and its line.
std::string LedgerCheckpointText(std::string_view keyId, std::size_t line, std::string_view previous);
std::string LedgerCheckpointLine(std::string_view keyId, std::size_t line, std::string_view signature,
                                 std::string_view previous);

// What is wrong with a whole ledger that was converted as text files are (its line ends, a byte-order
// mark), with what undoes it; empty when it was not.
std::string LedgerConversion(std::string_view bytes);

// What the next line names: SHA-256 of this line without its line end.
std::string LedgerLineSha256(std::string_view lineWithEnd);
// As above, for a writer of many lines: a hash on its own opens the provider anew.
std::string LedgerLineSha256(std::string_view lineWithEnd, Sha256Series& series);

// Applies one line's record to the state, as the reader does: for a writer that keeps its state current.
void ApplyLedgerLine(std::string_view lineWithEnd, LedgerState& state);
