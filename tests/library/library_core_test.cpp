// The library's report and licence check on machines of this test: the sources, clock and verifier are
// the seams `mvhwid report` itself reads through, and the licences are signed here.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "console.h"
#include "library_core.h"
#include "licence_signing.h"
#include "support/shared_board_uuids.h"

// packed_layout.cpp: the struct as a caller compiled with #pragma pack(1) sees it.
std::size_t PackedInfoSize();
std::size_t PackedFeaturesOffset();
std::size_t PackedExpiresOffset();

namespace {

// The three strings that the sources return: the GUID, the system UUID and the CPU name.
struct Machine {
  const char* guid;
  const char* uuid;
  const char* cpu;
};

// The control machine. Each of its three values is read as a value of its own.
constexpr Machine kHome = {"6f1c3b7e-2d4a-4c8b-9e0f-1a2b3c4d5e6f", "4C4C4544-0042-3510-8048-B4C04F4E3732",
                           "Example CPU @ 3.00GHz"};
constexpr const char* kOtherGuid = "0a9b8c7d-6e5f-4a3b-2c1d-0e9f8a7b6c5d";
constexpr const char* kOtherUuid = "8D3F2A10-77C4-11E9-8F9E-2A86E4085A59";
// A firmware default that boards of several makers carry: read, but no identity.
constexpr const char* kSharedUuid = "03000200-0400-0500-0006-000700080009";
constexpr const char* kOtherCpu = "Other CPU @ 2.40GHz";
// Each normalises to "NA" or is refused by its length: every machine without the value has the same digest.
constexpr const char* kPlaceholderGuid = " To Be Filled By O.E.M. ";
constexpr const char* kPlaceholderUuid = "00000000-0000-0000-0000-000000000000";
constexpr const char* kShortUuid = "1234";

// ReadGuid, ReadCpu and ReadUuid read this variable at the moment they are called, not when a
// platform is built. A platform therefore reads whichever machine PlatformOn set last.
Machine gMachine = kHome;
std::string ReadGuid() { return gMachine.guid; }
std::string ReadCpu() { return gMachine.cpu; }
std::string ReadUuid() { return gMachine.uuid; }
// Returns an empty digest. Rows that set it as deriveHwid or sha256Hex expect
// MVHWID_ERROR_HASHING.
std::string NoHash(std::string_view) { return {}; }

constexpr UtcTime kIssued = {2026, 1, 15, 10, 0, 0};
constexpr UtcTime kExpires = {2026, 6, 30, 0, 0, 0};
// Falls between kIssued and kExpires, so a licence signed here holds on kHome unless a row changes
// something.
constexpr UtcTime kToday = {2026, 3, 1, 12, 0, 0};

// The clock is captured by value, so each platform keeps the time it was built with, unlike the
// machine values.
MachinePlatform PlatformOn(const Machine& machine, UtcTime now = kToday) {
  gMachine = machine;
  MachinePlatform platform;
  platform.sources = {ReadGuid, ReadCpu, ReadUuid};
  platform.cpuid = [](std::uint32_t) { return CpuidRegisters{}; };
  platform.readSystemStrings = [] { return SmbiosSystemStrings{"Acme", std::nullopt}; };
  platform.readWindowsVersion = [] { return std::optional<WindowsVersion>({10, 0, 19045}); };
  platform.readUtcTime = [now] { return now; };
  platform.readComputerName = [] { return std::optional<std::string>("WERKSTATT-7"); };
  return platform;
}

const LicenceKeyPair& Keys() {
  static const LicenceKeyPair keys = GenerateLicenceKeyPair().value();
  return keys;
}
// A second pair. It is used for a licence carrying another key id, or one signed by another
// private key under this pair's id.
const LicenceKeyPair& OtherKeys() {
  static const LicenceKeyPair keys = GenerateLicenceKeyPair().value();
  return keys;
}

// Issued for `machine` as it reads, with every component's digest, read or not: the check alone must
// refuse to count a component this machine does not read.
LicenceFields FieldsFor(const Machine& machine, MatchRule rule, const LicenceKeyPair& keys = Keys()) {
  // The licence's digests are taken from the report on the issuing machine, including components
  // that machine reports as not read.
  const MachineReport report = BuildMachineReport(PlatformOn(machine)).value();
  LicenceFields f;
  f.product = "Tarnix J2534 PassThru";
  f.customer = "J\u00fcrgen Beispiel";
  f.email = "juergen@example.com";
  f.hwid = report.hwid;
  f.match = rule;
  f.guid = report.guid.digest;
  f.systemUuid = report.systemUuid.digest;
  f.cpu = report.cpu.digest;
  f.issued = kIssued;
  f.expires = kExpires;
  f.features = {"diagnostics", "flash"};
  // The key id comes from the pair named here, so Signed(FieldsFor(m, r), OtherKeys()) carries
  // Keys()'s id with another key's signature.
  f.keyId = LicenceKeyId(*ReadPublicKeyPem(keys.publicKeyPem));
  return f;
}

// Signs the fields' signed text with the pair's private key and formats the fields with that
// signature. A failing step throws through value().
std::string Signed(const LicenceFields& fields, const LicenceKeyPair& keys = Keys()) {
  const LicenceSignature signature = SignLicenceText(SignedText(fields).value(), keys.privateKeyPem).value();
  return FormatLicence(fields, signature).value();
}

constexpr const char* kProduct = "Tarnix J2534 PassThru";

// Only `size` bytes are the licence: what follows must not be read.
int Check(const MachinePlatform& platform, const std::string& licence, mvhwid_licence_info* info,
          const LicenceVerifier& verifier = SystemLicenceVerifier(), const char* product = kProduct) {
  // The trailing bytes sit just past licence.size(). Reading past the given size would add a field
  // and change the outcome.
  const std::string followed = licence + "Trailing=bytes\r\n";
  // Set on each call so that the library accepts info at its full size and writes every field.
  if (info != nullptr) info->size = sizeof *info;
  return CheckLicenceWith(platform, verifier, followed.c_str(), licence.size(), Keys().publicKeyPem.c_str(), product,
                          info);
}

// ---- The match rule on machines as they read now ---------------------------------------------

struct MatchRow {
  const char* name;
  Machine issuedOn;
  Machine checkedOn;
  MatchRule rule;
  int code;
  int hwid, guid, systemUuid, cpu;  // the info's *_matched
};

class LibraryMatch : public testing::TestWithParam<MatchRow> {};

// The licence is made on issuedOn and checked on checkedOn, then the code and each matched flag
// are compared with the row.
TEST_P(LibraryMatch, CountsOnlyComponentsReadNow) {
  const MatchRow& row = GetParam();
  const std::string licence = Signed(FieldsFor(row.issuedOn, row.rule));
  mvhwid_licence_info info;
  EXPECT_EQ(Check(PlatformOn(row.checkedOn), licence, &info), row.code);
  // tolerant reports the licence's rule: 1 for tolerant, 0 for exact.
  EXPECT_EQ(info.tolerant, row.rule == MatchRule::kTolerant ? 1 : 0);
  EXPECT_EQ((std::array{info.hwid_matched, info.guid_matched, info.system_uuid_matched, info.cpu_matched}),
            (std::array{row.hwid, row.guid, row.systemUuid, row.cpu}));
}

constexpr MatchRule kExact = MatchRule::kExact;
constexpr MatchRule kTolerant = MatchRule::kTolerant;
constexpr int kValid = MVHWID_LICENCE_VALID;
constexpr int kOther = MVHWID_LICENCE_OTHER_MACHINE;

// Each row gives the issuing machine, the checking machine, the rule, the expected code and the
// expected hwid, GUID, UUID and CPU matched flags. A tolerant licence holds with the UUID plus the
// GUID or the CPU (for example, TolerantNewGuid: 0,0,1,1 is valid). The UUID alone, or the GUID
// and CPU without it, does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, LibraryMatch,
    testing::Values(
        MatchRow{"ExactSameMachine", kHome, kHome, kExact, kValid, 1, 1, 1, 1},
        MatchRow{"ExactNewGuid", kHome, {kOtherGuid, kHome.uuid, kHome.cpu}, kExact, kOther, 0, 0, 1, 1},
        MatchRow{"TolerantNewGuid", kHome, {kOtherGuid, kHome.uuid, kHome.cpu}, kTolerant, kValid, 0, 0, 1, 1},
        MatchRow{"TolerantNewCpu", kHome, {kHome.guid, kHome.uuid, kOtherCpu}, kTolerant, kValid, 0, 1, 1, 0},
        MatchRow{"TolerantUuidAlone", kHome, {kOtherGuid, kHome.uuid, kOtherCpu}, kTolerant, kOther, 0, 0, 1, 0},
        MatchRow{"TolerantWithoutUuid", kHome, {kHome.guid, kOtherUuid, kHome.cpu}, kTolerant, kOther, 0, 1, 0, 1},
        // A machine that reads neither its GUID nor its own UUID has no identity: no licence holds on it.
        MatchRow{"NeitherGuidNorUuidRead",
                 {kPlaceholderGuid, kPlaceholderUuid, kHome.cpu},
                 {kPlaceholderGuid, kPlaceholderUuid, kHome.cpu},
                 kExact,
                 kOther,
                 1,
                 0,
                 0,
                 1},
        MatchRow{"SharedUuidIsNoIdentity",
                 {kPlaceholderGuid, kSharedUuid, kHome.cpu},
                 {kPlaceholderGuid, kSharedUuid, kHome.cpu},
                 kExact,
                 kOther,
                 1,
                 0,
                 0,
                 1},
        MatchRow{"SharedUuidNeverCounts",
                 {kHome.guid, kSharedUuid, kHome.cpu},
                 {kOtherGuid, kSharedUuid, kHome.cpu},
                 kTolerant,
                 kOther,
                 0,
                 0,
                 0,
                 1},
        MatchRow{"SharedUuidWithGuidHoldsExact",
                 {kHome.guid, kSharedUuid, kHome.cpu},
                 {kHome.guid, kSharedUuid, kHome.cpu},
                 kExact,
                 kValid,
                 1,
                 1,
                 0,
                 1},
        MatchRow{"PlaceholderGuidNeverCounts",
                 {kPlaceholderGuid, kHome.uuid, kHome.cpu},
                 {kPlaceholderGuid, kHome.uuid, kOtherCpu},
                 kTolerant,
                 kOther,
                 0,
                 0,
                 1,
                 0},
        MatchRow{"PlaceholderUuidNeverCounts",
                 {kHome.guid, kPlaceholderUuid, kHome.cpu},
                 {kHome.guid, kPlaceholderUuid, kOtherCpu},
                 kTolerant,
                 kOther,
                 0,
                 1,
                 0,
                 0},
        MatchRow{"ShortUuidNeverCounts",
                 {kHome.guid, kShortUuid, kHome.cpu},
                 {kHome.guid, kShortUuid, kOtherCpu},
                 kTolerant,
                 kOther,
                 0,
                 1,
                 0,
                 0},
        // The HWID still names the machine when a component is a placeholder on it.
        MatchRow{"PlaceholderUuidSameMachine",
                 {kHome.guid, kPlaceholderUuid, kHome.cpu},
                 {kHome.guid, kPlaceholderUuid, kHome.cpu},
                 kExact,
                 kValid,
                 1,
                 1,
                 0,
                 1}),
    [](const testing::TestParamInfo<MatchRow>& row) { return std::string(row.param.name); });

// Every board family that many PCs share, on simulated PCs: a tolerant licence made on one holds on no
// other PC of the family, an exact one only where the MachineGuid is read, and the UUID still enters the
// HWID as it reads. The control board, a UUID of its own, holds.
TEST(LibrarySharedBoard, BindsNoLicenceWhileItsHwidStaysAsItReads) {
  // Every UUID that many boards share, with the control UUID appended last so the loop also covers
  // the case that must hold.
  std::vector<std::string> boards = test_support::EverySharedUuid();
  boards.emplace_back(kHome.uuid);
  for (const std::string& uuid : boards) {
    SCOPED_TRACE(uuid);
    const bool shared = uuid != kHome.uuid;
    const Machine home = {kHome.guid, uuid.c_str(), kHome.cpu};
    const Machine sameBoard = {kOtherGuid, uuid.c_str(), kHome.cpu};
    const Machine noGuid = {kPlaceholderGuid, uuid.c_str(), kHome.cpu};
    // The HWID's input joins the GUID, SYSUUID and CPU values in this order. A shared UUID still
    // enters it as read.
    const std::string text = std::string("GUID=") + kHome.guid + ";SYSUUID=" + uuid + ";CPU=" + kHome.cpu;
    const MachineReport report = BuildMachineReport(PlatformOn(home)).value();
    EXPECT_EQ(report.hwid, DeriveHwid(text));
    EXPECT_EQ(ComponentStateName(report.systemUuid.state), shared ? "shared" : "read");
    // A tolerant licence on the same board with another GUID holds only when the UUID is the
    // board's own.
    EXPECT_EQ(Check(PlatformOn(sameBoard), Signed(FieldsFor(home, kTolerant)), nullptr), shared ? kOther : kValid);
    // An exact licence on a machine whose GUID is a placeholder has nothing left to bind it when
    // the UUID is shared.
    EXPECT_EQ(Check(PlatformOn(noGuid), Signed(FieldsFor(noGuid, kExact)), nullptr), shared ? kOther : kValid);
    // With the GUID read, an exact licence holds even when the UUID is shared.
    EXPECT_EQ(Check(PlatformOn(home), Signed(FieldsFor(home, kExact)), nullptr), kValid);
  }
}

// ---- One code per cause ------------------------------------------------------------------------

struct StatusRow {
  const char* name;
  // Called inside the test body, so signing runs while the test runs.
  std::function<std::string()> licence;
  UtcTime now;
  int code;
  // Whether the check is expected to write the licence's product and expiry into info. When it is
  // not, they must come back empty.
  bool infoFilled;
  // Edits the platform or the verifier before the check, which is how the hashing failures are
  // produced.
  std::function<void(MachinePlatform&, LicenceVerifier&)> fault;
  const char* product = kProduct;
};

// A tolerant licence for kHome. Most status rows only vary the time, the product or a fault around
// it.
std::string HomeLicence() { return Signed(FieldsFor(kHome, kTolerant)); }
void NoFault(MachinePlatform&, LicenceVerifier&) {}

class LibraryStatus : public testing::TestWithParam<StatusRow> {};

TEST_P(LibraryStatus, OneCodePerCause) {
  const StatusRow& row = GetParam();
  MachinePlatform platform = PlatformOn(kHome, row.now);
  LicenceVerifier verifier = SystemLicenceVerifier();
  row.fault(platform, verifier);
  mvhwid_licence_info info;
  // Filled with 'x' so that an empty product or expiry can only come from the check clearing it.
  std::memset(&info, 'x', sizeof info);
  EXPECT_EQ(Check(platform, row.licence(), &info, verifier, row.product), row.code);
  EXPECT_EQ(info.result, row.code);
  EXPECT_EQ(std::string(info.product), row.infoFilled ? "Tarnix J2534 PassThru" : "");
  EXPECT_EQ(std::string(info.expires), row.infoFilled ? "2026-06-30" : "");
  // A check that stopped before matching (another product, no HWID) names no value of this machine.
  if (!row.infoFilled || row.code == MVHWID_LICENCE_OTHER_PRODUCT || row.code == MVHWID_ERROR_HASHING) {
    EXPECT_EQ((std::array{info.hwid_matched, info.guid_matched, info.system_uuid_matched, info.cpu_matched}),
              (std::array{0, 0, 0, 0}));
  }
}

// LastDay shows the expiry day holds until its final second, and Expired starts one second later.
// IssuedWithinADay is exactly 24 hours before the issue time and still holds, while ClockSetBack,
// one second earlier, reports a licence issued in the future.
INSTANTIATE_TEST_SUITE_P(
    Rows, LibraryStatus,
    testing::Values(
        StatusRow{"Valid", HomeLicence, kToday, kValid, true, NoFault},
        StatusRow{"LastDay", HomeLicence, {2026, 6, 30, 23, 59, 59}, kValid, true, NoFault},
        StatusRow{"Expired", HomeLicence, {2026, 7, 1, 0, 0, 0}, MVHWID_LICENCE_EXPIRED, true, NoFault},
        StatusRow{"IssuedWithinADay", HomeLicence, {2026, 1, 14, 10, 0, 0}, kValid, true, NoFault},
        StatusRow{
            "ClockSetBack", HomeLicence, {2026, 1, 14, 9, 59, 59}, MVHWID_LICENCE_ISSUED_IN_FUTURE, true, NoFault},
        StatusRow{"ValueChanged",
                  [] {
                    // Changes the customer's first letter. The 10 is the length of "Customer=J",
                    // so only that letter differs and the signature no longer matches.
                    std::string licence = HomeLicence();
                    licence.replace(licence.find("Customer=J"), 10, "Customer=K");
                    return licence;
                  },
                  kToday, MVHWID_LICENCE_BAD_SIGNATURE, false, NoFault},
        StatusRow{"OtherKey", [] { return Signed(FieldsFor(kHome, kTolerant, OtherKeys()), OtherKeys()); }, kToday,
                  MVHWID_LICENCE_OTHER_KEY, false, NoFault},
        StatusRow{"OtherProduct", HomeLicence, kToday, MVHWID_LICENCE_OTHER_PRODUCT, true, NoFault,
                  "Nexolink J2534 PassThru"},
        StatusRow{"OtherProductOnOtherMachine",
                  [] {
                    // Another product on another machine still reports the product, so the product
                    // is checked before the machine.
                    return Signed(FieldsFor({kOtherGuid, kOtherUuid, kOtherCpu}, kTolerant));
                  },
                  kToday, MVHWID_LICENCE_OTHER_PRODUCT, true, NoFault, "Nexolink J2534 PassThru"},
        StatusRow{"SignedByOtherKeyUnderOurId", [] { return Signed(FieldsFor(kHome, kTolerant), OtherKeys()); }, kToday,
                  MVHWID_LICENCE_BAD_SIGNATURE, false, NoFault},
        StatusRow{"NotALicence", [] { return std::string("HWID=0123\r\n"); }, kToday, MVHWID_LICENCE_MALFORMED, false,
                  NoFault},
        StatusRow{"Empty", [] { return std::string(); }, kToday, MVHWID_LICENCE_MALFORMED, false, NoFault},
        StatusRow{
            "VerifierFails", HomeLicence, kToday, MVHWID_ERROR_HASHING, false,
            [](MachinePlatform&, LicenceVerifier& v) { v.keyId = [](const PublicKey&) { return std::string(); }; }},
        StatusRow{"MachineHashingFails", HomeLicence, kToday, MVHWID_ERROR_HASHING, true,
                  [](MachinePlatform& p, LicenceVerifier&) { p.deriveHwid = NoHash; }},
        StatusRow{"ComponentHashingFails", HomeLicence, kToday, MVHWID_ERROR_HASHING, true,
                  [](MachinePlatform& p, LicenceVerifier&) { p.sha256Hex = NoHash; }}),
    [](const testing::TestParamInfo<StatusRow>& row) { return std::string(row.param.name); });

TEST(LibraryLicenceInfo, HoldsTheLicencesTextsAndCutsLongOnesAtACharacter) {
  LicenceFields fields = FieldsFor(kHome, kTolerant);
  mvhwid_licence_info info;
  ASSERT_EQ(Check(PlatformOn(kHome), Signed(fields), &info), kValid);
  EXPECT_EQ(std::string(info.customer), "J\u00fcrgen Beispiel");
  EXPECT_EQ(std::string(info.email), "juergen@example.com");
  EXPECT_EQ(std::string(info.features), "diagnostics,flash");
  EXPECT_EQ(info.truncated, 0);

  // The cut would fall inside the two bytes of the u-umlaut.
  fields.customer = std::string(MVHWID_TEXT_SIZE - 2, 'a') + "\u00fc" + "z";
  // A licence with no end reads "never", and an empty feature list reads as an empty string.
  fields.expires.reset();
  fields.features.clear();
  ASSERT_EQ(Check(PlatformOn(kHome), Signed(fields), &info), kValid);
  EXPECT_EQ(std::string(info.customer), std::string(MVHWID_TEXT_SIZE - 2, 'a'));
  EXPECT_EQ(info.truncated, 1);
  EXPECT_EQ(std::string(info.expires), "never");
  EXPECT_EQ(std::string(info.features), "");
  // Exactly as long as the field: no room left for the terminating zero.
  fields.customer = std::string(MVHWID_TEXT_SIZE, 'a');
  ASSERT_EQ(Check(PlatformOn(kHome), Signed(fields), &info), kValid);
  EXPECT_EQ(std::string(info.customer), std::string(MVHWID_TEXT_SIZE - 1, 'a'));
  EXPECT_EQ(std::string(info.email), "juergen@example.com");
  EXPECT_EQ(info.truncated, 1);
  // info may be null.
  EXPECT_EQ(Check(PlatformOn(kHome), Signed(fields), nullptr), kValid);
}

TEST(LibraryLicenceArguments, AreRefusedBeforeAnythingIsRead) {
  const std::string licence = HomeLicence();
  const MachinePlatform platform = PlatformOn(kHome);
  const LicenceVerifier verifier = SystemLicenceVerifier();
  const char* pem = Keys().publicKeyPem.c_str();
  const char* text = licence.c_str();
  const std::size_t size = licence.size();
  // A null licence, a null key, a null product and a private key given as the public key are each
  // refused.
  EXPECT_EQ(CheckLicenceWith(platform, verifier, nullptr, 0, pem, kProduct, nullptr), MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(CheckLicenceWith(platform, verifier, text, size, nullptr, kProduct, nullptr), MVHWID_ERROR_ARGUMENT);
  // Without the product a check could pass another product's licence: there is no such call.
  EXPECT_EQ(CheckLicenceWith(platform, verifier, text, size, pem, nullptr, nullptr), MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(CheckLicenceWith(platform, verifier, text, size, Keys().privateKeyPem.c_str(), kProduct, nullptr),
            MVHWID_ERROR_ARGUMENT);
  // A key whose point is off the curve reads as a PEM, and the platform refuses it.
  PublicKey offCurve = ReadPublicKeyPem(Keys().publicKeyPem).value();
  offCurve.point[64] ^= 1;
  EXPECT_EQ(CheckLicenceWith(platform, verifier, text, size, FormatPublicKeyPem(offCurve).c_str(), kProduct, nullptr),
            MVHWID_ERROR_ARGUMENT);
}

// A C caller passing strlen + 1 hands over the NUL too; a key PEM as a mail client left it still reads.
TEST(LibraryLicenceArguments, TakeWhatCCallersAndMailClientsAdd) {
  const std::string licence = HomeLicence();
  std::string pem = Keys().publicKeyPem;
  // Each newline becomes a space, a carriage return and a newline. The next search starts three
  // bytes on, past the inserted newline, so it is not found again.
  for (std::size_t at = pem.find('\n'); at != std::string::npos; at = pem.find('\n', at + 3))
    pem.replace(at, 1, " \r\n");
  // Blank lines are added before and after the PEM, as a mail client might leave them.
  pem = "\r\n" + pem + "\r\n\r\n";
  // The size counts the terminating zero, as a C caller using strlen + 1 would pass it.
  EXPECT_EQ(CheckLicenceWith(PlatformOn(kHome), SystemLicenceVerifier(), licence.c_str(), licence.size() + 1,
                             pem.c_str(), kProduct, nullptr),
            kValid);
}

// ---- The info struct, as callers of this and later versions hold it -------------------------------

TEST(LibraryLicenceInfo, TooSmallASizeGetsNothingWritten) {
  mvhwid_licence_info info;
  std::memset(&info, 'x', sizeof info);
  // One byte short of the first version's struct, which callers built against it still pass.
  info.size = 1135;
  const std::string licence = HomeLicence();
  EXPECT_EQ(CheckLicenceWith(PlatformOn(kHome), SystemLicenceVerifier(), licence.c_str(), licence.size(),
                             Keys().publicKeyPem.c_str(), kProduct, &info),
            MVHWID_ERROR_ARGUMENT);
  // Built the same way as info, so memcmp shows that not a byte of info changed, not even result.
  mvhwid_licence_info untouched;
  std::memset(&untouched, 'x', sizeof untouched);
  untouched.size = 1135;
  EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
}

// A caller compiled against a later, larger struct: this library fills what it knows, keeps the size
// the caller set, and leaves the bytes beyond its own struct alone.
TEST(LibraryLicenceInfo, LargerSizeGetsThisVersionsBytesOnly) {
  // The size covers the whole Later struct, so the library must treat everything past its own
  // struct as the caller's.
  struct Later {
    mvhwid_licence_info first;
    char added[16];
  } later;
  std::memset(&later, 'x', sizeof later);
  later.first.size = sizeof later;
  const std::string licence = HomeLicence();
  ASSERT_EQ(CheckLicenceWith(PlatformOn(kHome), SystemLicenceVerifier(), licence.c_str(), licence.size(),
                             Keys().publicKeyPem.c_str(), kProduct, &later.first),
            kValid);
  // The size the caller set is left as it was.
  EXPECT_EQ(later.first.size, sizeof later);
  EXPECT_EQ(std::string(later.first.product), kProduct);
  // The bytes past this version's struct are still 'x'.
  EXPECT_EQ(std::string(later.added, sizeof later.added), std::string(sizeof later.added, 'x'));
}

// The header fixes the layout: a caller built with #pragma pack(1) sees the same struct.
TEST(LibraryLicenceInfo, LayoutIsTheSameUnderPackOne) {
  EXPECT_EQ(PackedInfoSize(), sizeof(mvhwid_licence_info));
  EXPECT_EQ(PackedFeaturesOffset(), offsetof(mvhwid_licence_info, features));
  EXPECT_EQ(PackedExpiresOffset(), offsetof(mvhwid_licence_info, expires));
}

// ---- Features --------------------------------------------------------------------------------------

struct FeatureRow {
  const char* name;
  std::vector<std::string> features;
  UtcTime now;
  const char* asked;
  int granted;
};

class LibraryFeature : public testing::TestWithParam<FeatureRow> {};

TEST_P(LibraryFeature, IsGrantedForWholeWordsOfAValidLicenceOnly) {
  const FeatureRow& row = GetParam();
  LicenceFields fields = FieldsFor(kHome, kTolerant);
  fields.features = row.features;
  mvhwid_licence_info info;
  // The return code is not checked. Whether a feature is granted depends only on what the check
  // left in info.
  Check(PlatformOn(kHome, row.now), Signed(fields), &info);
  EXPECT_EQ(LicenceHasFeature(&info, row.asked), row.granted);
}

// 127 words of three letters fill 507 bytes with their commas: ",flashy" after them no longer fits the
// field's 511.
std::vector<std::string> FullList(std::string last) {
  // 127 words of three letters, with the caller's word last. This is what fills the field in the
  // rows below.
  std::vector<std::string> words(127, "abc");
  words.push_back(std::move(last));
  return words;
}

// A feature is granted only as a whole word of a list that fitted. A prefix, a word joined with a
// comma, an empty name, a word cut away at the field's end, and any feature of an expired licence
// or of a check with the clock before issue are all refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, LibraryFeature,
    testing::Values(FeatureRow{"Present", {"diagnostics", "flash"}, kToday, "flash", 1},
                    FeatureRow{"First", {"diagnostics", "flash"}, kToday, "diagnostics", 1},
                    FeatureRow{"Absent", {"diagnostics", "flash"}, kToday, "coding", 0},
                    FeatureRow{"PrefixOfAWord", {"diagnostics", "flashy"}, kToday, "flash", 0},
                    FeatureRow{"WordWithComma", {"diagnostics", "flash"}, kToday, "diagnostics,flash", 0},
                    FeatureRow{"Empty", {"diagnostics", "flash"}, kToday, "", 0},
                    FeatureRow{"CutAwayWord", FullList("flashy"), kToday, "flash", 0},
                    FeatureRow{"CutAwayWholeWord", FullList("flashy"), kToday, "flashy", 0},
                    FeatureRow{"BeforeTheCut", FullList("flashy"), kToday, "abc", 1},
                    // ",flax" makes the list exactly the field's 512 bytes, one too many for its zero.
                    FeatureRow{"CutAtExactlyTheField", FullList("flax"), kToday, "fla", 0},
                    FeatureRow{"LeftOutAtExactlyTheField", FullList("flax"), kToday, "flax", 0},
                    FeatureRow{"ExpiredLicence", {"diagnostics", "flash"}, {2026, 7, 1, 0, 0, 0}, "flash", 0},
                    FeatureRow{"ClockSetBack", {"flash"}, {2026, 1, 1, 0, 0, 0}, "flash", 0}),
    [](const testing::TestParamInfo<FeatureRow>& row) { return std::string(row.param.name); });

TEST(LibraryFeature, AFeatureListIsCutAtACommaAndSaysSo) {
  LicenceFields fields = FieldsFor(kHome, kTolerant);
  fields.features = FullList("flashy");
  mvhwid_licence_info info;
  ASSERT_EQ(Check(PlatformOn(kHome), Signed(fields), &info), kValid);
  // The list is cut after the last comma that fits: 127 words joined by commas, with the word that
  // does not fit dropped whole.
  std::string kept = "abc";
  for (int i = 1; i < 127; ++i) kept += ",abc";
  EXPECT_EQ(std::string(info.features), kept);
  EXPECT_EQ(info.truncated, 1);
}

TEST(LibraryFeature, NothingIsGrantedWithoutACheck) {
  // A zeroed info was never filled by a valid check, so it grants nothing, and neither does a null
  // info.
  mvhwid_licence_info zeroed = {};
  EXPECT_EQ(LicenceHasFeature(&zeroed, "flash"), 0);
  EXPECT_EQ(LicenceHasFeature(nullptr, "flash"), 0);
  mvhwid_licence_info info;
  ASSERT_EQ(Check(PlatformOn(kHome), HomeLicence(), &info), kValid);
  // A null feature name is refused even on a licence that grants features.
  EXPECT_EQ(LicenceHasFeature(&info, nullptr), 0);
  EXPECT_EQ(LicenceHasFeature(&info, "flash"), 1);
}

// ---- The report ---------------------------------------------------------------------------------

std::string ConsoleReport(const MachinePlatform& machine) {
  std::string out;
  ConsolePlatform platform;
  // Copies the machine into the console platform's base part. Only stdout is added, and it
  // collects what the report command writes.
  static_cast<MachinePlatform&>(platform) = machine;
  platform.writeStdout = [&out](std::string_view text) { out += text; };
  EXPECT_EQ(RunConsole({u"report"}, platform), kExitOk);
  return out;
}

TEST(LibraryReport, IsTheConsolesReportByteForByte) {
  // A firmware string that is not UTF-8 takes the JSON library's replacement path in both.
  MachinePlatform platform = PlatformOn(kHome);
  platform.readSystemStrings = [] { return SmbiosSystemStrings{"Acme \xff\xfe", "Model \xe2\x82"}; };
  const std::string expected = ConsoleReport(platform);
  // One byte longer than the report and filled with 'x', so the zero written after the report
  // shows up.
  std::vector<char> json(expected.size() + 1, 'x');
  std::size_t needed = 0;
  // A null buffer of size 0 only asks for the size. The call below overwrites needed anyway.
  ASSERT_EQ(ReportWith(PlatformOn(kHome), nullptr, 0, &needed), MVHWID_ERROR_BUFFER);
  ASSERT_EQ(ReportWith(platform, json.data(), json.size(), &needed), MVHWID_OK);
  EXPECT_EQ(std::string(json.data()), expected);
  // needed counts the terminating zero: the report's length plus one.
  EXPECT_EQ(needed, expected.size() + 1);
}

struct BufferRow {
  const char* name;
  std::ptrdiff_t sizeFromNeeded;  // the buffer's size less the size needed
  int code;
};

class LibraryReportBuffer : public testing::TestWithParam<BufferRow> {};

TEST_P(LibraryReportBuffer, IsWrittenWholeOrNotAtAll) {
  const MachinePlatform platform = PlatformOn(kHome);
  const std::string expected = ConsoleReport(platform);
  // The buffer's size is the report plus its zero, shifted by the row's offset. For example,
  // OneShort leaves exactly one byte too few.
  const std::size_t size = expected.size() + 1 + static_cast<std::size_t>(GetParam().sizeFromNeeded);
  // One byte more than the size passed, kept as 'x', shows that nothing is written past the
  // buffer.
  std::vector<char> json(size + 1, 'x');
  std::size_t needed = 0;
  EXPECT_EQ(ReportWith(platform, json.data(), size, &needed), GetParam().code);
  EXPECT_EQ(needed, expected.size() + 1);
  const std::string written(json.data(), size);
  // On success the report and its zero are followed by untouched 'x' bytes. On failure the whole
  // buffer is untouched.
  EXPECT_EQ(written, GetParam().code == MVHWID_OK ? expected + '\0' + std::string(size - expected.size() - 1, 'x')
                                                  : std::string(size, 'x'));
  EXPECT_EQ(json[size], 'x');
}

INSTANTIATE_TEST_SUITE_P(Sizes, LibraryReportBuffer,
                         testing::Values(BufferRow{"OneShort", -1, MVHWID_ERROR_BUFFER},
                                         BufferRow{"Tiny", -100, MVHWID_ERROR_BUFFER}, BufferRow{"Exact", 0, MVHWID_OK},
                                         BufferRow{"Larger", 10, MVHWID_OK}),
                         [](const testing::TestParamInfo<BufferRow>& row) { return std::string(row.param.name); });

TEST(LibraryReportErrors, NeedNoBufferToBeReported) {
  MachinePlatform platform = PlatformOn(kHome);
  // Starts at 7 so that the hashing failure can be seen setting it to 0.
  std::size_t needed = 7;
  char json[4] = "abc";
  // A null buffer with a non-zero size is an argument error.
  EXPECT_EQ(ReportWith(platform, nullptr, 10, &needed), MVHWID_ERROR_ARGUMENT);
  // A null buffer of size 0 reports only that a buffer is needed, even with nowhere to write the
  // size.
  EXPECT_EQ(ReportWith(platform, nullptr, 0, nullptr), MVHWID_ERROR_BUFFER);
  platform.sha256Hex = NoHash;
  // A hashing failure sets needed to 0 and leaves the buffer as it was.
  EXPECT_EQ(ReportWith(platform, json, sizeof json, &needed), MVHWID_ERROR_HASHING);
  EXPECT_EQ(needed, 0u);
  EXPECT_STREQ(json, "abc");
}

// A name or address at the licence info's limit, and one byte past it.
const std::string kLongestName(kMaxRequestTextLength, 'a');
// One byte over the limit, used as a name in one row and as an email in another.
const std::string kTooLongName(kMaxRequestTextLength + 1, 'a');

struct RequestRow {
  const char* name;
  const char* product;
  const char* customer;
  const char* email;
  int code;
};

class LibraryRequest : public testing::TestWithParam<RequestRow> {};

// What the desk would refuse to issue from is refused here, before anything is written.
TEST_P(LibraryRequest, CarriesTheReportAndItsDetailsOrNothing) {
  const RequestRow& row = GetParam();
  const MachinePlatform platform = PlatformOn(kHome);
  std::vector<char> json(8192, 'x');
  // Starts at 7 and the buffer at 'x', so a refusal can be seen setting needed to 0 and writing
  // nothing.
  std::size_t needed = 7;
  EXPECT_EQ(RequestWith(platform, row.product, row.customer, row.email, json.data(), json.size(), &needed), row.code);
  if (row.code != MVHWID_OK) {
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(json[0], 'x');
    return;
  }
  const std::string text(json.data());
  EXPECT_EQ(needed, text.size() + 1);
  // The report byte for byte, the request as its last key.
  const std::string report = ConsoleReport(platform);
  // The text matches the report except for the report's last three bytes, where the request has
  // been added.
  ASSERT_EQ(text.substr(0, report.size() - 3), report.substr(0, report.size() - 3));
  nlohmann::json request = nlohmann::json::parse(text).at("request");
  // The request carries the three values as given, the empty ones included.
  EXPECT_EQ(request, (nlohmann::json{{"product", row.product}, {"customer", row.customer}, {"email", row.email}}));
}

// A request needs a product spelled exactly, with the same case, and a name or an email. Both must
// be valid UTF-8 within kMaxRequestTextLength, contain no line break or direction control, and be
// non-null.
INSTANTIATE_TEST_SUITE_P(
    Details, LibraryRequest,
    testing::Values(
        RequestRow{"NameAndEmail", "Tarnix J2534 PassThru", "Anna Berg", "anna@example.com", MVHWID_OK},
        RequestRow{"NameAlone", "Nexolink J2534 PassThru", "Werkstatt Nord", "", MVHWID_OK},
        RequestRow{"EmailAlone", "Nexolink J2534 PassThru", "", "it@example.com", MVHWID_OK},
        RequestRow{"NonAsciiName", "Nexolink J2534 PassThru", "M\xC3\xBCller & S\xC3\xB6hne", "", MVHWID_OK},
        RequestRow{"LongestName", "Nexolink J2534 PassThru", kLongestName.c_str(), "", MVHWID_OK},
        RequestRow{"NameTooLong", "Nexolink J2534 PassThru", kTooLongName.c_str(), "", MVHWID_ERROR_ARGUMENT},
        RequestRow{"EmailTooLong", "Nexolink J2534 PassThru", "Anna", kTooLongName.c_str(), MVHWID_ERROR_ARGUMENT},
        RequestRow{"UnknownProduct", "Nexolink", "Anna", "", MVHWID_ERROR_ARGUMENT},
        RequestRow{"ProductInOtherCase", "nexolink j2534 passthru", "Anna", "", MVHWID_ERROR_ARGUMENT},
        RequestRow{"NoNameNoEmail", "Nexolink J2534 PassThru", "", "", MVHWID_ERROR_ARGUMENT},
        RequestRow{"NotUtf8", "Nexolink J2534 PassThru", "M\xFCller", "", MVHWID_ERROR_ARGUMENT},
        RequestRow{"Overlong", "Nexolink J2534 PassThru", "\xC0\xAF", "", MVHWID_ERROR_ARGUMENT},
        RequestRow{"LineBreak", "Nexolink J2534 PassThru", "Anna", "a@b.c\nProduct=x", MVHWID_ERROR_ARGUMENT},
        RequestRow{"RightToLeftOverride", "Nexolink J2534 PassThru", "Anna \xE2\x80\xAE", "", MVHWID_ERROR_ARGUMENT},
        RequestRow{"NullEmail", "Nexolink J2534 PassThru", "Anna", nullptr, MVHWID_ERROR_ARGUMENT},
        RequestRow{"NullProduct", nullptr, "Anna", "", MVHWID_ERROR_ARGUMENT}),
    [](const testing::TestParamInfo<RequestRow>& row) { return std::string(row.param.name); });

TEST(LibraryRequestBuffer, FollowsTheReportsRules) {
  const MachinePlatform platform = PlatformOn(kHome);
  std::size_t needed = 0;
  // A null buffer asks for the size, which then sizes the buffer exactly.
  ASSERT_EQ(RequestWith(platform, "Nexolink J2534 PassThru", "Anna", "", nullptr, 0, &needed), MVHWID_ERROR_BUFFER);
  std::vector<char> json(needed, 'x');
  std::size_t again = 0;
  // One byte short is refused. needed is still reported and the buffer stays 'x'.
  EXPECT_EQ(RequestWith(platform, "Nexolink J2534 PassThru", "Anna", "", json.data(), needed - 1, &again),
            MVHWID_ERROR_BUFFER);
  EXPECT_EQ(again, needed);
  EXPECT_EQ(std::string(json.begin(), json.end()), std::string(needed, 'x'));
  EXPECT_EQ(RequestWith(platform, "Nexolink J2534 PassThru", "Anna", "", nullptr, 10, &again), MVHWID_ERROR_ARGUMENT);
  EXPECT_EQ(RequestWith(platform, "Nexolink J2534 PassThru", "Anna", "", json.data(), needed, &again), MVHWID_OK);
  // At exactly needed bytes the request fits with its terminating zero.
  EXPECT_EQ(std::strlen(json.data()) + 1, needed);
}

}  // namespace
