// EditTextFile in a temporary directory: bytes on disk, the name dialog,
// the error texts and the letter notice.
#include "editor/text_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "console/console.h"
#include "console/mouse.h"
#include "editor/dos_errors.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace {

namespace keys = platform::keys;
using platform::TextAt;

const std::string M(1, static_cast<char>(0xFF));

// Each test runs with its own folder as the current one, so the plain file names in the tests land
// there. The recorder keeps the screens seen at key reads and waits, which lets a test check a
// dialog that is gone by the time the editor returns.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUi();
    // The process number keeps test processes that run at the same time out of each other's
    // folder; a leftover folder of the same number is cleared first.
    dir_ = std::filesystem::temp_directory_path() / ("ravel_editor_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    platform::SetBackend(&recorder_);
  }
  // Also called between the cases of a single test, so it empties the recorded screens but leaves
  // the folder and its files alone.
  void ResetUi() {
    platform::ResetHeadless();
    platform::ResetScreen();
    platform::ResetSound();
    console::ResetConsole();
    console::ResetMouse();
    editor::ResetEditorLinks();
    shell::ResetState();
    recorder_.at_key.clear();
    platform::SetBackend(&recorder_);
  }
  void TearDown() override {
    // The backend is taken out while recorder_ still exists, and the current folder is left before
    // it is deleted.
    platform::SetBackend(nullptr);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the editor opens it.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, so a test that expects "" must check for the file's
  // existence separately.
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_, old_;
  shell::testing::RecordingBackend recorder_;
};

// The name is given in small letters and the file is found in capitals. The empty middle line
// counts as a paragraph and comes back as a mark alone.
TEST_F(TextFileTest, SavingWritesEachParagraphWithItsMarkAndCrLf) {
  Write("LETTER.LTR", "Dear *#FIRST#*,\r\n\r\nThank you.\r\n");
  platform::ScriptKeys(keys::kF1);
  editor::EditTextFile("letter.ltr", 0, 0);
  EXPECT_EQ(Read("LETTER.LTR"), "Dear *#FIRST#*," + M + "\r\n" + M + "\r\n" + "Thank you." + M + "\r\n");
  EXPECT_EQ(TextAt(1, 4, 19), "Editing: LETTER.LTR");
  EXPECT_NE(platform::RowText(25).find("Pick Function"), std::string::npos);
}

// Lines that already end with a mark must not get a second one on saving.
TEST_F(TextFileTest, AFileSavedByTheEditorComesBackByteForByte) {
  const std::string saved = "*#FIRST#* *#LAST#*" + M + "\r\n" + "*#CITY#*, *#STATE#*" + M + "\r\n";
  Write("CUSTOMER.LBL", saved);
  platform::ScriptKeys(keys::kF1);
  editor::EditTextFile("CUSTOMER.LBL", 80, 0);
  EXPECT_EQ(Read("CUSTOMER.LBL"), saved);
}

// The first screen line ends at 70, not 80, because a marked line is searched for a break from
// column 79 down. Down therefore puts the cursor on offset 70 of the paragraph, where the X must
// appear.
TEST_F(TextFileTest, AWrappedParagraphIsWrittenAsOneLine) {
  std::string paragraph;
  for (int i = 0; i < 20; ++i) paragraph += "abcdefghi ";
  Write("LONG.LTR", paragraph + "\n");
  // With insert off, the X would replace the a at that place instead of going in front of it.
  console::SetInsertLock(true);
  platform::ScriptKeys(std::string(keys::kDown) + "X" + std::string(keys::kF1));
  editor::EditTextFile("LONG.LTR", 80, 0);
  std::string expected = paragraph;
  expected.insert(70, "X");
  EXPECT_EQ(Read("LONG.LTR"), expected + M + "\r\n");
}

TEST_F(TextFileTest, EscLeavesTheFileAsItWasAndAMissingFileStartsEmpty) {
  Write("KEEP.LTR", "old\r\n");
  platform::ScriptKeys("new");
  platform::ScriptKey(keys::kEsc);
  editor::EditTextFile("KEEP.LTR", 0, 0);
  EXPECT_EQ(Read("KEEP.LTR"), "old\r\n");

  platform::ScriptKeys(keys::kF1);
  editor::EditTextFile("CUSTOMER.HLP", 0, 1);
  // Needed besides the next check, since Read gives "" for a missing file too.
  EXPECT_TRUE(std::filesystem::exists("CUSTOMER.HLP"));
  EXPECT_EQ(Read("CUSTOMER.HLP"), "");  // an empty text writes an empty file
  EXPECT_NE(platform::RowText(25).find("Save File"), std::string::npos);
  EXPECT_EQ(platform::RowText(25).find("Pick Field"), std::string::npos);
}

TEST_F(TextFileTest, AnyBytesComeBackWithOnlyTheMarksAdded) {
  // NUL bytes, a paragraph mark inside a line, control characters, a line
  // of 5000 characters, lone CR and LF line ends and no final line end.
  const std::string nul(1, '\0');
  // A lone CR and a lone LF each end a line here, while the 0x1A, the end-of-file character of DOS
  // text, must not cut the file short.
  const std::string file = "a" + nul + "b" + M + "c\r" + std::string(5000, 'z') + "\n\x01\x1a\x7f\r\nend";
  Write("ODD.LTR", file);
  platform::ScriptKeys(keys::kF1);
  editor::EditTextFile("ODD.LTR", 0, 0);
  EXPECT_EQ(Read("ODD.LTR"), "a" + nul + "b" + M + "c" + M + "\r\n" + std::string(5000, 'z') + M + "\r\n" +
                                 "\x01\x1a\x7f" + M + "\r\nend" + M + "\r\n");
}

// Each line would need three screen lines at wrap 80, so 450 in all. The text must come back with
// its 150 lines unbroken, a mark being the one addition to each.
TEST_F(TextFileTest, AFileTooLongToWrapIsShownUnwrappedAndKept) {
  // 150 lines of 200 characters cannot be wrapped at 80 within 150 lines.
  std::string file;
  for (int i = 0; i < 150; ++i) file += std::string(200, 'q') + "\r\n";
  Write("WIDE.COL", file);
  platform::ScriptKeys(keys::kF1);
  editor::EditTextFile("WIDE.COL", 80, 0);
  std::string expected;
  for (int i = 0; i < 150; ++i) expected += std::string(200, 'q') + M + "\r\n";
  EXPECT_EQ(Read("WIDE.COL"), expected);
}

TEST_F(TextFileTest, LinesAfterTheHundredAndFiftiethAreKeptBehindTheText) {
  std::string file;
  for (int i = 1; i <= 160; ++i) file += "line " + std::to_string(i) + "\r\n";
  Write("BIG.COL", file);
  platform::ScriptKeys(std::string(keys::kCtrlEnd) + std::string(keys::kF1));
  editor::EditTextFile("BIG.COL", 0, 0);
  std::string expected;
  for (int i = 1; i <= 150; ++i) expected += "line " + std::to_string(i) + M + "\r\n";
  // These lines pass through as raw bytes, so they get no mark, unlike the 150 that were in the
  // buffer.
  for (int i = 151; i <= 160; ++i) expected += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(Read("BIG.COL"), expected);
  // Only the first 150 were shown: the last used line is 150.
  EXPECT_EQ(shell::testing::Text(recorder_.at_key.at(1), 2, 2, 8), "line 150");
}

// Runs `scenario` here, or, when the test runs as root, who reads every
// file whatever its mode, in a child process as the user nobody, who owns
// `folder` meanwhile (so the folder does not keep a file from being
// replaced). What the scenario returned; false when the child failed.
bool AsUserWhoCannotReadEverything(const std::filesystem::path& folder, const std::function<bool()>& scenario) {
  if (::geteuid() != 0) return scenario();
  const passwd* nobody = ::getpwnam("nobody");
  // 65534 stands in when the system has no entry for nobody.
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  if (::chown(folder.c_str(), uid, gid) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
    ::_exit(dropped && scenario() ? 0 : 1);
  }
  int status = 1;
  // A failed fork gives -1 and counts as a failure. The folder is handed back to root on the next
  // line whatever came of the child.
  const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
  const bool chowned_back = ::chown(folder.c_str(), 0, 0) == 0;
  return waited && chowned_back && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The keys are scripted before the fork, so the child inherits them. The error text is looked for
// inside the scenario, since the child's screen is lost with it.
TEST_F(TextFileTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  Write("LOCKED.LTR", "secret\r\n");
  ::chmod("LOCKED.LTR", 0);
  platform::ScriptKeys(keys::kF1);
  const bool denied = AsUserWhoCannotReadEverything(std::filesystem::current_path(), [] {
    editor::EditTextFile("LOCKED.LTR", 0, 0);
    return platform::RowText(25).find("Access Denied") != std::string::npos;
  });
  ::chmod("LOCKED.LTR", 0644);
  EXPECT_EQ(Read("LOCKED.LTR"), "secret\r\n");
  EXPECT_TRUE(denied);
}

TEST_F(TextFileTest, AnUnnamedLetterIsSavedUnderTheTypedName) {
  shell::state.current_letter = "NONE";
  platform::ScriptKeys("Hello" + std::string(keys::kF1) + "abc\r");
  editor::EditTextFile(shell::state.current_letter, 0, 0);
  EXPECT_EQ(Read("ABC.LTR"), "Hello" + M + "\r\n");
  EXPECT_EQ(shell::state.current_letter, "NONE");
  // The dialog as it was shown before the name was typed.
  const platform::Screen& dialog = recorder_.at_key.at(6);
  EXPECT_EQ(shell::testing::Text(dialog, 7, 22, 13), "[ Name File ]");
  EXPECT_EQ(shell::testing::Char(dialog, 7, 20), 201);
  EXPECT_EQ(shell::testing::Char(dialog, 15, 57), 188);
  EXPECT_EQ(shell::testing::Text(dialog, 10, 22, 17), "Enter File Name: ");
  EXPECT_EQ(shell::testing::Char(dialog, 13, 20), 199);
  EXPECT_EQ(shell::testing::Char(dialog, 13, 57), 182);
  EXPECT_EQ(shell::testing::Text(dialog, 14, 25, 28), "< OK >            < CANCEL >");
  EXPECT_EQ(shell::testing::Attr(dialog, 14, 25), 127);
  EXPECT_EQ(shell::testing::Attr(dialog, 14, 43), 112);
  EXPECT_EQ(shell::testing::Attr(dialog, 10, 40), 0x70);
  EXPECT_EQ(shell::testing::Attr(dialog, 16, 22), 8);   // shadow below
  EXPECT_EQ(shell::testing::Attr(dialog, 8, 58), 8);    // shadow right
  EXPECT_EQ(shell::testing::Char(dialog, 9, 39), 218);  // the field's box
}

TEST_F(TextFileTest, AnExistingNameIsRefusedAndTheUserMayCorrectIt) {
  Write("ABC.LTR", "old\r\n");
  platform::ScriptKeys("Hi" + std::string(keys::kF1) + "abc\r");
  // The field still holds ABC: End, two more letters, Enter.
  platform::ScriptKeys(std::string(keys::kEnd) + "de\r");
  editor::EditTextFile("NONE", 0, 0);
  EXPECT_EQ(Read("ABC.LTR"), "old\r\n");
  EXPECT_EQ(Read("ABCDE.LTR"), "Hi" + M + "\r\n");
  // The last recorded screen precedes the final Enter, so the message is still standing after End
  // and the two letters were typed.
  EXPECT_EQ(shell::testing::Text(recorder_.at_key.back(), 8, 37, 19), "File Already Exists");
  EXPECT_EQ(shell::testing::Attr(recorder_.at_key.back(), 8, 37), 240);
}

// Names with folders and drives in the name dialog: where the letter goes,
// or the text shown on row 8 when it goes nowhere.
TEST_F(TextFileTest, NamesWithFoldersAndDrives) {
  std::filesystem::create_directories(dir_ / "home");
  std::filesystem::create_directories(dir_ / "cwd" / "dir");
  // A folder with the name of a letter file: typing SUB leads to SUB.LTR, which cannot be written
  // as a file.
  std::filesystem::create_directories(dir_ / "cwd" / "SUB.LTR");
  std::filesystem::current_path(dir_ / "cwd");
  const char* home = std::getenv("HOME");
  // Copied, because the text behind the getenv pointer may change when setenv replaces the
  // variable.
  const std::string saved_home = home != nullptr ? home : "";
  ::setenv("HOME", (dir_ / "home").c_str(), 1);
  ::unsetenv("RAVEL_DRIVE_C");
  ::unsetenv("RAVEL_DRIVE_Q");
  // Exactly one of `saved` and `shown` is filled in each case, and the loop picks its checks by
  // whether `shown` is empty.
  struct Case {
    std::string typed;
    std::string saved;  // the file written, from the test folder; empty when none
    std::string shown;  // the text on row 8; empty when none
  };
  const Case cases[] = {
      {"DIR\\X", "cwd/dir/X.LTR", ""},
      {"dir/x2", "cwd/dir/X2.LTR", ""},
      {"C:Y", "home/Y.LTR", ""},
      {"..\\UP", "UP.LTR", ""},
      {"NODIR\\X", "", " Invalid Directory "},
      {"SUB", "", "Access Denied"},
      {"Q:X", "", " Fatal Error:  271"},
      {"A*B", "", "Invalid FileName"},
      {"A.B", "", "Invalid FileName"},
      {"", "", "Invalid FileName"},
  };
  for (const Case& c : cases) {
    ResetUi();
    // After a refused name the dialog waits on; the first Esc leaves it and the second the editor.
    // An accepted name does not need them, and ResetUi clears the script before the next case.
    platform::ScriptKeys("Hi" + std::string(keys::kF1) + c.typed + "\r\x1b\x1b");
    editor::EditTextFile("NONE", 0, 0);
    if (c.shown.empty()) {
      EXPECT_EQ(Read((dir_ / c.saved).string()), "Hi" + M + "\r\n") << c.typed;
      EXPECT_EQ(platform::headless.bells, 0) << c.typed;
      continue;
    }
    // The text as the dialog shows it while it waits for the next try.
    bool shown = false;
    // All screens are searched because the number of keys before the message differs with the
    // typed name.
    for (const platform::Screen& at : recorder_.at_key) {
      shown = shown || (shell::testing::Text(at, 8, 37, static_cast<int>(c.shown.size())) == c.shown &&
                        shell::testing::Attr(at, 8, 37) == 240);
    }
    EXPECT_TRUE(shown) << c.typed;
    EXPECT_EQ(platform::headless.bells, 1) << c.typed;
  }
  if (home != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
  // A refused name must leave nothing behind: no file inside the folder SUB.LTR and no newly made
  // NODIR.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cwd" / "SUB.LTR"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "cwd" / "NODIR"));
}

TEST_F(TextFileTest, CancellingTheDialogReturnsToTheEditorWithTheText) {
  // The first Tab goes to OK and the second to CANCEL, so Enter cancels there. The "!" is then
  // typed into the editor, not into the name field.
  platform::ScriptKeys("Hi" + std::string(keys::kF1) + "\t\t\r" + "!" + std::string(keys::kF1) + "ok\r");
  editor::EditTextFile("NONE", 0, 0);
  // The editor starts again at line 1, column 1 (overwrite mode).
  EXPECT_EQ(Read("OK.LTR"), "!i" + M + "\r\n");
}

TEST_F(TextFileTest, TheNameFieldTakesOnlyTheKeysOfNames) {
  // "[" and "," are not taken; Tab goes to OK and Enter there accepts.
  platform::ScriptKeys("Hi" + std::string(keys::kF1) + "a[b,c\t\r");
  editor::EditTextFile("NONE", 0, 0);
  EXPECT_EQ(Read("ABC.LTR"), "Hi" + M + "\r\n");
}

TEST_F(TextFileTest, AClickOnOkAcceptsAndOnCancelCancels) {
  // Set before MouseInit, which looks for the mouse.
  platform::headless.mouse_present = true;
  editor::TextBuffer lines;
  lines[1] = "Hi" + M;
  // The typed name comes first (keys win the poll), then the click on OK,
  // on row 14 from column 25.
  platform::ScriptKeys("ok");
  // Each click is a press and a release in the same cell. Column 27 lies on the OK button, which
  // starts at 25, and column 45 further down on CANCEL, which starts at 43.
  platform::headless.mouse_events.push_back({true, false, 27, 14});
  platform::headless.mouse_events.push_back({false, false, 27, 14});
  int status = 0, buttons = 0;
  console::MouseInit(status, buttons);
  EXPECT_TRUE(editor::SaveUnderNewName(lines, 1));
  EXPECT_EQ(Read("OK.LTR"), "Hi" + M + "\r\n");

  platform::ScriptKeys("no");
  platform::headless.mouse_events.push_back({true, false, 45, 14});
  platform::headless.mouse_events.push_back({false, false, 45, 14});
  EXPECT_FALSE(editor::SaveUnderNewName(lines, 1));
  EXPECT_FALSE(std::filesystem::exists("NO.LTR"));
}

TEST(DosErrorTextTest, CodesHaveTheirTexts) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes without a text of their own show their number, with a blank in the place of the sign
  // unless it is negative: two blanks before 339, one before -9. The blanks around some texts
  // belong to them.
  const Case cases[] = {{2, " Drive Not Ready "},        {258, " File not found "},
                        {259, " Invalid Directory "},    {261, "Access Denied"},
                        {666, "Invalid FileName"},       {668, "File Already Exists"},
                        {-4, "Track 0 is bad - disk unusable"}, {1128, "Drive Not Ready"},
                        {339, " Fatal Error:  339"},     {-9, " Fatal Error: -9"}};
  for (const Case& c : cases) EXPECT_EQ(editor::DosErrorText(c.code), c.text) << c.code;
}

TEST_F(TextFileTest, NoCurrentLetterBoxShowsForASecondAndRestores) {
  const std::string before(platform::screen.bytes.begin(), platform::screen.bytes.end());
  editor::NoCurrentLetterBox();
  // An assertion that ends the test, since front() on an empty list is undefined.
  ASSERT_FALSE(recorder_.at_wait.empty());
  const platform::Screen& box = recorder_.at_wait.front();
  EXPECT_EQ(shell::testing::Text(box, 10, 39, 7), " SORRY ");
  EXPECT_EQ(shell::testing::Attr(box, 10, 39), 0xF4);
  EXPECT_EQ(shell::testing::Text(box, 11, 34, 17), "No Current Letter");
  EXPECT_EQ(shell::testing::Attr(box, 11, 34), 0x70);
  EXPECT_EQ(shell::testing::Attr(box, 12, 57), 8);
  EXPECT_EQ(platform::headless.bells, 1);
  // The whole screen is compared, characters and attributes, so a trace of the box or its shadow
  // would show up.
  EXPECT_EQ(std::string(platform::screen.bytes.begin(), platform::screen.bytes.end()), before);
}

}  // namespace
