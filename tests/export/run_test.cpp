// The export's decisions through a fake platform: what is asked, in which order, and what is written.
#include <gtest/gtest.h>

#include <vector>

#include "export_run.h"

namespace {

// The fake logs each platform call by name, in order, and hands back canned answers. Path and
// product are optional so that a test can reset them to act out a cancelled dialog or no selected
// row.
struct FakePlatform {
  std::optional<std::u16string> path = u"C:\\Users\\anna\\Morvane_J2534_HWID.mvhwid";
  std::optional<std::u16string> product = u"Orlek VX-Link Pro";
  bool encodeFails = false;
  bool writeSucceeds = true;

  std::vector<std::string> calls;
  std::u16string writtenPath;
  std::string writtenBytes;

  // The lambdas capture this, so the fake must outlive the returned platform. encodeFails is read
  // here, not when encode runs, so a test must set it before calling Platform().
  ExportPlatform Platform() {
    ExportPlatform p;
    p.chooseSavePath = [this] { return Call("dialog", path); };
    p.readSelectedProduct = [this] { return Call("product", product); };
    p.readName = [this] { return Call("name", std::u16string(u"J\u00fcrgen")); };
    p.readEmail = [this] { return Call("email", std::u16string(u"j@example.com")); };
    p.readPhone = [this] { return Call("phone", std::u16string()); };
    p.readHwid = [this] { return Call("hwid", std::u16string(u"00ff")); };
    p.readWindowsVersion = [this] { return Call("version", WindowsVersion{10, 0, 22631}); };
    p.readUtcTime = [this] { return Call("time", UtcTime{2026, 1, 1, 0, 0, 0}); };
    if (encodeFails) p.encode = [](const std::u16string&) { return std::optional<std::string>(); };
    // The arguments are stored before the success flag is returned, so a failed write still shows
    // which bytes were handed over.
    p.writeFile = [this](const std::u16string& to, std::string_view bytes) {
      writtenPath = to;
      writtenBytes = bytes;
      return Call("write", writeSucceeds);
    };
    return p;
  }

  // Logs the name and passes the result through unchanged, which keeps each seam a one-liner.
  template <typename T>
  T Call(const char* name, T result) {
    calls.emplace_back(name);
    return result;
  }
};

// The expected record lists the fields in the order they are read, each ending in CRLF. The ü
// becomes its two UTF-8 bytes, the empty phone still gives a bare "Phone=" line, and the version
// and time are rendered from the fake's 10.0.22631 and its midnight timestamp.
constexpr std::string_view kFile =
    "Format=MVX-HWID-1\r\n"
    "Product=Orlek VX-Link Pro\r\n"
    "Name=J\xC3\xBCrgen\r\n"
    "Email=j@example.com\r\n"
    "Phone=\r\n"
    "HWID=00ff\r\n"
    "Windows=Windows 10.0 build 22631\r\n"
    "Created=2026-01-01T00:00:00Z\r\n";

// When the dialog returns no path, only "dialog" is logged, so nothing is read or written before
// the user has chosen.
TEST(RunExport, CancelledDialogGathersAndWritesNothing) {
  FakePlatform fake;
  fake.path.reset();
  EXPECT_EQ(RunExport(fake.Platform()), ExportOutcome::kCancelled);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"dialog"});
}

// A full run asks for the save path first, then reads every field in record order, and writes
// last, once, to exactly the chosen path.
TEST(RunExport, SavedWritesTheRecordToTheChosenPath) {
  FakePlatform fake;
  EXPECT_EQ(RunExport(fake.Platform()), ExportOutcome::kSaved);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"dialog", "product", "name", "email", "phone", "hwid", "version",
                                                  "time", "write"}));
  EXPECT_EQ(fake.writtenPath, *fake.path);
  EXPECT_EQ(fake.writtenBytes, kFile);
}

// With no product row selected, a fallback text fills the Product line; matching it between its
// CRLF neighbours checks the whole line.
TEST(RunExport, NoSelectedRowWritesTheFallbackProduct) {
  FakePlatform fake;
  fake.product.reset();
  EXPECT_EQ(RunExport(fake.Platform()), ExportOutcome::kSaved);
  EXPECT_NE(fake.writtenBytes.find("\r\nProduct=Morvane J2534 PassThru\r\nName="), std::string::npos);
}

// When encode yields nothing, the last call logged is "time", so write was never reached.
TEST(RunExport, EncodingFailureWritesNothing) {
  FakePlatform fake;
  fake.encodeFails = true;
  EXPECT_EQ(RunExport(fake.Platform()), ExportOutcome::kFailed);
  EXPECT_EQ(fake.calls.back(), "time");
}

TEST(RunExport, WriteFailureFails) {
  FakePlatform fake;
  fake.writeSucceeds = false;
  EXPECT_EQ(RunExport(fake.Platform()), ExportOutcome::kFailed);
  EXPECT_EQ(fake.writtenBytes, kFile);
}

}  // namespace
