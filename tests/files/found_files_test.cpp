// The folder walk and the bounded read on real files: what a folder yields and in which order, where a
// read stops, and (outside Windows, where they can be made) every kind of file that is not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "found_files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class FoundFiles : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("found-files-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = root / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The names found below the root, relative to it, with their errors.
  std::vector<std::string> Walked() {
    std::vector<FoundFile> files;
    CollectFiles(root.native(), files);
    std::vector<std::string> names;
    for (const FoundFile& f : files) {
      std::string name = fs::path(f.path).lexically_relative(root).generic_string();
      if (!f.error.empty()) name += " (" + f.error + ")";
      names.push_back(name);
      EXPECT_FALSE(f.named) << name;
    }
    return names;
  }

  fs::path root;
};

TEST_F(FoundFiles, AFolderGivesItsCheckedFilesInNameOrderSubfoldersIncluded) {
  for (const char* name :
       {"b.mvhwid", "a.JSON", "c.txt", "d.doc", "sub/e.MvHwid", "sub/deeper/f.txt", "g.mvhwid.bak"}) {
    Write(name, "x");
  }
  EXPECT_EQ(Walked(), (std::vector<std::string>{"a.JSON", "b.mvhwid", "c.txt", "sub/deeper/f.txt", "sub/e.MvHwid"}));
}

TEST_F(FoundFiles, ANamedFileIsTakenWhateverItsNameAndAMissingOneSaysSo) {
  std::vector<FoundFile> files;
  CollectFiles(Write("mail.doc", "x").native(), files);
  CollectFiles((root / "missing.mvhwid").native(), files);
  ASSERT_EQ(files.size(), 2U);
  EXPECT_TRUE(files[0].named && files[0].error.empty());
  EXPECT_TRUE(files[1].named);
  EXPECT_EQ(files[1].error, "no such file or folder");
}

struct BoundCase {
  const char* name;
  std::size_t size;
  std::size_t limit;
  bool whole;  // read in full; otherwise nothing but its size
};

class BoundedRead : public FoundFiles, public testing::WithParamInterface<BoundCase> {};

TEST_P(BoundedRead, StopsAtTheLimit) {
  const BoundCase& c = GetParam();
  const fs::path path = Write("f.mvhwid", std::string(c.size, 'x'));
  for (const bool followLink : {false, true}) {
    const FileRead read = ReadFileBounded(path.native(), c.limit, followLink);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.size, c.size);
    EXPECT_EQ(read.bytes, c.whole ? std::string(c.size, 'x') : std::string());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BoundedRead,
                         testing::Values(BoundCase{"Empty", 0, 10, true}, BoundCase{"ExactlyTheLimit", 10, 10, true},
                                         BoundCase{"OneByteOver", 11, 10, false},
                                         BoundCase{"LargerThanTheFirstBuffer", 100000, 200000, true}),
                         [](const testing::TestParamInfo<BoundCase>& p) { return std::string(p.param.name); });

TEST_F(FoundFiles, AFolderOrAMissingFileIsNoRead) {
  FileRead read = ReadFileBounded(root.native(), 10, true);
  EXPECT_NE(read.error, "");
  EXPECT_EQ(read.bytes, "");
  read = ReadFileBounded((root / "missing").native(), 10, true);
  EXPECT_EQ(read.error, "no such file or folder");
  EXPECT_FALSE(read.notAFile);
}

#ifndef _WIN32
// `mvhwid-check - < folder`: standard input that fails to read is unreadable (exit status 2), not a
// file of another kind that is merely skipped.
TEST_F(FoundFiles, StandardInputThatCannotBeReadIsAReadError) {
  const int saved = ::dup(STDIN_FILENO);
  const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ::dup2(folder, STDIN_FILENO);
  const FileRead read = ReadFileBounded(kStandardInput, 10, true);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(folder);
  EXPECT_NE(read.error, "");
  EXPECT_FALSE(read.notAFile);
}

// A customer's unpacked archive may hold links to other customers' files, pipes that would stop the run,
// and devices that never end: each is a row of its own, and nothing is read from it.
TEST_F(FoundFiles, InAFolderOnlyRegularFilesAreReadAndLinksAreNotFollowed) {
  const fs::path target = Write("other-customer/secret.mvhwid", "secret");
  Write("box/real.mvhwid", "real");
  fs::create_symlink(target, root / "box/link.mvhwid");
  fs::create_directory_symlink(root / "other-customer", root / "box/folder-link");
  ASSERT_EQ(::mkfifo((root / "box/pipe.txt").c_str(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (root / "box/socket.json").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  std::vector<FoundFile> files;
  CollectFiles((root / "box").native(), files);
  std::vector<std::string> rows;
  for (const FoundFile& f : files) rows.push_back(fs::path(f.path).filename().string() + " " + f.error);
  EXPECT_EQ(rows, (std::vector<std::string>{"link.mvhwid a link, not followed", "pipe.txt a named pipe, not a file",
                                            "real.mvhwid ", "socket.json a socket, not a file"}));
  ::close(listening);

  // Named on the command line, a link is the user's choice; a device is still not read.
  EXPECT_EQ(ReadFileBounded((root / "box/link.mvhwid").native(), 100, true).bytes, "secret");
  const FileRead device = ReadFileBounded("/dev/zero", 100, true);
  EXPECT_TRUE(device.notAFile);
  EXPECT_EQ(device.error, kDevice);
}

// Between the listing and the read, a file can be swapped for a link to another customer's file.
TEST_F(FoundFiles, AFileSwappedForALinkAfterTheListingIsNotFollowed) {
  const fs::path target = Write("other-customer/secret.mvhwid", "secret");
  Write("box/a.mvhwid", "mine");
  std::vector<FoundFile> files;
  CollectFiles((root / "box").native(), files);
  ASSERT_EQ(files.size(), 1U);
  ASSERT_EQ(files[0].error, "");
  fs::remove(files[0].path);
  fs::create_symlink(target, files[0].path);
  const FileRead read = ReadFileBounded(files[0].path, 100, files[0].named);
  EXPECT_EQ(read.bytes, "");
  EXPECT_TRUE(read.notAFile);
  EXPECT_EQ(read.error, kLinkNotFollowed);
}

// A pipe put in place of a listed file must not block the run.
TEST_F(FoundFiles, AFileSwappedForAPipeIsNotWaitedFor) {
  Write("box/a.mvhwid", "mine");
  std::vector<FoundFile> files;
  CollectFiles((root / "box").native(), files);
  ASSERT_EQ(files.size(), 1U);
  fs::remove(files[0].path);
  ASSERT_EQ(::mkfifo(files[0].path.c_str(), 0600), 0);
  const FileRead read = ReadFileBounded(files[0].path, 100, false);
  EXPECT_TRUE(read.notAFile);
  EXPECT_EQ(read.error, kNamedPipe);
}
#endif

}  // namespace
