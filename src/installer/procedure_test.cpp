/*
 * Drives InstallProg and the copy, unpack and edit routines with scripted keys, on real files in a
 * temporary tree. The keys have to be scripted before the routine that reads them runs. A
 * RecordingBackend alive during the run keeps the screen as it stood at each key read, and the
 * tests pick those screens by index to check prompts, messages and colours. Results on disk are
 * checked by comparing bytes with the source folder. The current directory and HOME belong to the
 * whole process, so the fixture changes both for a test and puts them back afterwards.
 */
#include "installer/procedure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/pack.h"
#include "installer/screen.h"
#include "installer/test_support.h"
#include "installer/windows.h"
#include "platform/keys.h"

namespace ravel::installer {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using testing::TextIn;

// A file that cannot be opened reads as an empty string, the same as an empty file; where the
// difference matters, the tests ask fs::exists.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// function returns. An existing file is replaced.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Ten distribution files in a temporary current directory, HOME another temporary directory (drive C:).
class ProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's tree; the
    // removal below clears what an earlier run with the same id left.
    root_ = fs::temp_directory_path() / ("installer_test_" + std::to_string(getpid()));
    fs::remove_all(root_);
    source_ = root_ / "dist";
    home_ = root_ / "home";
    fs::create_directories(source_);
    fs::create_directories(home_);
    old_cwd_ = fs::current_path();
    fs::current_path(source_);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    // The table ends at an entry with an empty source name. Each content starts with the file's
    // own name, so a copy under the wrong name is noticed.
    for (const FileEntry* entry = FileStruct; !entry->source.empty(); ++entry) {
      std::string bytes = std::string(entry->source) + "\n";
      // Both i and the size grow, so the value climbs by 32 a step: for RAVEL.EXE, ten bytes with
      // its newline, it runs 10, 42, 74 and so on, repeating after eight bytes. Values above 127
      // are among them.
      for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>((i * 31 + bytes.size()) & 0xFF));
      WriteAll(source_ / std::string(entry->source), bytes);
    }
    // A newly created file gets no execute bits by itself, so the mode check in the first test
    // passes only if the copy carries the mode over.
    fs::permissions(source_ / "RAVEL.EXE", fs::perms(0755));
    testing::FreshScreen();
    ResetInstall();
    win_make(1, 1, 78, 23, kDoubleFrame, "", 23, 23);  // the main window under the install window
  }
  void TearDown() override {
    // Leaves the source folder first, since it lies inside the tree removed below.
    fs::current_path(old_cwd_);
    setenv("HOME", old_home_.c_str(), 1);
    fs::remove_all(root_);
  }

  // Keys: clear the suggested path, type path, Enter.
  static std::string Path(const std::string& path) {
    // One Backspace for each character of the suggestion; one more would ring the bell and add a
    // key read, shifting the screen indexes the tests use.
    return std::string(std::strlen(kDefaultPath), '\b') + path + "\r";
  }

  // Names under HOME, to see that nothing changed.
  std::vector<std::string> HomeTree() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) names.push_back(entry.path().string());
    // Directory iteration has no fixed order, so two listings compare equal only after sorting.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Expects the first count entries of the table byte for byte in the folder and the later ones
  // absent, which also shows that files are installed in table order and that the installation
  // stopped where it should.
  void ExpectInstalled(const fs::path& folder, int count) const {
    int i = 0;
    for (const FileEntry* entry = FileStruct; !entry->source.empty(); ++entry, ++i) {
      const fs::path target = folder / std::string(entry->target);
      if (i < count) {
        // Compared inside EXPECT_TRUE so that a mismatch prints the path rather than thousands of
        // binary bytes.
        EXPECT_TRUE(ReadAll(target) == ReadAll(source_ / std::string(entry->source))) << target;
      } else {
        EXPECT_FALSE(fs::exists(target)) << target;
      }
    }
  }

  fs::path root_, source_, home_, old_cwd_;
  std::string old_home_;
};

TEST_F(ProcedureTest, InstallsIntoANewNestedFolder) {
  testing::RecordingBackend recorder;
  // The y answers the question about the missing folder; the x is the key that closes the final
  // message.
  platform::ScriptKeys(Path("C:\\A\\B\\C") + "y" + "x");
  EXPECT_EQ(InstallProg(), 0);

  ExpectInstalled(home_ / "A" / "B" / "C", 10);
  EXPECT_EQ(fs::status(home_ / "A" / "B" / "C" / "RAVEL.EXE").permissions() & fs::perms::all, fs::perms(0755));
  // The reads: 8 Backspaces and 8 characters, Enter, the question, the closing key.
  ASSERT_EQ(recorder.seen.size(), 19u);
  const platform::Screen& question = recorder.seen[17];
  const std::string asked = "C:\\A\\B\\C Does not exist create it y/n ?";
  // The question is centred on its own length: 39 characters give column 1 + 40 - 19 = 22.
  EXPECT_EQ(TextIn(question, 19, 1 + 40 - static_cast<int>(asked.size()) / 2, asked.size()), asked);
  const platform::Screen& done = recorder.seen[18];
  // The line is 41 characters long and the last four blanks matter: the CUSTOMER.NDX line written
  // earlier in the same place is 45 long, and its tail must be gone.
  EXPECT_EQ(TextIn(done, 19, 6, 45), "Copying SAMPLE.LTR to C:\\A\\B\\C\\SAMPLE.LTR    ");
  EXPECT_EQ(TextIn(done, 19, 66, 9), "COMPLETE!");
  EXPECT_EQ(TextIn(done, 23, 16, 48), "Installation is COMPLETE!  --- Press Any Key ---");
  EXPECT_EQ(testing::AttrIn(done, 23, 16), 31);
  EXPECT_EQ(TextIn(done, 3, 21, 40), "Welcome to RAVEL Install Program Ver 1.5");
  EXPECT_EQ(testing::AttrIn(done, 3, 21), 27);
  // The install window is gone, the main window back.
  EXPECT_EQ(screen_state.count, 1);
  EXPECT_EQ(platform::CharAt(23, 16), ' ');
}

TEST_F(ProcedureTest, EscapeAtThePathPromptChangesNothing) {
  const std::vector<std::string> before = HomeTree();
  // Typing appends to the suggestion, so the field holds C:\RAVEL\NEW when Esc abandons it.
  platform::ScriptKeys("\\NEW\x1b");
  EXPECT_EQ(InstallProg(), -1);
  EXPECT_EQ(HomeTree(), before);
  EXPECT_EQ(screen_state.count, 1);
}

TEST_F(ProcedureTest, DecliningTheNewFolderAsksForThePathAgain) {
  testing::RecordingBackend recorder;
  platform::ScriptKeys("\rn\x1b");
  EXPECT_EQ(InstallProg(), -1);
  EXPECT_FALSE(fs::exists(home_ / "RAVEL"));
  // One read each for the path, the question and the path again.
  ASSERT_EQ(recorder.seen.size(), 3u);
  EXPECT_EQ(TextIn(recorder.seen[1], 19, 1 + 40 - 39 / 2, 39), "C:\\RAVEL Does not exist create it y/n ?");
  // The prompt again, with the suggestion and the question gone.
  EXPECT_EQ(TextIn(recorder.seen[2], 14, 25, 8), "C:\\RAVEL");
  EXPECT_EQ(TextIn(recorder.seen[2], 19, 2, 78), std::string(78, ' '));
}

TEST_F(ProcedureTest, MissingSourceFileStopsTheList) {
  fs::remove(source_ / "CUSTOMER.NDX");
  // The folder exists, so no question is asked and the script needs no y.
  fs::create_directories(home_ / "RAVEL");
  testing::RecordingBackend recorder;
  platform::ScriptKeys("\rx");
  // The result is 0 although a file failed: -1 stands for leaving at the path prompt, and a failed
  // copy shows only in the messages.
  EXPECT_EQ(InstallProg(), 0);
  // CUSTOMER.NDX is the seventh entry, so six files are in place and nothing after it was tried.
  ExpectInstalled(home_ / "RAVEL", 6);
  const platform::Screen& done = recorder.seen.back();
  EXPECT_EQ(TextIn(done, 19, 6, 45), "Copying CUSTOMER.NDX to C:\\RAVEL\\CUSTOMER.NDX");
  // The two trailing blanks make the text as long as COMPLETE!, so letters left from the previous
  // file's result would be seen.
  EXPECT_EQ(TextIn(done, 19, 66, 9), "FAILED!  ");
  EXPECT_EQ(TextIn(done, 23, 16, 43), "Installation FAILED!  --- Press Any Key ---");
}

TEST_F(ProcedureTest, PathsFindFoldersAndFilesWithoutRegardToCase) {
  fs::create_directories(home_ / "Ravel");
  fs::rename(source_ / "ORDER.FRM", source_ / "order.frm");
  // There is no y in the script: c:\ravel has to find the folder Ravel, or the x would be taken as
  // the answer to the question.
  platform::ScriptKeys(Path("c:\\ravel") + "x");
  EXPECT_EQ(InstallProg(), 0);
  EXPECT_FALSE(fs::exists(home_ / "RAVEL"));
  // The source is found as order.frm, while the target is created under the name in the table.
  EXPECT_TRUE(ReadAll(home_ / "Ravel" / "ORDER.FRM") == ReadAll(source_ / "order.frm"));
  EXPECT_TRUE(fs::exists(home_ / "Ravel" / "SAMPLE.LTR"));
}

TEST_F(ProcedureTest, LinuxPathsWorkAsTyped) {
  // The whole path has to fit the field's kPathLimit characters, so the temporary directory's own
  // path must be short.
  const fs::path target = root_ / "opt" / "ravel";
  platform::ScriptKeys(Path(target.string()) + "y" + "x");
  EXPECT_EQ(InstallProg(), 0);
  ExpectInstalled(target, 10);
}

TEST_F(ProcedureTest, PathEndingWithABackslashIsAccepted) {
  platform::ScriptKeys(Path("C:\\NEW\\") + "y" + "x");
  EXPECT_EQ(InstallProg(), 0);
  ExpectInstalled(home_ / "NEW", 10);
}

TEST_F(ProcedureTest, FolderThatCannotBeMadeAsksForThePathAgain) {
  WriteAll(home_ / "FILE", "a file");
  testing::RecordingBackend recorder;
  // A plain file stands where the parent folder would be, so creating SUB fails even after the y.
  // The last recorded screen is then the path prompt waiting for Esc.
  platform::ScriptKeys(Path("C:\\FILE\\SUB") + "y" + "\x1b");
  EXPECT_EQ(InstallProg(), -1);
  const platform::Screen& again = recorder.seen.back();
  // The message takes columns 16 to 39. The 42-character question stood in columns 20 to 61, so
  // the blanks up to column 63 show that its rest was cleared.
  EXPECT_EQ(TextIn(again, 19, 16, 48), "Error Creating Directory                        ");
  // The blank behind the suggestion is where the longer rejected path would show through.
  EXPECT_EQ(TextIn(again, 14, 25, 9), "C:\\RAVEL ");
  EXPECT_EQ(ReadAll(home_ / "FILE"), "a file");
}

TEST_F(ProcedureTest, PlainFileCountsAsAnExistingFolder) {
  WriteAll(home_ / "RAVEL", "a file");
  // No question is asked, because something named RAVEL exists. The copies then have no folder to
  // go to, and the file must come through unchanged.
  platform::ScriptKeys("\rx");
  EXPECT_EQ(InstallProg(), 0);
  EXPECT_EQ(ReadAll(home_ / "RAVEL"), "a file");
}

TEST_F(ProcedureTest, InstallingIntoTheCurrentFolderKeepsTheFiles) {
  // Source and target are the same file here; opening the target for writing before noticing that
  // would empty the source.
  platform::ScriptKeys(Path(source_.string()) + "x");
  EXPECT_EQ(InstallProg(), 0);
  EXPECT_EQ(ReadAll(source_ / "RAVEL.EXE").substr(0, 10), "RAVEL.EXE\n");
}

TEST_F(ProcedureTest, EditFieldActsAtTheEndOfTheText) {
  struct Case {
    const char* name;
    std::string keys;
    std::string result;
    std::string shown;  // the field's text at the end
    int bells;
  };
  const std::string left(keys::kLeft);
  const std::string home(keys::kHome);
  const std::string end(keys::kEnd);
  // The suggestion's 8 characters and 47 more make the limit of 55. Of the 60 typed in the case
  // below, 47 fit and the other 13 each ring the bell.
  const std::string zs = "C:\\RAVEL" + std::string(47, 'Z');
  const Case cases[] = {
      {"Enter keeps the suggestion", "\r", "C:\\RAVEL", "C:\\RAVEL", 0},
      {"Backspace and type", "\b\bEN\r", "C:\\RAVEN", "C:\\RAVEN", 0},
      {"typing after Left still appends", left + left + "X\r", "C:\\RAVELX", "C:\\RAVELX", 0},
      {"Home, Left at the start beeps", home + left + end + "\r", "C:\\RAVEL", "C:\\RAVEL", 1},
      {"Backspace on an empty text beeps", std::string(9, '\b') + "D:\r", "D:", "D:", 1},
      {"trailing blanks go", "   \r", "C:\\RAVEL", "C:\\RAVEL", 0},
      {"at most 55 characters", std::string(60, 'Z') + "\r", zs, zs, 13},
      {"Esc gives an empty text", "AB\x1b", "", "C:\\RAVELAB", 0},
      {"control characters are refused", "\t\r", "C:\\RAVEL", "C:\\RAVEL", 1},
  };
  for (const Case& c : cases) {
    // Each case gets a new screen and window, so neither the text nor the bell count carries over
    // from the one before.
    testing::FreshScreen();
    win_make(1, 1, 78, 23, kDoubleFrame, "", 31, 24);
    platform::ScriptKeys(c.keys);
    EXPECT_EQ(IO_EditString(22, 13, kDefaultPath), c.result) << c.name;
    EXPECT_EQ(platform::headless.bells, c.bells) << c.name;
    std::string shown = c.shown;
    // Padding to the full field width makes the comparison cover the cells behind the text, where
    // deleted characters could linger. After Esc the typed text still stands on the screen
    // although the result is empty.
    shown.resize(kPathLimit, ' ');
    EXPECT_EQ(platform::TextAt(14, 25, kPathLimit), shown) << c.name;
  }
  // Looks at the screen of the last case: the field's 55 cells run from column 25 to 79, and
  // column 80 already has the window's colour.
  EXPECT_EQ(platform::AttrAt(14, 25), 120);
  EXPECT_EQ(platform::AttrAt(14, 79), 120);
  EXPECT_EQ(platform::AttrAt(14, 80), 31);
  EXPECT_EQ(platform::screen.cursor.start, 0);  // the block cursor
}

TEST_F(ProcedureTest, UnpackingRestoresAPackedFile) {
  const std::string plain = ReadAll(source_ / "TUTORIAL.DOC") + std::string(30000, 'x');
  std::string packed;
  StringSource in(plain);
  StringSink out(packed);
  ASSERT_EQ(encode(in, out), PackStatus::kOk);
  WriteAll(source_ / "TUTORIAL.PAK", packed);
  WriteAll(source_ / "CUT.PAK", packed.substr(0, 1));

  PackStatus status = PackStatus::kOk;
  // The return value says whether the file was unpacked, the status whether the packed data was at
  // fault; a file that cannot be opened or written gives 0 with the status still kOk.
  EXPECT_EQ(IO_UnPackFile("TUTORIAL.PAK", "C:\\TUTORIAL.DOC", status), 1);
  EXPECT_EQ(status, PackStatus::kOk);
  EXPECT_TRUE(ReadAll(home_ / "TUTORIAL.DOC") == plain);

  EXPECT_EQ(IO_UnPackFile("CUT.PAK", "C:\\CUT.DOC", status), 0);
  EXPECT_EQ(status, PackStatus::kUnexpectedEnd);

  // Cut in the middle: what was unpacked before the end stays in the target.
  WriteAll(source_ / "HALF.PAK", packed.substr(0, packed.size() / 2));
  // Set back so that the check below cannot pass on the value left by CUT.PAK.
  status = PackStatus::kOk;
  EXPECT_EQ(IO_UnPackFile("HALF.PAK", "C:\\HALF.DOC", status), 0);
  EXPECT_EQ(status, PackStatus::kUnexpectedEnd);
  const std::string half = ReadAll(home_ / "HALF.DOC");
  EXPECT_GT(half.size(), 0u);
  EXPECT_LT(half.size(), plain.size());
  EXPECT_TRUE(plain.compare(0, half.size(), half) == 0);
}

// The streams, with the `nth` write or close from now on failing (as on a full disk, the close then
// failing to write out what the stream had buffered).
class FailingTargets final : public TargetFiles {
 public:
  enum class Call { kWrite, kClose };
  // Puts itself in place for its own lifetime, and the destructor takes it out again. The
  // destructor does not bring back an earlier object, so two of these must not overlap.
  FailingTargets(Call call, int nth) : call_(call), left_(nth) { SetTargetFiles(this); }
  ~FailingTargets() override { SetTargetFiles(nullptr); }
  bool Write(std::FILE* file, const char* bytes, std::size_t length) override {
    return !Fails(Call::kWrite) && TargetFiles::Write(file, bytes, length);
  }
  bool Close(std::FILE* file) override {
    // The stream is really closed before the failure is reported, so the FILE is released either
    // way.
    const bool closed = TargetFiles::Close(file);
    return !Fails(Call::kClose) && closed;
  }

 private:
  // Calls of the other kind are not counted, because && stops before the decrement. With nth 3 the
  // counter goes 2, 1, 0 and the third call fails; later ones take it below zero and succeed.
  bool Fails(Call call) { return call == call_ && --left_ == 0; }
  Call call_;
  int left_;
};

TEST_F(ProcedureTest, AFailedWriteOrCloseFailsTheFileRemovesItAndEndsTheInstallation) {
  for (const FailingTargets::Call call : {FailingTargets::Call::kWrite, FailingTargets::Call::kClose}) {
    SCOPED_TRACE(call == FailingTargets::Call::kWrite ? "write" : "close");
    fs::remove_all(home_ / "RAVEL");
    // Started afresh for each kind of failure, since the first round leaves two installed files
    // behind.
    fs::create_directories(home_ / "RAVEL");
    testing::RecordingBackend recorder;
    // The same 3 serves both rounds because each of these small files takes one write and one
    // close.
    FailingTargets failing(call, 3);  // the third file, RAVEL.DOC
    platform::ScriptKeys("\rx");
    EXPECT_EQ(InstallProg(), 0);
    ExpectInstalled(home_ / "RAVEL", 2);
    EXPECT_FALSE(fs::exists(home_ / "RAVEL" / "RAVEL.DOC"));
    const platform::Screen& done = recorder.seen.back();
    EXPECT_EQ(TextIn(done, 19, 6, 39), "Copying RAVEL.DOC to C:\\RAVEL\\RAVEL.DOC");
    EXPECT_EQ(TextIn(done, 19, 66, 9), "FAILED!  ");
    EXPECT_EQ(TextIn(done, 23, 16, 43), "Installation FAILED!  --- Press Any Key ---");
  }
}

TEST_F(ProcedureTest, AFailedWriteWhileUnpackingRemovesTheTarget) {
  const std::string plain = std::string(40000, 'x') + ReadAll(source_ / "TUTORIAL.DOC");
  std::string packed;
  StringSource in(plain);
  StringSink out(packed);
  ASSERT_EQ(encode(in, out), PackStatus::kOk);
  WriteAll(source_ / "TUTORIAL.PAK", packed);
  for (const int nth : {1, 3}) {  // the first and the last block of the unpacked bytes
    FailingTargets failing(FailingTargets::Call::kWrite, nth);
    PackStatus status = PackStatus::kOk;
    EXPECT_EQ(IO_UnPackFile("TUTORIAL.PAK", "C:\\TUTORIAL.DOC", status), 0) << nth;
    // The packed data was sound and only the target failed, so the status stays kOk. Unlike after
    // a cut pack, the partial target is removed.
    EXPECT_EQ(status, PackStatus::kOk);
    EXPECT_FALSE(fs::exists(home_ / "TUTORIAL.DOC")) << nth;
  }
}

// A path as long as the field holds: the line goes on on the next row and the result stands after
// it, the path whole on screen.
TEST_F(ProcedureTest, TheResultNeverCoversALongPath) {
  const std::string path = "C:\\" + std::string(52, 'P');
  ASSERT_EQ(path.size(), static_cast<std::size_t>(kPathLimit));
  // With the folder already there no question is asked, and the script is just the path and the
  // closing key.
  fs::create_directories(home_ / std::string(52, 'P'));
  testing::RecordingBackend recorder;
  platform::ScriptKeys(Path(path) + "x");
  EXPECT_EQ(InstallProg(), 0);
  const platform::Screen& done = recorder.seen.back();
  const std::string line = "Copying SAMPLE.LTR to " + path + "\\SAMPLE.LTR";
  // The line is 22 + 55 + 11 = 88 characters: 73 fill columns 6 to 78 of row 19 and the other 15
  // start again at column 6 of row 20, well short of the result at column 66.
  EXPECT_EQ(TextIn(done, 19, 6, 73) + TextIn(done, 20, 6, static_cast<int>(line.size()) - 73), line);
  EXPECT_EQ(TextIn(done, 20, 66, 9), "COMPLETE!");
  EXPECT_EQ(TextIn(done, 23, 16, 48), "Installation is COMPLETE!  --- Press Any Key ---");
}

TEST_F(ProcedureTest, FilesThatCannotBeOpenedFail) {
  // On Linux a folder can be opened for reading like a file and only the read fails, so a
  // successful open does not prove there is something to copy.
  fs::create_directories(source_ / "FOLDER");
  struct Case {
    const char* source;
    const char* target;
  };
  const Case cases[] = {
      {"NONE.EXE", "C:\\NONE.EXE"},         // no source
      {"FOLDER", "C:\\FOLDER"},             // a folder is not a file to copy
      {"RAVEL.EXE", "Q:\\RAVEL.EXE"},       // a drive without a folder
      {"RAVEL.EXE", "C:\\NO\\RAVEL.EXE"},  // the target folder is missing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IO_CopyFile(c.source, c.target), 0) << c.source << " " << c.target;
    PackStatus status = PackStatus::kOk;
    EXPECT_EQ(IO_UnPackFile(c.source, c.target, status), 0) << c.source << " " << c.target;
    EXPECT_EQ(status, PackStatus::kOk);
  }
  // None of the failures may leave a target behind, not even an empty one.
  EXPECT_EQ(HomeTree(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ravel::installer
