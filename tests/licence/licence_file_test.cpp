// The licence file's form: the base64 of its signature, the strict reader against every kind of damage,
// and the writer whose output the reader takes back unchanged.
#include <gtest/gtest.h>

#include "base64.h"
#include "licence_file.h"
#include "licence_samples.h"

namespace {

// Sixteen lower-case hex characters. The KeyLong row shows seventeen are refused, and the writer
// test shows "0123" is refused.
const std::string kKeyId = "0123456789abcdef";

// Byte i is i*7+3 truncated to eight bits: byte 0 is 3, byte 1 is 10, byte 40 is 283−256 = 27. The
// bytes are fixed and need no key, so the reader is tested without signing anything.
LicenceSignature CountingSignature() {
  LicenceSignature s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return s;
}

// Formats the sample fields with that made-up signature. No check here verifies it.
std::string SampleFile() { return FormatLicence(SampleLicenceFields(kKeyId), CountingSignature()).value(); }

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  // Replaces every occurrence, resuming after the inserted text. Turning "\n" into "\r\n"
  // therefore never finds the '\n' it just wrote.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// ---- Base64 ---------------------------------------------------------------------------------

TEST(Base64, RoundTripsEveryLengthAndAllByteValues) {
  std::vector<std::uint8_t> bytes;
  // Each round checks the current length and then appends the next value, counting down from 255,
  // so lengths 0 through 255 are round-tripped.
  for (int i = 0; i < 256; ++i) {
    const auto decoded = DecodeBase64(EncodeBase64(bytes));
    ASSERT_TRUE(decoded) << i;
    EXPECT_EQ(*decoded, bytes);
    bytes.push_back(static_cast<std::uint8_t>(255 - i));
  }
}

TEST(Base64, KnownVectorsAndRefusals) {
  const std::string_view foobar = "foobar";
  const std::vector<std::uint8_t> bytes(foobar.begin(), foobar.end());
  // Standard Base64 vectors for five, four and six bytes, with two, one and no '=' of padding.
  EXPECT_EQ(EncodeBase64(std::span(bytes).first(4)), "Zm9vYg==");
  EXPECT_EQ(EncodeBase64(std::span(bytes).first(5)), "Zm9vYmE=");
  EXPECT_EQ(EncodeBase64(bytes), "Zm9vYmFy");
  // Short, unused bits set, blanks, the URL alphabet, padding inside, a line end.
  for (std::string_view bad :
       {"Zm9vYg=", "Zm9vYh==", "Zm9vYmF=", "Zm9v Yg==", "Zm9-YmFy", "Zm9vYg==Zm9v", "Zg=a", "====", "Zm9vYmFy\n"}) {
    // The decoder is strict: each of these must be refused, not repaired.
    EXPECT_FALSE(DecodeBase64(bad)) << bad;
  }
}

// ---- Writing and reading --------------------------------------------------------------------

TEST(LicenceFile, WrittenFileReadsBackWithItsSignedText) {
  const std::string file = SampleFile();
  // The signed text joins the lines with LF and has no line end after the Key line.
  const std::string lines =
      "Format=MVX-LICENCE-1\nProduct=Nexolink J2534 PassThru\nCustomer=J\u00fcrgen Beispiel\n"
      "Email=juergen@example.com\nHWID=" +
      kSampleHwid + "\nMatch=tolerant\nGUID=" + kSampleGuid + "\nSYSUUID=" + kSampleUuid + "\nCPU=" + kSampleCpu +
      "\nIssued=2026-01-15T10:00:00Z\nExpires=2026-06-30\nFeatures=diagnostics,flash\nKey=0123456789abcdef";
  EXPECT_EQ(SignedText(SampleLicenceFields(kKeyId)), lines);
  // The file is the same lines joined with CRLF, then a CRLF, the Signature line and a final CRLF.
  // What is signed is therefore not the file's bytes.
  EXPECT_EQ(file, Replaced(lines, "\n", "\r\n") + "\r\nSignature=" + EncodeBase64(CountingSignature()) + "\r\n");

  const ParsedLicence parsed = ParseLicence(file);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.signedText, lines);
  EXPECT_EQ(parsed.signature, CountingSignature());
  // Formatting the parsed fields and signature gives back the file byte for byte.
  EXPECT_EQ(FormatLicence(parsed.fields, parsed.signature), file);
  EXPECT_EQ(parsed.fields.customer, "J\u00fcrgen Beispiel");
  EXPECT_EQ(parsed.fields.match, MatchRule::kTolerant);
  ASSERT_TRUE(parsed.fields.expires);
  EXPECT_EQ(FormatLicenceDate(*parsed.fields.expires), "2026-06-30");
  EXPECT_EQ(FormatLicenceTime(parsed.fields.issued), "2026-01-15T10:00:00Z");
}

TEST(LicenceFile, NoDigestNeverAndNoFeaturesReadBack) {
  LicenceFields fields = SampleLicenceFields(kKeyId);
  fields.guid.clear();
  fields.systemUuid.clear();
  fields.expires.reset();
  fields.features.clear();
  fields.match = MatchRule::kExact;
  const std::string file = FormatLicence(fields, CountingSignature()).value();
  // No digest is written as "-", no expiry as "never" and no features as an empty value, while the
  // CPU is still written.
  for (std::string_view line :
       {"\r\nGUID=-\r\n", "\r\nSYSUUID=-\r\n", "\r\nExpires=never\r\n", "\r\nFeatures=\r\n", "\r\nMatch=exact\r\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line;
  }
  const ParsedLicence parsed = ParseLicence(file);
  ASSERT_EQ(parsed.error, "");
  // "-" reads back as an empty digest, so the writer and the reader agree in both directions.
  EXPECT_EQ(parsed.fields.guid, "");
  EXPECT_EQ(parsed.fields.systemUuid, "");
  EXPECT_EQ(parsed.fields.cpu, kSampleCpu);
  EXPECT_FALSE(parsed.fields.expires);
  EXPECT_TRUE(parsed.fields.features.empty());
  EXPECT_EQ(FormatLicence(parsed.fields, parsed.signature), file);
}

// What mail clients and editors do to a file changes nothing that is signed.
TEST(LicenceFile, LineEndsByteOrderMarkAndFinalLineEndLeaveTheSignedTextAlone) {
  const std::string file = SampleFile();
  const std::string signedText = ParseLicence(file).signedText;
  const std::string lf = Replaced(file, "\r\n", "\n");
  std::string mixed = file;
  // Removes only the '\r' before the Email line, so one file mixes CRLF and LF.
  mixed.erase(mixed.find("\r\nEmail"), 1);
  // LF files, a single BOM, a missing final line end, trailing blank or blank-with-spaces lines
  // and one trailing NUL. Each must give the same LF-joined signed text and the same signature.
  for (const std::string& variant :
       {lf, "\xEF\xBB\xBF" + file, "\xEF\xBB\xBF" + lf, file.substr(0, file.size() - 2), lf.substr(0, lf.size() - 1),
        mixed, file + "\r\n", file + "\r\n \t\n", file + '\0', lf + "\n" + '\0'}) {
    const ParsedLicence parsed = ParseLicence(variant);
    EXPECT_EQ(parsed.error, "") << variant;
    EXPECT_EQ(parsed.signedText, signedText);
    EXPECT_EQ(parsed.signature, CountingSignature());
  }
}

struct MalformedCase {
  const char* name;
  std::string from;  // replaced in the sample file (all occurrences)
  std::string to;
  // The 1-based line the reader blames. The size test shows 0 for input refused as a whole.
  std::size_t line;
};

class MalformedLicence : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLicence, IsRefusedAtItsLine) {
  const std::string bytes = Replaced(SampleFile(), GetParam().from, GetParam().to);
  // Makes sure the row's `from` was found, so a mistyped row cannot pass by checking the untouched
  // file.
  ASSERT_NE(bytes, SampleFile());
  const ParsedLicence parsed = ParseLicence(bytes);
  EXPECT_NE(parsed.error, "");
  EXPECT_EQ(parsed.line, GetParam().line) << parsed.error;
}

// The Signature line without its CRLF. kCounting is a named copy so a std::span can be taken of
// it.
const std::string kSig = "Signature=" + EncodeBase64(CountingSignature());
const LicenceSignature kCounting = CountingSignature();

// Lines run Format=1 through Key=13, with Signature=14. A dropped line or a doubled one is blamed
// where the order first breaks: LineMissing at 6, LineTwice at 7. With only CRs, the file is one
// line, so the error is at 1. Text after one blank line sits at 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedLicence,
    testing::Values(MalformedCase{"OtherFormat", "MVX-LICENCE-1", "MVX-LICENCE-2", 1},
                    MalformedCase{"FormatKeyLowerCase", "Format=", "format=", 1},
                    MalformedCase{"NotAProductRow", "Nexolink J2534 PassThru", "Nexolink J2534 Passthru", 2},
                    MalformedCase{"EmptyCustomer", "Customer=J\u00fcrgen Beispiel", "Customer=", 3},
                    MalformedCase{"CustomerNotUtf8", "J\u00fcrgen", "J\xFCrgen", 3},
                    MalformedCase{"CustomerControl", "J\u00fcrgen", "J\u0085rgen", 3},
                    MalformedCase{"CustomerTab", "J\u00fcrgen ", "J\u00fcrgen\t", 3},
                    MalformedCase{"CustomerDel", "J\u00fcrgen", "J\x7Frgen", 3},
                    MalformedCase{"EmailDel", "juergen@", "juergen\x7F@", 4},
                    MalformedCase{"HwidUpperCase", "HWID=ea4b", "HWID=EA4b", 5},
                    MalformedCase{"HwidShort", "HWID=ea4b", "HWID=ea4", 5},
                    MalformedCase{"MatchOther", "Match=tolerant", "Match=Tolerant", 6},
                    MalformedCase{"GuidNotHex", "GUID=1d5c", "GUID=1g5c", 7},
                    MalformedCase{"UuidEmpty", "SYSUUID=" + kSampleUuid, "SYSUUID=", 8},
                    MalformedCase{"CpuTwoDashes", "CPU=" + kSampleCpu, "CPU=--", 9},
                    MalformedCase{"IssuedNoZ", "10:00:00Z", "10:00:00", 10},
                    MalformedCase{"IssuedHour24", "T10:00", "T24:00", 10},
                    MalformedCase{"IssuedLeapSecond", "10:00:00Z", "10:00:60Z", 10},
                    MalformedCase{"IssuedFeb30", "Issued=2026-01-15", "Issued=2026-02-30", 10},
                    MalformedCase{"ExpiresNotLeapYear", "Expires=2026-06-30", "Expires=2027-02-29", 11},
                    MalformedCase{"ExpiresCentury", "Expires=2026-06-30", "Expires=2100-02-29", 11},
                    MalformedCase{"ExpiresWithTime", "Expires=2026-06-30", "Expires=2026-06-30T00:00:00Z", 11},
                    MalformedCase{"ExpiresNeverCapital", "Expires=2026-06-30", "Expires=Never", 11},
                    MalformedCase{"FeaturesTrailingComma", "diagnostics,flash", "diagnostics,flash,", 12},
                    MalformedCase{"FeaturesEmptyWord", "diagnostics,flash", "diagnostics,,flash", 12},
                    MalformedCase{"FeaturesBlank", "diagnostics,flash", "diagnostics, flash", 12},
                    MalformedCase{"KeyLong", "Key=0123456789abcdef", "Key=0123456789abcdef0", 13},
                    MalformedCase{"LinesSwapped", "Customer=J\u00fcrgen Beispiel\r\nEmail=juergen@example.com",
                                  "Email=juergen@example.com\r\nCustomer=J\u00fcrgen Beispiel", 3},
                    MalformedCase{"LineTwice", "Match=tolerant\r\n", "Match=tolerant\r\nMatch=tolerant\r\n", 7},
                    MalformedCase{"LineMissing", "Match=tolerant\r\n", "", 6},
                    MalformedCase{"BlankLine", "Match=tolerant\r\n", "Match=tolerant\r\n\r\n", 7},
                    MalformedCase{"NoEquals", "Match=tolerant", "Match tolerant", 6},
                    MalformedCase{"SignatureNotBase64", kSig, kSig.substr(0, 20) + "*" + kSig.substr(21), 14},
                    MalformedCase{"SignatureShort", kSig, "Signature=" + EncodeBase64(std::span(kCounting).first(63)),
                                  14},
                    MalformedCase{"SignatureLong", kSig, kSig.substr(0, kSig.size() - 2) + "AAAAAA==", 14},
                    MalformedCase{"SignatureMissing", kSig + "\r\n", "", 14},
                    MalformedCase{"TextAfterSignature", kSig + "\r\n", kSig + "\r\nComment=hi\r\n", 15},
                    MalformedCase{"TextAfterBlankLines", kSig + "\r\n", kSig + "\r\n\r\nComment=hi\r\n", 16},
                    MalformedCase{"CustomerZeroWidthSpace", "J\u00fcrgen", "J\u00fcr\u200bgen", 3},
                    MalformedCase{"EmailRightToLeftOverride", "juergen@", "\u202ejuergen@", 4},
                    MalformedCase{"CarriageReturnsOnly", "\r\n", "\r", 1},
                    MalformedCase{"BomTwice", "Format=",
                                  "\xEF\xBB\xBF\xEF\xBB\xBF"
                                  "Format=",
                                  1},
                    MalformedCase{"BlankBeforeValue", "Match=tolerant", "Match= tolerant", 6}),
    [](const testing::TestParamInfo<MalformedCase>& p) { return std::string(p.param.name); });

TEST(LicenceFile, LargeOrEmptyInputIsRefusedAsAWhole) {
  std::string big = SampleFile();
  // One byte past the limit, padded with line ends.
  big.resize(kMaxLicenceFileSize + 1, '\n');
  for (const std::string& bytes : {big, std::string(10 * 1024 * 1024, 'A'), std::string()}) {
    const ParsedLicence parsed = ParseLicence(bytes);
    EXPECT_NE(parsed.error, "");
    // A refusal of the whole input points at no line past the first.
    EXPECT_LE(parsed.line, 1u);
  }
  EXPECT_EQ(ParseLicence(big).line, 0u);
}

// A customer known by name alone has no e-mail address to name.
TEST(LicenceFile, AnEmptyEmailReadsBack) {
  LicenceFields fields = SampleLicenceFields(kKeyId);
  fields.email.clear();
  // Written with an empty e-mail, the file still parses, and the empty address and the name both
  // come back.
  const ParsedLicence parsed = ParseLicence(FormatLicence(fields, CountingSignature()).value());
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.fields.email, "");
  EXPECT_EQ(parsed.fields.customer, fields.customer);
}

// The writer refuses what the reader would refuse or read differently.
TEST(LicenceFile, WriterRefusesValuesThatWouldNotReadBack) {
  // Copies the sample fields and applies one change, so each case below differs from a valid
  // licence in one value only.
  const auto changed = [](auto change) {
    LicenceFields f = SampleLicenceFields(kKeyId);
    change(f);
    return f;
  };
  // Line breaks, U+200B and U+FEFF in text, an empty customer, an unknown product, a non-hex HWID,
  // a feature holding a comma or nothing, an impossible date, a year of five digits and a short
  // key id.
  const LicenceFields cases[] = {
      changed([](LicenceFields& f) { f.customer = "Line\nbreak"; }),
      changed([](LicenceFields& f) { f.customer = "Zero\u200bwidth"; }),
      changed([](LicenceFields& f) { f.email = "a\ufeff@example.com"; }),
      changed([](LicenceFields& f) { f.customer = ""; }),
      changed([](LicenceFields& f) { f.product = "Some other product"; }),
      changed([](LicenceFields& f) { f.hwid = "not hex"; }),
      changed([](LicenceFields& f) { f.features = {"a,b"}; }),
      changed([](LicenceFields& f) { f.features = {""}; }),
      changed([](LicenceFields& f) { f.issued.month = 13; }),
      changed([](LicenceFields& f) { f.issued.year = 10000; }),
      changed([](LicenceFields& f) { f.expires->day = 31; }),
      changed([](LicenceFields& f) { f.keyId = "0123"; }),
  };
  for (const LicenceFields& fields : cases) {
    // The writer refuses both the signed text and the whole file, so nothing unreadable can be
    // signed.
    EXPECT_FALSE(SignedText(fields)) << fields.customer;
    EXPECT_FALSE(FormatLicence(fields, CountingSignature()));
  }
  // Persian and Indic names need the zero-width non-joiner and joiner.
  EXPECT_TRUE(
      SignedText(changed([](LicenceFields& f) { f.customer = "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"; })));
  // U+200D must pass as well.
  EXPECT_TRUE(SignedText(changed([](LicenceFields& f) { f.customer = "\u0915\u094d\u200d\u0937"; })));
}

}  // namespace
