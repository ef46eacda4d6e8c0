// DOS names on a temporary folder holding several case variants.
#include "platform/dosnames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::ListFiles;
using platform::ResolveExisting;
using platform::ResolveForCreate;

// Each test gets its own empty folder, and HOME points to it, so drive C: leads there as well.
class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char pattern[] = "/tmp/dosnames_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("HOME", root_.c_str(), 1);
    // Drive mappings set outside the test run, or by an earlier test, would otherwise redirect C:
    // or Q:.
    unsetenv("RAVEL_DRIVE_C");
    unsetenv("RAVEL_DRIVE_Q");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates missing parent folders too, so a test can name a nested file directly.
  void Touch(const std::string& relative) {
    fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
    std::ofstream(root_ + "/" + relative) << "x";
  }
  std::string In(const std::string& relative) const { return root_ + "/" + relative; }

  std::string root_;
};

TEST_F(DosNamesTest, FindsAFileWhateverItsCase) {
  Touch("parts.dbf");
  std::string path;
  EXPECT_EQ(ResolveExisting(In("PARTS.DBF"), path), 0);
  EXPECT_EQ(path, In("parts.dbf"));
}

// No case lists the asked spelling except the last, so each earlier row shows the next preference
// in line. In the third, "Parts.dbf" wins because "P" sorts before "p".
TEST_F(DosNamesTest, ChoosesAmongVariantsInAFixedOrder) {
  struct Case {
    std::vector<std::string> files;
    std::string asked, found;
  };
  const Case cases[] = {
      {{"Parts.dbf", "PARTS.DBF", "parts.dbf", "pArts.dbf"}, "parts.DBF", "PARTS.DBF"},  // upper case
      {{"pArts.dbf", "Parts.dbf", "parts.dbf"}, "PARTS.DBF", "parts.dbf"},              // lower case
      {{"pArts.dbf", "Parts.dbf"}, "PARTS.DBF", "Parts.dbf"},                           // byte order
      {{"pArts.dbf", "PARTS.DBF"}, "pArts.dbf", "pArts.dbf"},                           // exact
  };
  for (const Case& c : cases) {
    // Variants left from the previous case would win by preference: the first row's "PARTS.DBF"
    // would beat the "Parts.dbf" expected in the third.
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const std::string& f : c.files) Touch(f);
    std::string path;
    EXPECT_EQ(ResolveExisting(In(c.asked), path), 0) << c.asked;
    EXPECT_EQ(path, In(c.found)) << c.asked;
  }
}

// Q: is mapped to the Ravel folder itself, so its paths start at LETTERS, while those on C: start
// one level higher. "c:ravel" has no separator after the drive and still starts at the drive's
// directory.
TEST_F(DosNamesTest, DirectoriesBackslashesAndDrives) {
  Touch("Ravel/Letters/thanks.ltr");
  setenv("RAVEL_DRIVE_Q", In("Ravel").c_str(), 1);
  struct Case {
    std::string name;
    int status;
    std::string path;
  };
  const Case cases[] = {
      {In("RAVEL\\LETTERS\\THANKS.LTR"), 0, In("Ravel/Letters/thanks.ltr")},
      {"C:\\RAVEL\\letters\\Thanks.Ltr", 0, In("Ravel/Letters/thanks.ltr")},
      {"c:ravel\\LETTERS", 0, In("Ravel/Letters")},
      {"Q:\\LETTERS\\THANKS.LTR", 0, In("Ravel/Letters/thanks.ltr")},
      {"C:\\RAVEL\\LETTERS\\NONE.LTR", 2, ""},
      {"C:\\RAVEL\\NOWHERE\\THANKS.LTR", 3, ""},
      {"E:\\THANKS.LTR", 15, ""},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that the failing rows prove the result is cleared, not merely left
    // alone.
    std::string path = "stale";
    EXPECT_EQ(ResolveExisting(c.name, path), c.status) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
}

// An existing file keeps its own spelling, while a new one takes the name as typed. Its folder
// still gets the real spelling "Data" in both rows.
TEST_F(DosNamesTest, CreatingReplacesAMatchOrUsesTheNameAsGiven) {
  Touch("Data/parts.dbf");
  struct Case {
    std::string name;
    int status;
    std::string path;
  };
  const Case cases[] = {
      {In("DATA\\PARTS.DBF"), 0, In("Data/parts.dbf")},
      {In("DATA\\PARTS.NDX"), 0, In("Data/PARTS.NDX")},
      {In("MISSING\\PARTS.NDX"), 3, ""},
      {"X:\\PARTS.NDX", 15, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(ResolveForCreate(c.name, path), c.status) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
}

// The names left out each break a different rule: a base over eight characters, an extension over
// three, a blank, and a second dot.
TEST_F(DosNamesTest, ListsLetterFilesAsDosDoes) {
  for (const char* f : {"thanks.ltr", "REMIND.LTR", "Offer.Ltr", "toolongname.ltr", "memo.ltrx", "notes.txt",
                        "two words.ltr", "a.b.ltr", "noext"}) {
    Touch(f);
  }
  // Matches the pattern by name, but is a directory and so must not be listed.
  fs::create_directories(In("folder.ltr"));
  std::vector<std::string> names;
  EXPECT_EQ(ListFiles(In("*.ltr"), names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"OFFER.LTR", "REMIND.LTR", "THANKS.LTR"}));
  EXPECT_EQ(ListFiles("C:\\*.LTR", names), 0);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(ListFiles(In("*"), names), 0);
  // Without a dot the pattern asks for a blank extension, so "notes.txt" and the letters stay out.
  EXPECT_EQ(names, std::vector<std::string>{"NOEXT"});
  EXPECT_EQ(ListFiles(In("*.xyz"), names), 0);
  EXPECT_TRUE(names.empty());
  // The result is 3, although ResolveExisting alone would report 2 for the missing last folder.
  EXPECT_EQ(ListFiles(In("nowhere/*.ltr"), names), 3);
}

TEST(DosWildcardTest, MatchesNameAndExtensionSeparately) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.ltr", "THANKS.LTR", true},  {"*.ltr", "thanks.ltr", true}, {"*.ltr", "THANKS.LT", false},
      {"*.*", "NOEXT", true},         {"*", "NOEXT", true},          {"*", "A.TXT", false},
      {"?.LTR", "A.LTR", true},       {"?.LTR", "AB.LTR", false},    {"AB??.*", "AB.C", true},
      {"A*B.LTR", "AXYZ.LTR", true},  {"*.L?", "X.L", true},         {"CUSTOMER.DBF", "customer.dbf", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DosWildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(DosNameTest, ValidEightThreeNames) {
  // The last literal is written in two pieces because B and C are hex digits and would otherwise
  // be read as part of the \x84 escape.
  for (const char* good : {"A", "CUSTOMER.DBF", "X.L", "MY_FILE.$$$", "12345678.123", "\x84" "BC.LTR"}) {
    EXPECT_TRUE(platform::IsDosName(good)) << good;
  }
  for (const char* bad : {"", ".LTR", "NINECHARS.LTR", "A.LONG", "A.B.C", "TWO WORDS", "A.", "A+B.LTR"}) {
    EXPECT_FALSE(platform::IsDosName(bad)) << bad;
  }
}

TEST(DosNameTest, PathsOfDrivesFoldersAndANameAtTheEnd) {
  for (const char* good : {"A.LTR", "DIR\\X.LTR", "C:Y.LTR", "c:\\LETTERS\\Y.LTR", "..\\X.LTR", "\\X.LTR",
                           "A/B/C.LTR", ".\\X"}) {
    EXPECT_TRUE(platform::IsDosPath(good)) << good;
  }
  // "A\\B.LTR" has an empty folder name and "C:" has no file name. In "1:X.LTR" the digit is no
  // drive letter, so the colon stays and is refused; "A:B:C.LTR" loses one drive and fails on its
  // second colon.
  for (const char* bad : {"", ".LTR", "DIR\\.LTR", "A\\\\B.LTR", "NINECHARS\\X.LTR", "A:B:C.LTR", "1:X.LTR",
                          "A*\\X.LTR", "X\\A?.LTR", "C:"}) {
    EXPECT_FALSE(platform::IsDosPath(bad)) << bad;
  }
}

// Only ENOENT looks at the path, so the other rows leave it empty. The folder "present" exists
// through Touch and "absent" does not, which separates 2 from 3.
TEST_F(DosNamesTest, ErrnoToDosErrors) {
  Touch("present/file");
  struct Case {
    int err;
    bool writing;
    std::string path;
    int dos;
  };
  const Case cases[] = {
      {ENOENT, false, In("present/none"), 2}, {ENOENT, false, In("absent/none"), 3},
      {ENOTDIR, false, "", 3},                {EMFILE, false, "", 4},
      {ENFILE, false, "", 4},                 {EACCES, false, "", 5},
      {EPERM, true, "", 5},                   {EROFS, true, "", 5},
      {EISDIR, false, "", 5},                 {EEXIST, true, "", 80},
      {EIO, false, "", 30},                   {EIO, true, "", 29},
      {ENOSPC, true, "", 29},                 {EFBIG, true, "", 29},
      {EINVAL, false, "", 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DosErrorFromErrno(c.err, c.writing, c.path), c.dos) << c.err << " " << c.path;
  }
}

}  // namespace
