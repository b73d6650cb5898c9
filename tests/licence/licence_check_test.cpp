// The check on the customer's machine with real keys: the match rule row by row, every tampered file
// with its one status, the edges of the dates, and a provider that fails.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "base64.h"
#include "licence_check.h"
#include "licence_samples.h"
#include "licence_signing.h"

namespace {

// Bundles a generated key pair with the public key parsed back from its PEM and the id derived
// from that parsed key. A licence that names this id in its Key line is checked against this
// public key.
struct SigningKey {
  LicenceKeyPair pem;
  PublicKey key;
  std::string id;
};

// Each step goes through .value(), so a key that fails to generate or to read back never yields a
// half-filled SigningKey.
SigningKey MakeKey() {
  SigningKey k;
  k.pem = GenerateLicenceKeyPair().value();
  k.key = ReadPublicKeyPem(k.pem.publicKeyPem).value();
  k.id = LicenceKeyId(k.key);
  return k;
}

// The function-local static generates the pair once, on first use, and every test shares it. KeyA
// and KeyB are separate statics holding separately generated keys. The other-key rows need their
// ids to differ.
const SigningKey& KeyA() {
  static const SigningKey key = MakeKey();
  return key;
}
const SigningKey& KeyB() {
  static const SigningKey key = MakeKey();
  return key;
}

// Builds the signed text from the fields, signs it with the key's private PEM, and formats the
// file from the fields plus that signature. The fields' keyId is not taken from `key`, so fields
// naming one key can be signed with another.
std::string Signed(const LicenceFields& fields, const SigningKey& key) {
  return FormatLicence(fields, SignLicenceText(SignedText(fields).value(), key.pem.privateKeyPem).value()).value();
}

// Always checks against KeyA's public key with the system verifier. With no product given, any
// product is accepted. Anything signed with KeyB, or naming KeyB's id, is therefore checked
// against a key that is not its own.
LicenceCheck Check(std::string_view bytes, const MachineIdentity& machine = SampleMachine(),
                   const UtcTime& now = kSampleNow, std::optional<std::string_view> product = std::nullopt) {
  return CheckLicence(bytes, {KeyA().key, product, machine, now}, SystemLicenceVerifier());
}

// Replaces only the first occurrence. When `from` is not found the text comes back unchanged, so a
// mistyped tamper row would just check the untouched file.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Sixty-four copies of one character. Different fill characters give digests that differ from each
// other, which the rows use to say "this component changed".
std::string Digest(char fill) { return std::string(64, fill); }

// The sample fields carry KeyA's id and are signed by KeyA, then checked on the sample machine.
// The result is valid, the non-ASCII customer name comes back intact, and all four match flags are
// set.
TEST(LicenceCheck, SignedLicenceIsValidAndItsFieldsAreGiven) {
  const LicenceCheck check = Check(Signed(SampleLicenceFields(KeyA().id), KeyA()));
  EXPECT_EQ(check.status, LicenceStatus::kValid) << check.detail;
  EXPECT_EQ(check.fields.customer, "J\u00fcrgen Beispiel");
  EXPECT_TRUE(check.match.hwid && check.match.guid && check.match.systemUuid && check.match.cpu);
}

// ---- The match rule -------------------------------------------------------------------------

struct MatchCase {
  const char* name;
  std::function<void(LicenceFields&)> licence;  // how the licence differs from the sample
  // The identity the reader hands over now, in the order HWID, GUID, system UUID, CPU. Each
  // component is a {flag, digest} pair, and a false flag keeps its digest from counting, as the
  // GuidNotReadNow and placeholder rows show.
  MachineIdentity machine;
  // Whether the licence holds under the exact rule; tolerant is the same for the tolerant rule.
  bool exact;
  bool tolerant;
};

// A UUID component whose flag is false. The placeholder rows show that it matches nothing, even
// when the licence carries the same digest.
const MachineComponent kPlaceholderUuid = {false, Digest('9')};

class MatchRow : public testing::TestWithParam<MatchCase> {};

// Each row runs under both rules. The fields are re-signed after the row's change, so only the
// match can decide the outcome. MatchLicence and the full CheckLicence must agree: holds gives
// kValid, and not holding gives kOtherMachine.
TEST_P(MatchRow, HoldsAsTheTableSays) {
  for (const MatchRule rule : {MatchRule::kExact, MatchRule::kTolerant}) {
    LicenceFields fields = SampleLicenceFields(KeyA().id);
    fields.match = rule;
    // The row's change is applied after the rule is set. An empty std::function leaves the sample
    // fields as they are.
    if (GetParam().licence) GetParam().licence(fields);
    const bool expected = rule == MatchRule::kExact ? GetParam().exact : GetParam().tolerant;
    EXPECT_EQ(MatchLicence(fields, GetParam().machine).holds, expected)
        << (rule == MatchRule::kExact ? "exact" : "tolerant");
    const LicenceCheck check = Check(Signed(fields, KeyA()), GetParam().machine);
    EXPECT_EQ(check.status, expected ? LicenceStatus::kValid : LicenceStatus::kOtherMachine) << check.detail;
  }
}

// Read across these rows, a different HWID rules out exact unless it is the sample HWID with a
// GUID or UUID read. Tolerant holds where the UUID still matches together with the GUID or the
// CPU: WindowsReinstalled and ProcessorReplaced hold, while MainboardReplaced and
// UuidAloneIsNotEnough do not.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchRow,
    testing::Values(
        MatchCase{"Nothing", {}, SampleMachine(), true, true},
        MatchCase{"WindowsReinstalled",
                  {},
                  {Digest('1'), {true, Digest('2')}, {true, kSampleUuid}, {true, kSampleCpu}},
                  false,
                  true},
        MatchCase{"ProcessorReplaced",
                  {},
                  {Digest('1'), {true, kSampleGuid}, {true, kSampleUuid}, {true, Digest('3')}},
                  false,
                  true},
        MatchCase{"MainboardReplaced",
                  {},
                  {Digest('1'), {true, kSampleGuid}, {true, Digest('4')}, {true, kSampleCpu}},
                  false,
                  false},
        // Same model: the same CPU brand; the cloned image brings the GUID; the firmware UUID differs.
        MatchCase{"DiskClonedToSameModel",
                  {},
                  {Digest('5'), {true, kSampleGuid}, {true, Digest('6')}, {true, kSampleCpu}},
                  false,
                  false},
        MatchCase{"PlaceholderUuidWindowsReinstalled",
                  [](LicenceFields& f) { f.systemUuid.clear(); },
                  {Digest('1'), {true, Digest('2')}, kPlaceholderUuid, {true, kSampleCpu}},
                  false,
                  false},
        // Even a licence that wrongly holds the placeholder's digest gets no match from it.
        MatchCase{"PlaceholderDigestInLicence",
                  [](LicenceFields& f) { f.systemUuid = kPlaceholderUuid.digest; },
                  {Digest('1'), {true, Digest('2')}, kPlaceholderUuid, {true, kSampleCpu}},
                  false,
                  false},
        MatchCase{"UuidAloneIsNotEnough",
                  {},
                  {Digest('1'), {true, Digest('2')}, {true, kSampleUuid}, {true, Digest('3')}},
                  false,
                  false},
        MatchCase{"MissingComponentsInLicence",
                  [](LicenceFields& f) {
                    // With the GUID and CPU gone from the licence, the UUID is left alone:
                    // tolerant has no second component to pair with it, and exact fails on the
                    // changed HWID.
                    f.guid.clear();
                    f.cpu.clear();
                  },
                  {Digest('1'), {true, kSampleGuid}, {true, kSampleUuid}, {true, kSampleCpu}},
                  false,
                  false},
        MatchCase{"GuidNotReadNow",
                  {},
                  {Digest('1'), {false, kSampleGuid}, {true, kSampleUuid}, {false, kSampleCpu}},
                  false,
                  false},
        // The HWID holds an exact licence where the machine reads the GUID or the UUID, and
        // never a tolerant one: a report's digests are the customer's text.
        MatchCase{"HwidWithGuidReadNow", {}, {kSampleHwid, {true, Digest('2')}, {false, ""}, {false, ""}}, true, false},
        MatchCase{"HwidWithUuidReadNow", {}, {kSampleHwid, {false, ""}, {true, Digest('4')}, {false, ""}}, true, false},
        MatchCase{"MachineReadsNeitherGuidNorUuid",
                  {},
                  {kSampleHwid, {false, kSampleGuid}, {false, kSampleUuid}, {true, kSampleCpu}},
                  false,
                  false},
        // A tolerant licence whose report had no UUID to give holds as an exact one.
        MatchCase{"TolerantWithoutUuidOnSameHwid", [](LicenceFields& f) { f.systemUuid.clear(); }, SampleMachine(),
                  true, true},
        MatchCase{"TolerantWithoutUuidWindowsReinstalled",
                  [](LicenceFields& f) { f.systemUuid.clear(); },
                  {Digest('1'), {true, Digest('2')}, {true, kSampleUuid}, {true, kSampleCpu}},
                  false,
                  false}),
    [](const testing::TestParamInfo<MatchCase>& p) { return std::string(p.param.name); });

// A machine known by nothing but its HWID (what a reader that fills no component hands over) has no
// identity a licence can hold on.
TEST(LicenceMatch, HwidAloneWithNoComponentKnownHoldsNothing) {
  // Only the HWID is set, and it equals the sample licence's HWID. Every component keeps its
  // default value, and neither rule may hold.
  MachineIdentity machine;
  machine.hwid = kSampleHwid;
  for (const MatchRule rule : {MatchRule::kExact, MatchRule::kTolerant}) {
    LicenceFields fields = SampleLicenceFields(KeyA().id);
    fields.match = rule;
    EXPECT_FALSE(MatchLicence(fields, machine).holds);
  }
}

// A customer sends machine A's HWID with machine B's SYSUUID digest, hoping for one licence on both.
TEST(LicenceMatch, ReportEditedToMixTwoPcsHoldsOnAtMostOne) {
  // Machines a and b share only the CPU digest. The mixed licence takes a's HWID and GUID, b's
  // UUID and the shared CPU.
  const MachineIdentity a = {Digest('a'), {true, Digest('b')}, {true, Digest('c')}, {true, kSampleCpu}};
  const MachineIdentity b = {Digest('d'), {true, Digest('e')}, {true, Digest('f')}, {true, kSampleCpu}};
  for (const MatchRule rule : {MatchRule::kExact, MatchRule::kTolerant}) {
    LicenceFields mixed = SampleLicenceFields(KeyA().id);
    mixed.match = rule;
    mixed.hwid = a.hwid;
    mixed.guid = a.guid.digest;
    mixed.systemUuid = b.systemUuid.digest;
    mixed.cpu = kSampleCpu;
    // Each bool is counted as 0 or 1, so the sum says how many of the two machines the licence
    // holds on. It must stay at most one under each rule.
    EXPECT_LE(int{MatchLicence(mixed, a).holds} + int{MatchLicence(mixed, b).holds}, 1)
        << (rule == MatchRule::kExact ? "exact" : "tolerant");
  }
}

// ---- Tampered files -------------------------------------------------------------------------

struct TamperCase {
  const char* name;
  // Takes the correctly signed file and returns the bytes to check.
  std::function<std::string(const std::string& file)> tamper;
  LicenceStatus status;
};

// Builds a row that swaps the first occurrence of `from` for `to`. Both strings are captured by
// value, so the row outlives the arguments it was made from.
TamperCase Change(const char* name, std::string from, std::string to, LicenceStatus status) {
  return {name, [from, to](const std::string& file) { return Replaced(file, from, to); }, status};
}

class Tampered : public testing::TestWithParam<TamperCase> {};

TEST_P(Tampered, GivesItsOneStatus) {
  // Every row starts from the same file: the sample fields with KeyA's id, signed by KeyA.
  const std::string file = Signed(SampleLicenceFields(KeyA().id), KeyA());
  const std::string bytes = GetParam().tamper(file);
  const LicenceCheck check = Check(bytes);
  EXPECT_EQ(check.status, GetParam().status) << LicenceStatusName(check.status) << ": " << check.detail;
  // Any status other than valid must come with a non-empty detail text.
  if (check.status != LicenceStatus::kValid) {
    EXPECT_NE(check.detail, "");
  }
  // Nothing from a file whose signature failed is handed out.
  if (check.status == LicenceStatus::kBadSignature || check.status == LicenceStatus::kOtherKey ||
      check.status == LicenceStatus::kMalformed) {
    // The HWID stands in for all fields: for these three statuses the check hands back no parsed
    // values.
    EXPECT_EQ(check.fields.hwid, "");
  }
}

// Erases the '\r' of each CRLF. After the erase, position `at` holds the '\n', so searching again
// from `at` moves on without skipping a following pair.
std::string LfOnly(std::string file) {
  for (std::size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at)) file.erase(at, 1);
  return file;
}

// Changes to the bytes around the signed lines (LF line ends, one BOM, no final line end, trailing
// blank lines, one trailing NUL) stay valid. A second NUL, or a NUL inside a line, is malformed.
// Text that still parses but differs is kBadSignature. An unknown format or product, or an
// upper-case HWID, is malformed. Note Product against OtherProductRow: a misspelt product is
// refused by the reader, while another real product name parses and is caught only by the
// signature.
INSTANTIATE_TEST_SUITE_P(
    Table, Tampered,
    testing::Values(
        TamperCase{"Unchanged", [](const std::string& f) { return f; }, LicenceStatus::kValid},
        TamperCase{"LfLineEnds", LfOnly, LicenceStatus::kValid},
        TamperCase{"ByteOrderMark", [](const std::string& f) { return "\xEF\xBB\xBF" + f; }, LicenceStatus::kValid},
        TamperCase{"NoFinalLineEnd", [](const std::string& f) { return f.substr(0, f.size() - 2); },
                   LicenceStatus::kValid},
        // What a mail client, an editor or a C caller's strlen + 1 adds around the signed lines.
        TamperCase{"BlankLinesAfterSignature", [](const std::string& f) { return f + "\r\n \t\r\n\n"; },
                   LicenceStatus::kValid},
        TamperCase{"TrailingNul", [](const std::string& f) { return f + '\0'; }, LicenceStatus::kValid},
        TamperCase{"TwoTrailingNuls", [](const std::string& f) { return f + std::string(2, '\0'); },
                   LicenceStatus::kMalformed},
        TamperCase{"NulInsideLastLine", [](const std::string& f) { return f.substr(0, f.size() - 2) + '\0' + "\r\n"; },
                   LicenceStatus::kMalformed},
        Change("Format", "LICENCE-1", "LICENCE-2", LicenceStatus::kMalformed),
        Change("Product", "Nexolink", "Nexolinc", LicenceStatus::kMalformed),
        Change("OtherProductRow", "Nexolink J2534", "ORV4820 J2534", LicenceStatus::kBadSignature),
        Change("Customer", "Beispiel", "Beispeil", LicenceStatus::kBadSignature),
        Change("Email", "juergen@", "juergan@", LicenceStatus::kBadSignature),
        Change("Hwid", "HWID=ea4b", "HWID=ea4c", LicenceStatus::kBadSignature),
        Change("HwidUpperCase", "HWID=ea4b", "HWID=eA4b", LicenceStatus::kMalformed),
        Change("MatchRule", "Match=tolerant", "Match=exact", LicenceStatus::kBadSignature),
        Change("Guid", "GUID=1d5c", "GUID=1d5d", LicenceStatus::kBadSignature),
        Change("SystemUuid", "SYSUUID=7e0c", "SYSUUID=7e0d", LicenceStatus::kBadSignature),
        Change("Cpu", "CPU=c3a5", "CPU=c3a6", LicenceStatus::kBadSignature),
        Change("Issued", "Issued=2026-01-15", "Issued=2026-01-16", LicenceStatus::kBadSignature),
        Change("Expires", "Expires=2026-06-30", "Expires=2026-06-20", LicenceStatus::kBadSignature),
        Change("Features", "flash", "flask", LicenceStatus::kBadSignature),
        TamperCase{"KeyId",
                   [](const std::string& f) {
                     // Adding 4 steps past "Key=" to the first character of the id. Swapping '0'
                     // and '1' keeps it hex, so the file still parses and simply names a key other
                     // than KeyA's, giving kOtherKey before the signature is looked at.
                     const std::size_t at = f.find("Key=") + 4;
                     std::string changed = f;
                     changed[at] = changed[at] == '0' ? '1' : '0';
                     return changed;
                   },
                   LicenceStatus::kOtherKey},
        TamperCase{"SignatureCharacter",
                   [](const std::string& f) {
                     // "Signature=" is 10 characters, so +20 lands ten characters into the base64.
                     // Swapping 'A' and 'B' keeps it valid base64 of the same length, and the
                     // decoded bytes differ, so only verification can fail.
                     const std::size_t at = f.find("Signature=") + 20;
                     std::string changed = f;
                     changed[at] = changed[at] == 'A' ? 'B' : 'A';
                     return changed;
                   },
                   LicenceStatus::kBadSignature},
        TamperCase{"SignatureOfAnotherKey",
                   [](const std::string& f) {
                     const LicenceFields fields = SampleLicenceFields(KeyA().id);
                     // The same signed text, signed with KeyB. The Key line still names KeyA, so
                     // the check uses KeyA's key and reports a bad signature, not another key.
                     const auto other = SignLicenceText(SignedText(fields).value(), KeyB().pem.privateKeyPem).value();
                     // The substring from "Signature=" runs to the end of the file, final CRLF
                     // included, so the whole signature line is swapped for one with the new
                     // value.
                     return Replaced(f, f.substr(f.find("Signature=")), "Signature=" + EncodeBase64(other) + "\r\n");
                   },
                   LicenceStatus::kBadSignature},
        TamperCase{"LicenceOfAnotherKey",
                   [](const std::string&) { return Signed(SampleLicenceFields(KeyB().id), KeyB()); },
                   LicenceStatus::kOtherKey},
        TamperCase{"SignatureZero",
                   [](const std::string& f) {
                     // A default LicenceSignature has the right length and decodes cleanly, so the
                     // reader passes it and the verifier refuses it.
                     return Replaced(f, f.substr(f.find("Signature=")),
                                     "Signature=" + EncodeBase64(LicenceSignature{}) + "\r\n");
                   },
                   LicenceStatus::kBadSignature},
        Change("LinesSwapped", "Customer=J\u00fcrgen Beispiel\r\nEmail=juergen@example.com",
               "Email=juergen@example.com\r\nCustomer=J\u00fcrgen Beispiel", LicenceStatus::kMalformed),
        Change("LineTwice", "Match=tolerant\r\n", "Match=tolerant\r\nMatch=tolerant\r\n", LicenceStatus::kMalformed),
        Change("SignatureNotBase64", "Signature=", "Signature=*", LicenceStatus::kMalformed),
        TamperCase{"SignatureNot64Bytes",
                   [](const std::string& f) {
                     // Sixty-three bytes decode cleanly but have the wrong length, so the reader
                     // refuses the file before any key is used.
                     return Replaced(f, f.substr(f.find("Signature=")),
                                     "Signature=" + EncodeBase64(std::array<std::uint8_t, 63>{}) + "\r\n");
                   },
                   LicenceStatus::kMalformed},
        TamperCase{"TextAfterSignature", [](const std::string& f) { return f + "Note=paid\r\n"; },
                   LicenceStatus::kMalformed},
        TamperCase{"TenMegabytes",
                   [](const std::string& f) { return f + std::string(std::size_t{10} * 1024 * 1024, ' '); },
                   LicenceStatus::kMalformed}),
    [](const testing::TestParamInfo<TamperCase>& p) { return std::string(p.param.name); });

// ---- Dates ----------------------------------------------------------------------------------

struct DateCase {
  const char* name;
  UtcTime issued;
  std::optional<UtcTime> expires;
  UtcTime now;
  LicenceStatus status;
};

class DateEdge : public testing::TestWithParam<DateCase> {};

// The dates are set on the fields and the fields re-signed, so the dates are the only thing that
// differs from the valid sample.
TEST_P(DateEdge, GivesItsStatus) {
  LicenceFields fields = SampleLicenceFields(KeyA().id);
  fields.issued = GetParam().issued;
  fields.expires = GetParam().expires;
  const LicenceCheck check = Check(Signed(fields, KeyA()), SampleMachine(), GetParam().now);
  EXPECT_EQ(check.status, GetParam().status) << check.detail;
}

// Issued on 15 January at 10:00 UTC; the ClockADayBehind rows count back from this instant.
constexpr UtcTime kIssued = {2026, 1, 15, 10, 0, 0};
// Used as an expiry, so the whole of 30 June counts, as LastSecondOfExpiryDay shows.
constexpr UtcTime kJune30 = {2026, 6, 30, 0, 0, 0};

// The expiry day is inclusive through 23:59:59, and the next midnight is expired. The clock may
// read up to exactly 24 hours before Issued: 2026-01-14 10:00:00 is valid, while one second
// earlier is kIssuedInFuture. Across the new year, issued 2026-01-01 00:00 minus 24 hours is
// 2025-12-31 00:00, so 2025-12-30 23:59:59 is too early.
INSTANTIATE_TEST_SUITE_P(
    Table, DateEdge,
    testing::Values(
        DateCase{"LastSecondOfExpiryDay", kIssued, kJune30, {2026, 6, 30, 23, 59, 59}, LicenceStatus::kValid},
        DateCase{"DayAfterExpiry", kIssued, kJune30, {2026, 7, 1, 0, 0, 0}, LicenceStatus::kExpired},
        DateCase{"NextYear", kIssued, kJune30, {2027, 1, 1, 0, 0, 0}, LicenceStatus::kExpired},
        DateCase{"LeapDayExpiry", kIssued, UtcTime{2028, 2, 29}, {2028, 2, 29, 12, 0, 0}, LicenceStatus::kValid},
        DateCase{"AfterLeapDayExpiry", kIssued, UtcTime{2028, 2, 29}, {2028, 3, 1, 0, 0, 0}, LicenceStatus::kExpired},
        // February counts with the year before it in the day arithmetic: still valid a month before.
        DateCase{
            "FebruaryExpiryInJanuary", kIssued, UtcTime{2027, 2, 10}, {2027, 1, 20, 0, 0, 0}, LicenceStatus::kValid},
        DateCase{"NeverExpires", kIssued, std::nullopt, {2099, 12, 31, 23, 59, 59}, LicenceStatus::kValid},
        DateCase{"ClockADayBehind", kIssued, kJune30, {2026, 1, 14, 10, 0, 0}, LicenceStatus::kValid},
        DateCase{"ClockMoreThanADayBehind", kIssued, kJune30, {2026, 1, 14, 9, 59, 59}, LicenceStatus::kIssuedInFuture},
        DateCase{"ClockYearsBehindAcrossNewYear",
                 {2026, 1, 1, 0, 0, 0},
                 kJune30,
                 {2025, 12, 30, 23, 59, 59},
                 LicenceStatus::kIssuedInFuture},
        DateCase{
            "IssuedAndExpiringToday", kIssued, UtcTime{2026, 1, 15}, {2026, 1, 15, 23, 0, 0}, LicenceStatus::kValid}),
    [](const testing::TestParamInfo<DateCase>& p) { return std::string(p.param.name); });

// ---- Products and keys ----------------------------------------------------------------------

struct ProductCase {
  const char* name;
  // The empty string is not null: it asks for a product and gets kOtherProduct.
  const char* asked;  // null: any product, as the desk's verify asks
  LicenceStatus status;
};

class ProductAsked : public testing::TestWithParam<ProductCase> {};

TEST_P(ProductAsked, MustBeTheLicencesProductExactly) {
  const std::string file = Signed(SampleLicenceFields(KeyA().id), KeyA());
  // A null pointer becomes nullopt, meaning no product constraint; anything else, even an empty
  // string, must equal the licence's product.
  const std::optional<std::string_view> product =
      GetParam().asked == nullptr ? std::nullopt : std::optional<std::string_view>(GetParam().asked);
  const LicenceCheck check = Check(file, SampleMachine(), kSampleNow, product);
  EXPECT_EQ(check.status, GetParam().status) << check.detail;
}

// The product must match byte for byte: a different case, a prefix and the empty string are all
// kOtherProduct.
INSTANTIATE_TEST_SUITE_P(Table, ProductAsked,
                         testing::Values(ProductCase{"Same", "Nexolink J2534 PassThru", LicenceStatus::kValid},
                                         ProductCase{"Any", nullptr, LicenceStatus::kValid},
                                         ProductCase{"OtherRow", "Tarnix J2534 PassThru", LicenceStatus::kOtherProduct},
                                         ProductCase{"OtherCase", "nexolink J2534 PassThru",
                                                     LicenceStatus::kOtherProduct},
                                         ProductCase{"Prefix", "Nexolink J2534", LicenceStatus::kOtherProduct},
                                         ProductCase{"Empty", "", LicenceStatus::kOtherProduct}),
                         [](const testing::TestParamInfo<ProductCase>& p) { return std::string(p.param.name); });

// Each cause is named only once those before it passed: a damaged licence of another product is
// damaged, and another product's licence on another machine is of another product.
TEST(LicenceCheck, CausesComeInTheirOrder) {
  const std::string file = Signed(SampleLicenceFields(KeyA().id), KeyA());
  std::string changed = file;
  // Swaps eight characters, the length of "Beispiel", so the file keeps its form and only its
  // signature fails.
  changed.replace(changed.find("Beispiel"), 8, "Beispeil");
  const MachineIdentity other = {Digest('1'), {true, Digest('2')}, {true, Digest('3')}, {true, Digest('4')}};
  // A damaged signature and a wrong product at once: the signature is reported first.
  EXPECT_EQ(Check(changed, SampleMachine(), kSampleNow, "Tarnix J2534 PassThru").status, LicenceStatus::kBadSignature);
  // The file is intact but on another machine and for another product: the product is reported
  // before the machine.
  EXPECT_EQ(Check(file, other, kSampleNow, "Tarnix J2534 PassThru").status, LicenceStatus::kOtherProduct);
  // KeyB's licence asked for another product: the wrong key is reported before the product.
  EXPECT_EQ(Check(Signed(SampleLicenceFields(KeyB().id), KeyB()), SampleMachine(), kSampleNow, "Tarnix J2534 PassThru")
                .status,
            LicenceStatus::kOtherKey);
}

// Two causes at once: the check names the one that comes first, whatever the other is.
struct OrderCase {
  const char* name;
  // The file and the machine are produced only when the row runs, so building the table calls no
  // signing.
  std::function<std::string()> file;
  std::function<MachineIdentity()> machine;
  UtcTime now;
  std::optional<std::string_view> product;
  LicenceStatus status;
};
// gtest prints only the row's name in its messages, instead of dumping the struct's bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class CauseOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(CauseOrder, NamesTheFirstCause) {
  const LicenceCheck check = Check(GetParam().file(), GetParam().machine(), GetParam().now, GetParam().product);
  // The status names are compared rather than the enum values, so a failure shows both statuses as
  // text.
  EXPECT_EQ(LicenceStatusName(check.status), LicenceStatusName(GetParam().status)) << check.detail;
}

std::string SampleOfKey(const SigningKey& key) { return Signed(SampleLicenceFields(key.id), key); }
MachineIdentity OtherMachine() { return {Digest('1'), {true, Digest('2')}, {true, Digest('3')}, {true, Digest('4')}}; }
MachineIdentity WithoutHwid() {
  MachineIdentity machine = SampleMachine();
  // An empty HWID from the machine is reported as kProviderFailed, as the rows below and the
  // provider test show.
  machine.hwid.clear();
  return machine;
}
// Made to test the vendor's program: its last day before the day it was issued.
std::string EndsBeforeItIsIssued() {
  LicenceFields fields = SampleLicenceFields(KeyA().id);
  fields.issued = {2026, 1, 15, 10, 0, 0};
  // Expires on 10 January while issued on 15 January. On the 12th, more than a day before issue,
  // kIssuedInFuture wins; on the 16th, past issue, the expiry shows.
  fields.expires = UtcTime{2026, 1, 10};
  return Signed(fields, KeyA());
}

// Together the rows fix the order: malformed, other key, bad signature, other product, missing
// HWID (kProviderFailed), other machine, issued in future, expired. Each row pairs one cause with
// the next one down, so the first named is the one expected.
INSTANTIATE_TEST_SUITE_P(
    Table, CauseOrder,
    testing::Values(OrderCase{"MalformedBeforeOtherKey",
                              [] { return Replaced(SampleOfKey(KeyB()), "MVX-LICENCE-1", "MVX-LICENCE-2"); },
                              SampleMachine, kSampleNow, std::nullopt, LicenceStatus::kMalformed},
                    OrderCase{"OtherKeyBeforeBadSignature",
                              [] { return Replaced(SampleOfKey(KeyB()), "Beispiel", "Beispeil"); }, SampleMachine,
                              kSampleNow, std::nullopt, LicenceStatus::kOtherKey},
                    OrderCase{"BadSignatureBeforeOtherProduct",
                              [] { return Replaced(SampleOfKey(KeyA()), "Beispiel", "Beispeil"); }, OtherMachine,
                              kSampleNow, "Tarnix J2534 PassThru", LicenceStatus::kBadSignature},
                    OrderCase{"OtherProductBeforeAMissingHwid", [] { return SampleOfKey(KeyA()); }, WithoutHwid,
                              kSampleNow, "Tarnix J2534 PassThru", LicenceStatus::kOtherProduct},
                    OrderCase{"MissingHwidBeforeExpired",
                              [] { return SampleOfKey(KeyA()); },
                              WithoutHwid,
                              {2030, 1, 1, 0, 0, 0},
                              std::nullopt,
                              LicenceStatus::kProviderFailed},
                    OrderCase{"OtherMachineBeforeIssuedInFuture",
                              [] { return SampleOfKey(KeyA()); },
                              OtherMachine,
                              {2025, 1, 1, 0, 0, 0},
                              std::nullopt,
                              LicenceStatus::kOtherMachine},
                    OrderCase{"IssuedInFutureBeforeExpired",
                              EndsBeforeItIsIssued,
                              SampleMachine,
                              {2026, 1, 12, 0, 0, 0},
                              std::nullopt,
                              LicenceStatus::kIssuedInFuture},
                    OrderCase{"ExpiredOnceIssued",
                              EndsBeforeItIsIssued,
                              SampleMachine,
                              {2026, 1, 16, 0, 0, 0},
                              std::nullopt,
                              LicenceStatus::kExpired}),
    [](const testing::TestParamInfo<OrderCase>& p) { return std::string(p.param.name); });

// A key whose point is off the curve is the caller's mistake, named before anything of the licence.
TEST(LicenceCheck, KeyOffTheCurveIsRefusedFirst) {
  PublicKey offCurve = KeyA().key;
  // Flips the lowest bit of one byte of the key's point. The test's name says this takes the point
  // off the curve.
  offCurve.point[64] ^= 1;
  // Both a correctly signed file and the bare text "Format=" give kKeyRefused, so the key is
  // judged before any of the file is read.
  for (const std::string& bytes : {Signed(SampleLicenceFields(KeyA().id), KeyA()), std::string("Format=")}) {
    const LicenceCheck check =
        CheckLicence(bytes, {offCurve, std::nullopt, SampleMachine(), kSampleNow}, SystemLicenceVerifier());
    EXPECT_EQ(check.status, LicenceStatus::kKeyRefused) << check.detail;
  }
  // The lower-level verifier refuses the same key as well, whatever the text and signature.
  EXPECT_EQ(VerifyLicenceSignature("text", LicenceSignature{}, offCurve), SignatureCheck::kKeyRefused);
}

// A licence for another machine says so before its dates are looked at.
TEST(LicenceCheck, OtherMachineComesBeforeDates) {
  const MachineIdentity other = {Digest('1'), {true, Digest('2')}, {true, Digest('3')}, {true, Digest('4')}};
  // The clock reads 2030, after the sample's expiry, yet the other machine is reported first.
  EXPECT_EQ(Check(Signed(SampleLicenceFields(KeyA().id), KeyA()), other, {2030, 1, 1, 0, 0, 0}).status,
            LicenceStatus::kOtherMachine);
}

// ---- Provider failures ----------------------------------------------------------------------

TEST(LicenceCheck, FailedProviderIsItsOwnStatus) {
  const std::string file = Signed(SampleLicenceFields(KeyA().id), KeyA());
  // Each copy of the system verifier below breaks one of its functions and keeps the rest real.
  const LicenceVerifier real = SystemLicenceVerifier();
  LicenceVerifier noKey = real;
  noKey.acceptKey = [](const PublicKey&) { return SignatureCheck::kProviderFailed; };
  LicenceVerifier noHash = real;
  // An empty key id must count as the provider failing, not as another key.
  noHash.keyId = [](const PublicKey&) { return std::string(); };
  LicenceVerifier noVerify = real;
  noVerify.verify = [](std::string_view, const LicenceSignature&, const PublicKey&) {
    return SignatureCheck::kProviderFailed;
  };
  LicenceVerifier withoutVerify = real;
  // Null functions, and the default-constructed verifier with none set at all, must also be
  // reported rather than called.
  withoutVerify.verify = nullptr;
  LicenceVerifier withoutKeyId = real;
  withoutKeyId.keyId = nullptr;
  LicenceVerifier empty;
  // Every broken verifier gives kProviderFailed, never kOtherKey or kBadSignature, even though the
  // file itself is valid.
  for (const LicenceVerifier* verifier : {&noKey, &noHash, &noVerify, &withoutVerify, &withoutKeyId, &empty}) {
    EXPECT_EQ(CheckLicence(file, {KeyA().key, std::nullopt, SampleMachine(), kSampleNow}, *verifier).status,
              LicenceStatus::kProviderFailed);
  }
  MachineIdentity noHwid = SampleMachine();
  // A machine reader that yields no HWID is reported the same way.
  noHwid.hwid.clear();
  EXPECT_EQ(Check(file, noHwid).status, LicenceStatus::kProviderFailed);
}

// ---- The committed fixture, the same bytes the Windows test verifies with CNG ---------------
// Signed once by a throwaway key made with `openssl genpkey`, whose private half was then deleted: the
// repository holds the public key and the licence only.

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CRLF line ends unchanged. A file that cannot be opened reads as an empty
  // string.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LicenceCheck, CommittedFixtureVerifies) {
  const auto key = ReadPublicKeyPem(ReadFile(HWID_LICENCE_DATA "/test-public-key.pem"));
  // Stops here if the committed PEM does not read, since everything below needs the key.
  ASSERT_TRUE(key);
  const std::string licence = ReadFile(HWID_LICENCE_DATA "/test-licence.mvlicence");
  const LicenceCheck check =
      CheckLicence(licence, {*key, std::nullopt, SampleMachine(), kSampleNow}, SystemLicenceVerifier());
  // The committed licence must be valid on the sample machine at the sample time, just as a
  // freshly signed one is.
  EXPECT_EQ(check.status, LicenceStatus::kValid) << check.detail;
  // The id computed from the committed public key must equal the id the licence names, so both
  // files belong to one key.
  EXPECT_EQ(LicenceKeyId(*key), check.fields.keyId);
}

}  // namespace
