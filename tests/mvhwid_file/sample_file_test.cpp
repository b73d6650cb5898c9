// The sample export file in the documentation is what the tool writes for its values, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "export_record.h"
#include "hwid_derivation.h"

namespace {

// Reading in binary keeps the line ends as stored. The record is built from fixed values through
// the tool's own derivation and encoder, so any change in field order, text encoding or line ends
// makes the byte comparison fail.
TEST(DocumentedSample, IsWhatTheToolWrites) {
  std::ifstream file(HWID_SAMPLE_FILE, std::ios::binary);
  ASSERT_TRUE(file) << HWID_SAMPLE_FILE;
  const std::string documented{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  const std::string hwid = DeriveHwid(ComposeFingerprintText(
      "6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b", "33221100-5544-7766-8899-aabbccddeeff", "Example CPU @ 3.00GHz"));
  HwidExportFields fields;
  fields.product = u"Nexolink J2534 PassThru";
  // The u-umlaut puts a non-ASCII letter through the UTF-16 to UTF-8 encoding.
  fields.name = u"J\u00fcrgen Beispiel";
  fields.email = u"juergen@example.com";
  fields.phone = u"+49 30 1234567";
  // Each byte of the derived HWID becomes one UTF-16 unit without decoding, which keeps the text
  // only while it is ASCII.
  fields.hwid = std::u16string(hwid.begin(), hwid.end());
  fields.windowsMajor = 10;
  fields.windowsBuild = 19045;
  fields.createdUtc = {2026, 12, 7, 12, 8, 40};
  EXPECT_EQ(EncodeExportUtf8(BuildExportRecord(fields)), documented);
}

}  // namespace
