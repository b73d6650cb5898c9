// What issue and renew share: the signing key, the dates of a new licence, today's refusals, and writing
// a licence once.
#include <algorithm>

#include "component_digest.h"
#include "format_characters.h"
#include "hwid_derivation.h"
#include "licence_check.h"
#include "licence_signing.h"
#include "machines.h"
#include "stated_identity.h"
#include "terminal_text.h"
#include "tool_common.h"

namespace {

// Measures the features as if joined with one byte between neighbours: {"a", "bc"} gives 1 + 1 + 2
// = 4. An empty list gives 0, so it always passes the length limit.
std::size_t FeatureListLength(const std::vector<std::string>& features) {
  std::size_t length = features.empty() ? 0 : features.size() - 1;
  for (const std::string& feature : features) length += feature.size();
  return length;
}

// Every signed value but the issue time: a licence issued again from the same request.
bool SameButIssued(const LicenceFields& a, const LicenceFields& b) {
  // Expiry times are compared by their formatted dates, and two licences without an expiry also
  // match. Features and the key id must be equal too, so the same request signed with another key
  // differs.
  return a.product == b.product && a.customer == b.customer && a.email == b.email && a.hwid == b.hwid &&
         a.match == b.match && a.guid == b.guid && a.systemUuid == b.systemUuid && a.cpu == b.cpu &&
         a.expires.has_value() == b.expires.has_value() &&
         (!a.expires || FormatLicenceDate(*a.expires) == FormatLicenceDate(*b.expires)) && a.features == b.features &&
         a.keyId == b.keyId;
}

}  // namespace

// Returns the refusal text and leaves `issued` untouched when the last day is already before now
// and --allow-past is absent. Otherwise `issued` becomes --issued when given, else now. The
// message reads `options.expires`, which must be set whenever `expiresDate` is.
std::string LicenceDates(const Options& options, const UtcTime& now, UtcTime& issued) {
  if (options.expiresDate && DayBefore(*options.expiresDate, now) && !options.allowPast) {
    return "--expires " + Quoted(options.expires->text) +
           " is already past (--allow-past makes such a licence, to test the vendor's program)";
  }
  issued = options.issuedTime.value_or(now);
  return {};
}

// With a past last day and --issued, this gives "; for testing: its last day is past, issued … by
// --issued". With neither, it gives an empty string, so callers can append it unconditionally.
std::string TestingNote(const Options& options, const LicenceFields& fields, const UtcTime& now) {
  std::string note;
  if (fields.expires && DayBefore(*fields.expires, now)) note = "its last day is past";
  if (options.issuedTime) {
    note += std::string(note.empty() ? "" : ", ") + "issued " + FormatLicenceTime(fields.issued) + " by --issued";
  }
  return note.empty() ? note : "; for testing: " + note;
}

// The checks run in order and the first failure is returned, so the order decides which message
// shows when several apply. An empty result means the fields may be signed.
std::string WhyNotIssuable(const LicenceFields& fields) {
  // No machine's SHA-256 is one digit 64 times: it is typed or pasted in place of an HWID.
  if (!fields.hwid.empty() && fields.hwid.find_first_not_of(fields.hwid[0]) == std::string::npos) {
    return "HWID " + fields.hwid + " is one digit repeated: a placeholder typed or pasted by mistake, not a machine's";
  }
  if (fields.hwid == NothingReadHwid()) {
    return "the HWID is that of a machine that reads none of its values: a licence for it would hold on every such "
           "machine";
  }
  // A tolerant licence without a board UUID holds as an exact one: it is renewed as it is.
  if (IsTolerant(fields)) {
    if (IsSharedSystemUuidDigest(fields.systemUuid)) {
      return "no tolerant licence: the board's UUID is a firmware default that many boards share";
    }
    if (fields.guid.empty() && fields.cpu.empty()) {
      return "no tolerant licence: it names neither the MachineGuid nor the CPU beside the board's UUID";
    }
  }
  for (const std::string* text : {&fields.customer, &fields.email}) {
    if (const char32_t code = FindRefusedFormatCharacter(*text); code != 0) {
      // U+2028 and U+2029 get their own wording. Any other refused code point is reported as an
      // invisible format character. The customer is checked before the e-mail.
      const bool separator = code == 0x2028 || code == 0x2029;
      return Quoted(*text) +
             (separator ? " holds a line or paragraph separator, which"
                        : " holds an invisible format character, which") +
             " would show the vendor's program another text than the one signed";
    }
  }
  if (FeatureListLength(fields.features) > kMaxFeatureListLength) {
    return "the features take more than " + std::to_string(kMaxFeatureListLength) + " bytes";
  }
  // This comes after the character checks, so a customer name with a refused character is reported
  // for that character rather than as missing.
  if (fields.customer.empty()) return "no customer name or e-mail address";
  if (!SignedText(fields))
    return "a value cannot go into a licence (a control character in the name or e-mail address)";
  return {};
}

// On success the key holds its PEM text, public key and id. On failure `exit` is set and false is
// returned: an unreadable file or a PEM that is not such a key gives what Usage returns, and an
// empty id gives kExitNotDone. `options.key` must be set.
bool ReadSigningKey(const Options& options, const LicenceToolSystem& system, SigningKey& key, int& exit) {
  std::string error;
  std::optional<std::string> read = ReadNamed(*options.key, kMaxKeyFileSize, system, error);
  if (!read) {
    exit = Usage(system, error);
    return false;
  }
  key.pem.text = std::move(*read);
  const std::optional<PublicKey> publicKey = ReadPrivateKeyPem(key.pem.text);
  if (!publicKey) {
    exit = Usage(system, PathOf(*options.key) + " is no unencrypted PKCS#8 P-256 private key");
    return false;
  }
  key.publicKey = *publicKey;
  key.id = LicenceKeyId(key.publicKey);
  if (key.id.empty()) {
    system.writeErr(std::string(kProgram) +
                    "the key's number could not be computed: the cryptography provider failed\n");
    exit = kExitNotDone;
    return false;
  }
  return true;
}

// Returns empty when the file was written, kAlreadyIssued when an equal licence signed by this key
// is already there, and otherwise the reason. In both successful cases `identity`, when given,
// gets the SHA-256 hex of the signed text.
std::string WriteLicence(const NativePath& path, const LicenceFields& fields, const SigningKey& key,
                         const Options& options, const UtcTime& now, const LicenceToolSystem& system,
                         std::string* identity) {
  // A run repeated the next day finds its licences: the same request, signed by this key, is done. A
  // test licence "issued in the future" is no ordinary licence, nor the other way round.
  if (system.pathExists(path)) {
    const FileRead existing = system.readFile(path, kMaxLicenceFileSize, false);
    // An unreadable or unparsable file leaves default fields. The error checks below then fail, so
    // such a file is reported as another licence.
    const ParsedLicence parsed = existing.error.empty() ? ParseLicence(existing.bytes) : ParsedLicence{};
    const std::string existingIssued = FormatLicenceTime(parsed.fields.issued);
    // With --issued, the existing issue time must equal the requested one. Without it, any
    // existing licence issued at or before now counts, compared as formatted text, so a licence
    // dated after now is not taken as this request.
    const bool sameIssue = options.issuedTime ? existingIssued == FormatLicenceTime(fields.issued)
                                              : existingIssued <= FormatLicenceTime(now);
    if (existing.error.empty() && parsed.error.empty() && sameIssue && SameButIssued(parsed.fields, fields) &&
        VerifyLicenceSignature(parsed.signedText, parsed.signature, key.publicKey) == SignatureCheck::kGood) {
      if (identity != nullptr) *identity = Sha256Hex(parsed.signedText);
      return std::string(kAlreadyIssued);
    }
    return "it already exists with another licence; licences are never replaced";
  }
  // Each step runs only when the one before gave a value. A failure at any step, including
  // SignedText, ends in the same provider message.
  const std::optional<std::string> text = SignedText(fields);
  const std::optional<LicenceSignature> signature = text ? SignLicenceText(*text, key.pem.text) : std::nullopt;
  const std::optional<std::string> bytes = signature ? FormatLicence(fields, *signature) : std::nullopt;
  if (!bytes) return "could not sign: the cryptography provider failed";
  if (identity != nullptr) *identity = Sha256Hex(*text);
  // Passing false gives the licence the wider permissions, unlike the private key.
  const std::string written = system.writeNewFile(path, *bytes, false);
  return written.empty() ? written : ShownText(written);
}

// Files are grouped by CustomerOf(customer, email). The first file of a recipient decides how it
// is shown: the e-mail, or the name with " (no e-mail)". Recipients keep the order in which they
// first appear.
void SendTo::Add(const std::string& customer, const std::string& email, const std::string& file) {
  const std::string key = CustomerOf(customer, email);
  auto recipient =
      std::find_if(recipients.begin(), recipients.end(), [&key](const Recipient& r) { return r.key == key; });
  if (recipient == recipients.end()) {
    recipients.push_back({key, email.empty() ? customer + " (no e-mail)" : email, {}});
    // push_back may reallocate, so the iterator is taken again from the new last element.
    recipient = recipients.end() - 1;
  }
  recipient->files.push_back(file);
}

// Writes one line per recipient, such as "send to a@b: x.lic, y.lic", with the shown address and
// file names passed through ShownText. No recipients gives an empty string.
std::string SendTo::Lines() const {
  std::string lines;
  for (const Recipient& recipient : recipients) {
    lines += "send to " + ShownText(recipient.shown) + ":";
    for (std::size_t i = 0; i < recipient.files.size(); ++i)
      lines += (i == 0 ? " " : ", ") + ShownText(recipient.files[i]);
    lines += "\n";
  }
  return lines;
}
