/*
 * Keeps a desk's corrections of a PC's licence: it finds which current licence a re-sent file
 * corrects, builds the corrected fields from that licence plus only what the typed options give,
 * describes how two records differ, and refuses a new licence that would put back a value an
 * earlier correction changed. CorrectedLicence picks the licence and CorrectingFields then makes
 * the fields from it. ChangesOf supplies the text that CorrectionHeld shows. All of them read the
 * ledger's state through byHwid, which maps a HWID to indexes into state.licences, and
 * supersededBy, which maps a licence identity to the identity that replaced it.
 */
#include "corrections.h"

#include <array>

#include "licence_check.h"
#include "machines.h"
#include "terminal_text.h"

namespace {

constexpr std::string_view kArrow = " \xE2\x86\x92 ";  // →

// Reports are told apart from every other received kind, which CorrectingFields treats as an
// export that states no digests.
bool IsReport(const Planned& p) { return p.source->received.kind == ReceivedKind::kReport; }

// Joins the features with commas and no spaces, so {"a","b"} gives "a,b"; an empty list shows as
// "none", which lets ChangesOf show a change to or from no features.
std::string Features(const std::vector<std::string>& features) {
  if (features.empty()) return "none";
  std::string joined;
  for (const std::string& feature : features) joined += (joined.empty() ? "" : ",") + feature;
  return joined;
}

// Shows at most the first 8 characters followed by a UTF-8 ellipsis; a shorter digest is kept
// whole but still gets the ellipsis, and an empty digest shows as "none".
std::string Digest(const std::string& digest) { return digest.empty() ? "none" : digest.substr(0, 8) + "\xE2\x80\xA6"; }

// The values a received file or the desk's --product, --customer and --email give, with the option that
// gives each.
struct Named {
  const char* what;
  std::string LedgerLicence::*field;
  const std::optional<Argument> Options::*option;
  const char* flag;
};
// The three text fields that ChangesOf lists first and CorrectionHeld checks, each paired through
// member pointers with its option and flag, so that one loop handles all three.
constexpr std::array<Named, 3> kNamed = {{{"product", &LedgerLicence::product, &Options::product, "--product"},
                                          {"customer", &LedgerLicence::customer, &Options::customer, "--customer"},
                                          {"e-mail", &LedgerLicence::email, &Options::email, "--email"}}};

}  // namespace

const LedgerLicence* CorrectedLicence(const Planned& p, const LedgerLicence* previous, const LedgerState& state) {
  // A file found in a folder, rather than named alone, corrects nothing.
  if (!p.source->file.named) return nullptr;
  // A licence that the file's bytes already identify wins over any lookup by HWID.
  if (previous != nullptr) return previous;
  const auto sameHwid = state.byHwid.find(p.source->received.reading.fields.hwid);
  if (sameHwid == state.byHwid.end()) return nullptr;
  // Both sides go through CustomerOf, so a licence matches on whatever that makes of customer and
  // e-mail together.
  const std::string customer = CustomerOf(p.customer, p.email);
  for (const std::size_t index : sameHwid->second) {
    const LedgerLicence& licence = state.licences[index];
    // A licence rebuilt from its file knows no computer: it is this PC's unless the customer differs.
    const bool sameComputer =
        licence.computer.empty() || p.computer.empty() || SameComputer(licence.computer, p.computer);
    // Only a current licence of the same product qualifies, and the first match in byHwid's index
    // order is returned.
    if (state.Current(licence) && sameComputer && licence.product == p.product &&
        CustomerOf(licence.customer, licence.email) == customer) {
      return &licence;
    }
  }
  return nullptr;
}

std::optional<LicenceFields> CorrectingFields(const Planned& p, const Options& options, const Options& given,
                                              const LedgerLicence* corrected, const std::string& keyId,
                                              const UtcTime& issued, const UtcTime& now, std::string& error) {
  // Not a correction: the fields come straight from the options.
  if (corrected == nullptr) return FieldsOf(p, options, keyId, issued, error);
  // Starts from the full options and replaces only what was not typed (`given`), so a typed option
  // always wins over the corrected licence's value.
  Options kept = options;
  if (!given.expires) {
    kept.expires = Argument{corrected->expires, {}};
    // The date is cleared first, so that kept text ReadLicenceDate does not read leaves no date
    // from the options behind.
    kept.expiresDate.reset();
    UtcTime date;
    if (ReadLicenceDate(corrected->expires, date)) kept.expiresDate = date;
  }
  if (given.features.empty()) kept.features = corrected->features;
  // A typed --match wins; otherwise the corrected licence's match is used.
  const std::string match = given.match ? given.match->text : corrected->match;
  // An export states no digests: the corrected licence's are this PC's (the same HWID), and a tolerant
  // licence keeps them, where an export alone could give none.
  const bool keepDigests = !IsReport(p) && !corrected->systemUuid.empty();
  // While the digests are kept, FieldsOf is given "exact"; the real match rule is set from `match`
  // only after the digests have been copied in below.
  kept.match = Argument{keepDigests ? "exact" : match, {}};
  std::optional<LicenceFields> fields = FieldsOf(p, kept, keyId, issued, error);
  if (!fields) return fields;
  // For an export the digests always come from the corrected licence, so the result is checked
  // again with WhyNotIssuable now that its digests and match have changed.
  if (!IsReport(p)) {
    fields->guid = corrected->guid;
    fields->systemUuid = corrected->systemUuid;
    fields->cpu = corrected->cpu;
    fields->match = match == "tolerant" ? MatchRule::kTolerant : MatchRule::kExact;
    if (error = WhyNotIssuable(*fields); !error.empty()) return std::nullopt;
  }
  // A kept last day that has already passed would make an expired licence, so the correction then
  // needs --expires; a typed --expires is taken as given.
  if (fields->expires && DayBefore(*fields->expires, now) && !given.expires) {
    error = "the licence " + Quoted(corrected->file) + " that it corrects ended on " + corrected->expires +
            ": give --expires for the corrected licence";
    return std::nullopt;
  }
  return fields;
}

std::string ChangesOf(const LedgerLicence& from, const LedgerLicence& to) {
  std::string changes;
  // Appends "what: before → after", separated by ", ", only where the two spellings differ, so two
  // identical records give an empty string.
  const auto add = [&changes](std::string_view what, const std::string& before, const std::string& after) {
    if (before == after) return;
    changes.append(changes.empty() ? "" : ", ").append(what).append(": ").append(before);
    changes.append(kArrow).append(after);
  };
  // Digests are compared as Digest shortens them, so two digests that share their first eight
  // characters show no change. Identity, file, computer and issue time are never compared.
  for (const Named& named : kNamed) add(named.what, Quoted(from.*named.field), Quoted(to.*named.field));
  add("match", from.match, to.match);
  add("GUID digest", Digest(from.guid), Digest(to.guid));
  add("SYSUUID digest", Digest(from.systemUuid), Digest(to.systemUuid));
  add("CPU digest", Digest(from.cpu), Digest(to.cpu));
  add("expires", from.expires, to.expires);
  add("features", Features(from.features), Features(to.features));
  return changes;
}

LedgerLicence AsFileSays(const LedgerLicence& current, const LedgerLicence& made) {
  // Takes what the new file says (`made`) but keeps the current licence's match, last day and
  // features.
  LedgerLicence asked = made;
  asked.match = current.match;
  asked.expires = current.expires;
  asked.features = current.features;
  // All three digests come from `current` only when the file gives none of them; if it gives any,
  // its own set stands even where part of it is empty.
  if (made.guid.empty() && made.systemUuid.empty() && made.cpu.empty()) {
    asked.guid = current.guid;
    asked.systemUuid = current.systemUuid;
    asked.cpu = current.cpu;
  }
  return asked;
}

std::string CorrectionHeld(const LedgerLicence& made, const DeskLedger& ledger, const Options& given) {
  const LedgerState& state = ledger.state;
  const auto sameHwid = state.byHwid.find(made.hwid);
  // No licence ever had this HWID, so no correction of it can stand in the way.
  if (sameHwid == state.byHwid.end()) return {};
  const std::string customer = CustomerOf(made.customer, made.email);
  for (const std::size_t index : sameHwid->second) {
    const LedgerLicence& before = state.licences[index];
    const auto by = state.supersededBy.find(before.identity);
    // `after` is the licence that directly superseded `before`; licences that nothing superseded
    // are skipped.
    const LedgerLicence* after = by != state.supersededBy.end() ? state.Find(by->second) : nullptr;
    // A renewal changes none of the values a file names: a superseding that does is a correction.
    if (after == nullptr || before.test || after->hwid != before.hwid) continue;
    // The made licence must belong to the customer either before or after the correction.
    if (customer != CustomerOf(before.customer, before.email) &&
        customer != CustomerOf(after->customer, after->email)) {
      continue;
    }
    // A correction whose chain leads to no current licence is passed over.
    const LedgerLicence* current = CurrentOf(state, after->identity);
    if (current == nullptr) continue;
    std::string options;
    for (const Named& named : kNamed) {
      const std::string& undone = before.*named.field;
      // A field holds the correction only when no option typed it, the correction changed it, the
      // made licence puts back the old value and the current licence does not already hold it.
      // Example: before 'A', after 'B', current 'B', made 'A' and no --customer give "--customer
      // 'A'".
      if (given.*named.option || undone == after->*named.field || made.*named.field != undone ||
          current->*named.field == undone) {
        continue;
      }
      options += std::string(options.empty() ? "" : " ") + named.flag + " " + Quoted(undone);
    }
    if (options.empty()) continue;
    // Only the first correction that holds is reported, and it is dated by the first ten
    // characters of the correcting licence's issued text.
    return "the desk corrected this PC's licence on " + after->issued.substr(0, 10) + " (" + ChangesOf(before, *after) +
           "; now " + Quoted(ledger.ShownFile(*current)) +
           "): to issue one as this file says anyway, give it alone with --from and " + options;
  }
  return {};
}
