// Two runs at one ledger, on this platform's real file and lock (flock natively, a byte-range lock under
// Windows): a reader beside a writer that has half a line out, and a second writer that waits for the
// first and then appends after its line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ledger.h"
#include "licence_tool.h"

namespace {

namespace fs = std::filesystem;

// A received file that gave no licence: the shortest record a desk writes.
std::string RefusalLine(char digit, const std::string& previousLine) {
  const std::string name = std::string("mailbox/PC-") + digit + ".mvhwid";
  return LedgerReceivedLine({{name, std::string(64, digit)}, "", "not a request"}, LedgerLineSha256(previousLine));
}

class LedgerLock : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("ledger-lock-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root);
    ledger = root / "ledger.jsonl";
    std::ofstream(ledger, std::ios::binary) << header;
  }
  void TearDown() override { fs::remove_all(root); }

  LedgerOpening Open(LedgerAccess access) const { return system.openLedger(ledger.native(), access); }

  LicenceToolSystem system = MakeLicenceToolSystem();
  const std::string header = LedgerHeaderLine("0123456789abcdef", "2026-12-07T08:00:00Z");
  fs::path root;
  fs::path ledger;
};

TEST_F(LedgerLock, AReaderBesideAWriterWithHalfALineOutReadsTheWholeLines) {
  LedgerOpening writer = Open(LedgerAccess::kWrite);
  ASSERT_EQ(writer.error, "");
  ASSERT_TRUE(writer.file);
  EXPECT_FALSE(writer.inUse);
  const std::string first = RefusalLine('a', header);
  ASSERT_EQ(writer.file->Append(first), "");
  const std::string second = RefusalLine('b', first);
  ASSERT_EQ(writer.file->Append(second.substr(0, second.size() / 2)), "");

  // A reader reads what is there, and stops the writer in nothing.
  const LedgerOpening reader = Open(LedgerAccess::kRead);
  ASSERT_EQ(reader.error, "");
  EXPECT_TRUE(reader.inUse);
  EXPECT_FALSE(reader.file);
  EXPECT_EQ(reader.bytes, header + first + second.substr(0, second.size() / 2));

  const LedgerReading whole = ReadLedger(reader.bytes, /*stopAtLastWholeLine=*/reader.inUse, 1);
  EXPECT_EQ(whole.error, "");
  EXPECT_FALSE(whole.cutOff);
  EXPECT_EQ(whole.lines, 2U);
  EXPECT_EQ(whole.wholeBytes, (header + first).size());
  EXPECT_EQ(whole.state.received.size(), 1U);

  // The writer goes on as if nobody had read.
  ASSERT_EQ(writer.file->Append(second.substr(second.size() / 2)), "");
  writer.file.reset();
  const LedgerOpening after = Open(LedgerAccess::kRead);
  EXPECT_FALSE(after.inUse) << "the writer's lock outlived it";
  EXPECT_EQ(after.bytes, header + first + second);
  EXPECT_EQ(ReadLedger(after.bytes, false, 1).error, "");
}

TEST_F(LedgerLock, ASecondWriterWaitsForTheFirstAndAppendsAfterItsLine) {
  LedgerOpening first = Open(LedgerAccess::kWrite);
  ASSERT_TRUE(first.file) << first.error;
  const std::string firstLine = RefusalLine('a', header);
  ASSERT_EQ(first.file->Append(firstLine.substr(0, firstLine.size() / 2)), "");

  std::atomic<bool> trying{false};
  std::atomic<bool> released{false};
  bool releasedBeforeItGotIn = false;
  LedgerOpening second;
  std::thread waiter([&] {
    trying = true;
    second = Open(LedgerAccess::kWrite);
    releasedBeforeItGotIn = released;
    if (!second.file) return;
    // As the desk does: the next line names the last whole line the writer read.
    const LedgerReading read = ReadLedger(second.bytes, false, 1);
    if (!read.error.empty()) return;
    second.file->Append(
        LedgerReceivedLine({{"mailbox/PC-b.mvhwid", std::string(64, 'b')}, "", "not a request"}, read.lastLineSha256));
    second.file.reset();
  });
  while (!trying) std::this_thread::yield();
  // The waiter tries every 20 ms for 2 s: a few of its tries fail before the line is done, and it gets the
  // ledger long before it would give up.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(first.file->Append(firstLine.substr(firstLine.size() / 2)), "");
  released = true;
  first.file.reset();
  waiter.join();

  ASSERT_EQ(second.error, "");
  EXPECT_FALSE(second.inUse);
  EXPECT_TRUE(releasedBeforeItGotIn) << "the second writer did not wait for the first";
  EXPECT_EQ(second.bytes, header + firstLine) << "the second writer read before it held the ledger";

  const LedgerOpening after = Open(LedgerAccess::kRead);
  const LedgerReading whole = ReadLedger(after.bytes, false, 1);
  EXPECT_EQ(whole.error, "");
  EXPECT_EQ(whole.lines, 3U);
  EXPECT_EQ(whole.state.received.size(), 2U);
}

TEST_F(LedgerLock, AWriterThatFindsTheLedgerHeldTooLongGivesUpWithoutTouchingIt) {
  const LedgerOpening first = Open(LedgerAccess::kWrite);
  ASSERT_TRUE(first.file) << first.error;
  const LedgerOpening second = Open(LedgerAccess::kWrite);
  EXPECT_FALSE(second.file);
  EXPECT_TRUE(second.inUse);
  EXPECT_EQ(second.error, "in use by another run");
  std::ifstream in(ledger, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), header);
}

}  // namespace
