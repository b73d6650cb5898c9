// What the commands of mvhwid-licence share: the parsed command line, how a usage error and a stranger's
// text are shown, dates and paths. Each command lives in a file of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "licence_crypto.h"
#include "licence_file.h"
#include "licence_tool.h"
#include "secret.h"

inline constexpr std::string_view kProgram = "mvhwid-licence: ";
inline constexpr std::string_view kLicenceExtension = ".mvlicence";
// Keys and licences are a few hundred bytes; anything near this is not one.
inline constexpr std::size_t kMaxKeyFileSize = std::size_t{64} * 1024;

enum class Command { kNone, kKeygen, kIssue, kRenew, kVerify, kList, kLedger, kRetire, kMove, kHelp, kVersion };

struct Options {
  Command command = Command::kNone;
  std::optional<Argument> out;
  std::optional<Argument> outDir;
  std::optional<Argument> key;
  std::optional<Argument> from;
  std::optional<Argument> pub;
  std::optional<Argument> oldPub;
  std::optional<Argument> machine;
  std::optional<Argument> match;
  std::optional<Argument> expires;
  std::optional<Argument> issued;
  std::optional<Argument> product;
  std::optional<Argument> customer;
  std::optional<Argument> email;
  std::optional<Argument> ledger;
  std::optional<Argument> computer;  // list's filters
  std::optional<Argument> hwid;
  std::optional<Argument> expiringBefore;
  std::optional<Argument> reason;          // retire's
  std::optional<Argument> overrideReason;  // move's: the vendor's limits lifted, and why
  std::optional<Argument> movesPerYear;    // ledger limits': a count or none
  std::optional<Argument> lostPerYear;
  std::string ledgerAction;  // ledger's: new, rebuild, check, set-aside or limits
  std::vector<std::string> features;
  bool allowClones = false;
  bool allowPast = false;
  bool all = false;  // list: superseded and test licences too
  bool csv = false;
  bool json = false;
  bool dryRun = false;              // renew: what a selection would renew, nothing signed
  bool files = false;               // ledger check: every current licence against its file
  bool lost = false;                // move: from a PC that is gone
  bool listMoves = false;           // list: each seat's moves in the last 365 days
  std::optional<Argument> licence;  // verify's one operand; retire's and move's --licence

  // Read from --expires and --issued once they parsed: the last valid day (empty for never), and the
  // issue time of a test licence.
  std::optional<UtcTime> expiresDate;
  std::optional<UtcTime> issuedTime;
  std::optional<UtcTime> expiringBeforeDate;
};

// Parses the arguments after the program's name; a usage error, or empty.
std::string ParseLicenceToolArguments(const std::vector<Argument>& arguments, Options& options);
std::string_view LicenceToolUsage();

// A stranger's text in quotes, escaped for one line.
std::string Quoted(std::string_view text);
// A path named on the command line, quoted as Quoted does, in the system's own spelling (backslashes on
// Windows).
std::string PathOf(const Argument& argument);
// Writes the usage error and gives the exit status for it.
int Usage(const LicenceToolSystem& system, const std::string& error);

bool DayBefore(const UtcTime& a, const UtcTime& b);

// The dates a new licence carries, checked against the clock: empty, or a usage error when --expires is
// past without --allow-past. `issued` is --issued, or now.
std::string LicenceDates(const Options& options, const UtcTime& now, UtcTime& issued);

// What a licence's line says when it is for testing the vendor's program: its last day is past, or
// --issued set when it was issued. Empty for an ordinary licence.
std::string TestingNote(const Options& options, const LicenceFields& fields, const UtcTime& now);

// Why no licence may be made with these fields today, as issue refuses; empty when one may. For fields
// that come from an old licence (renew): the file they came from is not at hand.
std::string WhyNotIssuable(const LicenceFields& fields);

// The private key named by --key, its public half and its id; false after writing why not (the exit
// status in `exit`).
struct SigningKey {
  SecretText pem;
  PublicKey publicKey;
  std::string id;
};
bool ReadSigningKey(const Options& options, const LicenceToolSystem& system, SigningKey& key, int& exit);

// Writes the licence at `path`, or finds it already there: "" when written, kAlreadyIssued when a file
// there holds the same licence, signed by `key`, apart from its Issued line (which must then not lie
// after `now`, as a test licence's may; with --issued it must be the same); otherwise why not.
// `identity` is then the identity of the licence at `path`.
inline constexpr std::string_view kAlreadyIssued = "already issued";
std::string WriteLicence(const NativePath& path, const LicenceFields& fields, const SigningKey& key,
                         const Options& options, const UtcTime& now, const LicenceToolSystem& system,
                         std::string* identity);

// The file named on the command line, or why it cannot be read (a usage error).
std::optional<std::string> ReadNamed(const Argument& argument, std::size_t limit, const LicenceToolSystem& system,
                                     std::string& error);

// Windows takes either slash between folders; elsewhere a backslash is part of a name.
constexpr bool kBackslashSeparates = std::is_same_v<PathChar, wchar_t>;

template <typename Char>
std::size_t NameStart(std::basic_string_view<Char> path) {
  std::size_t at = path.size();
  while (at > 0 && path[at - 1] != Char('/') && !(kBackslashSeparates && path[at - 1] == Char('\\'))) --at;
  return at;
}

// The ASCII suffixes the tool appends, in either kind of path.
template <typename Char>
std::basic_string<Char> Ascii(std::string_view text) {
  return std::basic_string<Char>(text.begin(), text.end());
}

// Which licence files each customer gets from a run, to send them: a line per customer, by e-mail
// address (letter case aside), or by name for a customer without one, in the order first written.
class SendTo {
 public:
  void Add(const std::string& customer, const std::string& email, const std::string& file);
  // "send to ADDRESS: FILE, FILE" or "send to NAME (no e-mail): FILE", each line ended.
  std::string Lines() const;

 private:
  struct Recipient {
    std::string key;
    std::string shown;
    std::vector<std::string> files;
  };
  std::vector<Recipient> recipients;
};

int Keygen(const Options& options, const LicenceToolSystem& system);
int Issue(const Options& options, const LicenceToolSystem& system);
int Renew(const Options& options, const LicenceToolSystem& system);
int Verify(const Options& options, const LicenceToolSystem& system);
int List(const Options& options, const LicenceToolSystem& system);
int LedgerCommand(const Options& options, const LicenceToolSystem& system);
int Retire(const Options& options, const LicenceToolSystem& system);
int Move(const Options& options, const LicenceToolSystem& system);
