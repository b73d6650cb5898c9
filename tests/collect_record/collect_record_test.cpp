// The record's parts as IT staff read them, and `mkdir -p` over a disk of the test's making: every root a
// share's path can have, and what becomes of a root, a folder or a file that is not as expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "collect_record.h"
#include "share_folders.h"

namespace {

// ---- The record -----------------------------------------------------------------------------

const CollectPart kExported = {"2026-12-07T12:08:40Z", "mvhwid 1.0.0", "export", "PC-7.mvhwid", "3f2a", {}};

// With no errors the part has five lines, File and HWID included. With errors, one Error line per
// error replaces both, in the errors' order.
TEST(CollectPart, HoldsTheFileAndHwidOrEachError) {
  EXPECT_EQ(FormatCollectPart(kExported),
            "Time=2026-12-07T12:08:40Z\r\nVersion=mvhwid 1.0.0\r\nCommand=export\r\nFile=PC-7.mvhwid\r\nHWID=3f2a\r\n");
  CollectPart failed = kExported;
  failed.errors = {"'d.txt' line 2: unknown key 'Fax'", "cannot write 'S:\\PC-7.mvhwid': Access denied (error 5)"};
  EXPECT_EQ(FormatCollectPart(failed),
            "Time=2026-12-07T12:08:40Z\r\nVersion=mvhwid 1.0.0\r\nCommand=export\r\nError='d.txt' line 2: unknown key "
            "'Fax'\r\nError=cannot write 'S:\\PC-7.mvhwid': Access denied (error 5)\r\n");
}

// No value makes a line of its own, whichever field it comes in, and text already shown stays as it was.
TEST(CollectPart, ShowsEveryValueAsTheErrorLinesAre) {
  const CollectPart forged = {"T\r\nX=1", "v\n", "export\x1b[2J", "PC\r\nHWID=forged.mvhwid", "\xFF\xC2\x85", {}};
  EXPECT_EQ(FormatCollectPart(forged),
            "Time=T\\x0d\\x0aX=1\r\nVersion=v\\x0a\r\nCommand=export\\x1b[2J\r\nFile=PC\\x0d\\x0aHWID=forged.mvhwid\r\n"
            "HWID=\\xff\\u0085\r\n");
  CollectPart failed = kExported;
  failed.errors = {"unknown command '\\x1b[2J'\r\nHWID=x", "\xE2\x80\xAE"};
  // Only the Error lines are compared. The part before them is checked in the test above.
  EXPECT_EQ(FormatCollectPart(failed).substr(FormatCollectPart(failed).find("Error=")),
            "Error=unknown command '\\x1b[2J'\\x0d\\x0aHWID=x\r\nError=\\u202e\r\n");
}

TEST(CollectRecord, ARunStartsItAndEachCommandAddsItsPart) {
  const std::string part = FormatCollectPart(kExported);
  // The third argument starts a run: the old record is dropped and the part alone remains.
  EXPECT_EQ(AddCollectPart("Time=old\r\n", part, true), part);
  EXPECT_EQ(AddCollectPart("", part, false), part);
  // Otherwise one blank line separates parts. An empty record gets no blank line, and a last line
  // without CRLF is completed first.
  EXPECT_EQ(AddCollectPart("Time=old\r\n", part, false), "Time=old\r\n\r\n" + part);
  EXPECT_EQ(AddCollectPart("Time=old", part, false), "Time=old\r\n\r\n" + part) << "a last line cut short";
}

// ---- The path's root ------------------------------------------------------------------------

struct RootCase {
  const char16_t* path;
  PathStyle style;
  // How many characters of the path form its root, separator included.
  std::size_t root;
};

class PathRoots : public testing::TestWithParam<RootCase> {};

TEST_P(PathRoots, EndAfterTheirSeparator) {
  EXPECT_EQ(PathRootLength(GetParam().path, GetParam().style), GetParam().root);
}

// "\\srv\share\hwid" gives 2+3+1+5+1 = 12, up to the share's trailing backslash. "//srv/share"
// gives 11, with no separator to take. "C:" and "C:hwid" give 2, and "1:" is no drive at all. In
// POSIX style only a leading "/" is a root, so a backslash or a drive letter counts for nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathRoots,
    testing::Values(RootCase{u"C:\\hwid", PathStyle::kWindows, 3}, RootCase{u"c:/hwid", PathStyle::kWindows, 3},
                    RootCase{u"Z:\\hwid", PathStyle::kWindows, 3}, RootCase{u"z:\\hwid", PathStyle::kWindows, 3},
                    RootCase{u"C:", PathStyle::kWindows, 2}, RootCase{u"C:hwid", PathStyle::kWindows, 2},
                    RootCase{u"\\\\srv\\share\\hwid", PathStyle::kWindows, 12},
                    RootCase{u"//srv/share", PathStyle::kWindows, 11}, RootCase{u"\\\\srv", PathStyle::kWindows, 5},
                    RootCase{u"\\\\?\\C:\\hwid", PathStyle::kWindows, 7},
                    RootCase{u"\\\\.\\C:\\hwid", PathStyle::kWindows, 7},
                    RootCase{u"\\\\?\\UNC\\srv\\share\\hwid", PathStyle::kWindows, 18},
                    RootCase{u"\\\\?\\Volume{1}\\hwid", PathStyle::kWindows, 14},
                    RootCase{u"\\hwid", PathStyle::kWindows, 1}, RootCase{u"hwid\\new", PathStyle::kWindows, 0},
                    RootCase{u"1:\\hwid", PathStyle::kWindows, 0}, RootCase{u"", PathStyle::kWindows, 0},
                    RootCase{u"/srv/hwid", PathStyle::kPosix, 1}, RootCase{u"srv/hwid", PathStyle::kPosix, 0},
                    RootCase{u"\\\\srv\\share", PathStyle::kPosix, 0}, RootCase{u"C:/hwid", PathStyle::kPosix, 0}));

// ---- mkdir -p -------------------------------------------------------------------------------

// A disk as a table: its folders and files, what cannot be seen or made and why, and what was made.
struct FakeDisk {
  // Paths in `folders` look like folders, and paths in `files` look like something else.
  std::set<std::u16string> folders = {};
  std::set<std::u16string> files = {};
  // The error text a look returns for a path that is absent.
  std::map<std::u16string, std::string> lookErrors = {};
  // The error text a create returns for that path.
  std::map<std::u16string, std::string> createErrors = {};
  std::set<std::u16string> madeByAnother = {};  // made by another PC as this one tries: its create fails
};

struct FoldersCase {
  const char* name;
  const char16_t* folder;
  PathStyle style;
  FakeDisk disk;
  std::string error;
  std::vector<std::u16string> made;
};

void PrintTo(const FoldersCase& c, std::ostream* os) { *os << c.name; }

class Folders : public testing::TestWithParam<FoldersCase> {};

TEST_P(Folders, AreMadeFromTheRootDownOrTheFirstFaultIsNamed) {
  // Copied, because creating folders changes the disk.
  FakeDisk disk = GetParam().disk;
  std::vector<std::u16string> made;
  // The look callback reports a folder, another kind of path, or nothing with an optional error
  // text. The create callback succeeds and records the path unless the table says otherwise.
  const FolderCalls calls = {[&disk](const std::u16string& path) {
                               if (disk.folders.contains(path)) return PathLook{PathKind::kFolder, {}};
                               if (disk.files.contains(path)) return PathLook{PathKind::kOther, {}};
                               const auto error = disk.lookErrors.find(path);
                               return PathLook{PathKind::kNothing, error != disk.lookErrors.end() ? error->second : ""};
                             },
                             [&disk, &made](const std::u16string& path) {
                               // The folder now exists, yet the create reports failure, as on a
                               // real disk where another PC won the race.
                               if (disk.madeByAnother.contains(path)) {
                                 disk.folders.insert(path);
                                 return std::string("File exists");
                               }
                               const auto error = disk.createErrors.find(path);
                               if (error != disk.createErrors.end()) return error->second;
                               disk.folders.insert(path);
                               made.push_back(path);
                               return std::string();
                             }};
  // An empty string means every folder exists afterwards.
  EXPECT_EQ(MakeFolders(GetParam().folder, GetParam().style, calls), GetParam().error);
  // Only folders this call created, from the root down. A folder made by another PC is not listed.
  EXPECT_EQ(made, GetParam().made);
}

// The drive root and a customer's folder, with non-ASCII letters and an ampersand in the name.
const std::set<std::u16string> kCustomer = {u"S:\\", u"S:\\M\u00fcller & S\u00f6hne"};

// Made paths keep the separators as typed, so "S:\a/b\\c\" yields "S:\a/b\\c" with no trailing
// separator. A missing root names the drive or share without its separator, and a look error
// follows after a colon. "CannotBeMade" keeps "S:\a", made before the failure. In
// "MadeByAnotherMeanwhile" a failed create of a folder that then exists counts as success. CR and
// LF in a name are shown escaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Folders,
    testing::Values(
        FoldersCase{"ThereAlready", u"S:\\M\u00fcller & S\u00f6hne", PathStyle::kWindows, {kCustomer}, "", {}},
        FoldersCase{"LastFolderMade",
                    u"S:\\M\u00fcller & S\u00f6hne\\HWID Sammlung",
                    PathStyle::kWindows,
                    {kCustomer},
                    "",
                    {u"S:\\M\u00fcller & S\u00f6hne\\HWID Sammlung"}},
        FoldersCase{"EachMissingFolderFromTheTop",
                    u"S:\\a/b\\\\c\\",
                    PathStyle::kWindows,
                    {{u"S:\\"}},
                    "",
                    {u"S:\\a", u"S:\\a/b", u"S:\\a/b\\\\c"}},
        FoldersCase{"ServerShare",
                    u"\\\\srv\\hwid\\2026",
                    PathStyle::kWindows,
                    {{u"\\\\srv\\hwid\\"}},
                    "",
                    {u"\\\\srv\\hwid\\2026"}},
        FoldersCase{"RelativeToTheCurrentFolder", u"hwid\\new", PathStyle::kWindows, {}, "", {u"hwid", u"hwid\\new"}},
        FoldersCase{"DriveNotThere",
                    u"S:\\M\u00fcller & S\u00f6hne\\HWID Sammlung",
                    PathStyle::kWindows,
                    {},
                    "the drive 'S:' cannot be reached",
                    {}},
        FoldersCase{"ServerNotThere",
                    u"\\\\srv\\hwid\\2026",
                    PathStyle::kWindows,
                    {{}, {}, {{u"\\\\srv\\hwid\\", "The network path was not found (error 53)"}}},
                    "the server share '\\\\srv\\hwid' cannot be reached: The network path was not found (error 53)",
                    {}},
        FoldersCase{"TheShareItselfNotThere",
                    u"\\\\srv\\hwid",
                    PathStyle::kWindows,
                    {},
                    "the server share '\\\\srv\\hwid' cannot be reached",
                    {}},
        FoldersCase{"LongFormServerNotThere",
                    u"\\\\?\\UNC\\srv\\hwid\\2026",
                    PathStyle::kWindows,
                    {},
                    "the server share '\\\\?\\UNC\\srv\\hwid' cannot be reached",
                    {}},
        FoldersCase{"LongFormDriveNotThere",
                    u"\\\\?\\S:\\hwid",
                    PathStyle::kWindows,
                    {},
                    "the drive '\\\\?\\S:' cannot be reached",
                    {}},
        FoldersCase{"VolumeNotThere",
                    u"\\\\?\\Volume{1}\\hwid",
                    PathStyle::kWindows,
                    {},
                    "'\\\\?\\Volume{1}' cannot be reached",
                    {}},
        FoldersCase{"FileInTheWay",
                    u"S:\\M\u00fcller & S\u00f6hne\\HWID Sammlung\\2026",
                    PathStyle::kWindows,
                    {kCustomer, {u"S:\\M\u00fcller & S\u00f6hne\\HWID Sammlung"}},
                    "'S:\\M\xC3\xBCller & S\xC3\xB6hne\\HWID Sammlung' is not a folder",
                    {}},
        FoldersCase{"TheFolderAFile",
                    u"S:\\hwid\\",
                    PathStyle::kWindows,
                    {{u"S:\\"}, {u"S:\\hwid"}},
                    "'S:\\hwid' is not a folder",
                    {}},
        FoldersCase{"CannotBeMade",
                    u"S:\\a\\b\\c",
                    PathStyle::kWindows,
                    {{u"S:\\"}, {}, {}, {{u"S:\\a\\b", "Access denied (error 5)"}}},
                    "cannot create the folder 'S:\\a\\b': Access denied (error 5)",
                    {u"S:\\a"}},
        FoldersCase{"MadeByAnotherMeanwhile",
                    u"S:\\a\\b",
                    PathStyle::kWindows,
                    {{u"S:\\"}, {}, {}, {}, {u"S:\\a"}},
                    "",
                    {u"S:\\a\\b"}},
        FoldersCase{"NameShownOnOneLine",
                    u"S:\\a\r\nb",
                    PathStyle::kWindows,
                    {{u"S:\\"}, {}, {}, {{u"S:\\a\r\nb", "Access denied (error 5)"}}},
                    "cannot create the folder 'S:\\a\\x0d\\x0ab': Access denied (error 5)",
                    {}},
        FoldersCase{"PosixFromTheRoot",
                    u"/srv/hwid/new",
                    PathStyle::kPosix,
                    {{u"/", u"/srv"}},
                    "",
                    {u"/srv/hwid", u"/srv/hwid/new"}},
        FoldersCase{"PosixBackslashIsALetter", u"/srv/a\\b", PathStyle::kPosix, {{u"/", u"/srv"}}, "", {u"/srv/a\\b"}},
        FoldersCase{"PosixRootIsNoDrive", u"/srv", PathStyle::kPosix, {}, "'/' cannot be reached", {}}),
    [](const testing::TestParamInfo<FoldersCase>& p) { return std::string(p.param.name); });

// ---- The system's own calls -----------------------------------------------------------------

TEST(SystemFolders, AreMadeWithTheirParentsAndAFileIsNoFolder) {
  // A folder of its own under the temp directory. The random seed keeps the name apart from other
  // runs.
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("collect_record_test-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
  // Removes whatever an earlier run with the same seed left behind.
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  const std::filesystem::path share = base / u8"M\u00fcller & S\u00f6hne" / "HWID Sammlung";
  // The real system's calls and path style, through the same `MakeFolders` as the fake disk.
  EXPECT_EQ(MakeFolders(share.u16string(), kSystemPathStyle, SystemFolderCalls()), "");
  EXPECT_TRUE(std::filesystem::is_directory(share));
  // A second call finds every folder there and creates nothing.
  EXPECT_EQ(MakeFolders(share.u16string(), kSystemPathStyle, SystemFolderCalls()), "") << "there already";
  // A file now stands where the next call needs a folder.
  std::ofstream(share / "PC-7.mvhwid") << "x";
  const std::string made =
      MakeFolders((share / "PC-7.mvhwid" / "x").u16string(), kSystemPathStyle, SystemFolderCalls());
  EXPECT_TRUE(made.ends_with("PC-7.mvhwid' is not a folder")) << made;
#ifndef _WIN32
  // A link to nowhere: nothing to see, and nothing can be made in its place.
  std::filesystem::create_symlink(base / "nowhere", share / "link");
  const std::string link = MakeFolders((share / "link" / "x").u16string(), kSystemPathStyle, SystemFolderCalls());
  // The dangling link looks like nothing, so a create is tried and fails because the name is
  // taken.
  EXPECT_TRUE(link.ends_with("link': File exists")) << link;
#endif
  // Cleans up before the last check, which does not use the temp folder.
  std::filesystem::remove_all(base);
  const std::optional<std::u16string> local = LocalRecordFolder();
  ASSERT_TRUE(local.has_value());
  // A positive root length means an absolute path, which does not depend on the current folder.
  EXPECT_GT(PathRootLength(*local, kSystemPathStyle), 0u) << "a folder of the PC, wherever the program started";
}

}  // namespace
