// The DOS shell, the help file and the About box on the headless backend.
#include "shell/help_about.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "console/mouse.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/test_backend.h"
#include "shell/dos_shell.h"
#include "shell/hooks.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace {

// Runs the DOS shell, the help file and the About box on the headless backend and compares the
// screen bytes before and after, since each has to give back the screen it covered. What is shown
// in between is caught by backends that copy the screen at the right moment: ShellSpy as the
// interpreter starts, RecordingBackend as a key is read. Platform, console and shell state are
// program-wide, so SetUp resets them and paints a known screen before each test.
std::string ScreenBytes() { return std::string(platform::screen.bytes.begin(), platform::screen.bytes.end()); }

// The screen as it was when the command interpreter was started.
class ShellSpy final : public platform::testing::HeadlessRelay {
 public:
  platform::Screen at_shell;
  std::string banner;
  std::uint8_t banner_attribute = 0;
  std::function<void()> on_run;  // called as the interpreter starts

  void Present(const platform::Screen&) override {}
  std::uint8_t ShiftState() override { return 0; }
  bool MousePresent() override { return false; }
  void SetMouseReporting(bool) override {}
  platform::MouseState Mouse() override { return {}; }
  int RunShell(const std::string& program, const std::string& text, std::uint8_t attribute) override {
    // Copied before the call is relayed, so it holds the cleared screen, the banner and the cursor
    // as the interpreter would find them.
    at_shell = platform::screen;
    banner = text;
    banner_attribute = attribute;
    if (on_run) on_run();
    // Relayed so that the run still lands in headless.shell_runs, which the first test counts.
    return HeadlessRelay::RunShell(program, text, attribute);
  }
};

class HelpAboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    console::ResetConsole();
    console::ResetMouse();
    shell::ResetState();
    shell::ResetSettings();
    shell::ResetHooks();
    // A main screen with a highlighted browse row.
    console::SetColor(14, 1);
    console::ClearScreen();
    // This row and the 14 on 1 around it differ from the 7 on 0 that RunDosShell clears to, so a
    // missing restore cannot pass the byte comparison.
    console::PutTextAttr("  SMITH      JOHN      BOSTON", 0, 7, 1, 0x70);
  }
  // The backends set by the tests are their local variables, so the pointer must not survive into
  // the next test.
  void TearDown() override { platform::SetBackend(nullptr); }
};

TEST_F(HelpAboutTest, TheDosShellShowsItsBannerAndReturnsToTheSameScreen) {
  ShellSpy spy;
  platform::SetBackend(&spy);
  const std::string before = ScreenBytes();
  shell::RunDosShell();
  EXPECT_EQ(ScreenBytes(), before);
  ASSERT_EQ(platform::headless.shell_runs.size(), 1u);
  EXPECT_FALSE(platform::headless.shell_runs[0].empty());
  EXPECT_EQ(spy.banner, " Type EXIT to Return to RAVEL ");
  // The background is the high half of the byte and the foreground the low half: 15 * 16 + 4 =
  // 0xF4.
  EXPECT_EQ(spy.banner_attribute, 0xF4);  // red on bright white, for the terminal's own line
  EXPECT_EQ(shell::testing::Text(spy.at_shell, 1, 1, 30), " Type EXIT to Return to RAVEL ");
  EXPECT_EQ(shell::testing::Attr(spy.at_shell, 1, 1), 0xF4);
  // Below the banner the colours are 7 on 0 again, so command output does not take on the
  // banner's.
  EXPECT_EQ(shell::testing::Attr(spy.at_shell, 2, 1), 0x07);
  EXPECT_EQ(spy.at_shell.cursor.row, 2);
  EXPECT_EQ(spy.at_shell.cursor.column, 1);
}

TEST_F(HelpAboutTest, CachedBlocksAreOnDiskWhenTheShellStartsAndTheFilesStayOpen) {
  engine::pool::ResetPoolForTests();
  engine::MemoryFiles files;
  engine::SetFiles(&files);
  ASSERT_EQ(engine::CreateDataFile("PEOPLE", {{"NAME", 'C', 12, 0}}, true), 0);
  std::int16_t data = 0, status = 0, type = 0;
  engine::OpenData(data, status, "PEOPLE", type, 4);
  double recno = 0;
  // The record is 13 characters: a blank in the deletion-mark place, then the 12 of NAME.
  engine::WriteRecord(data, status, recno, " ADDED BEFORE");
  ASSERT_EQ(status, 0);
  std::string seen_by_shell;
  ShellSpy spy;
  // Looks at the file while the interpreter is starting. Reading it after RunDosShell has returned
  // would not prove that the write-back came first.
  spy.on_run = [&] {
    const engine::MemoryFiles::Bytes& bytes = files.Get("PEOPLE.DBF");
    seen_by_shell.assign(bytes.begin(), bytes.end());
  };
  platform::SetBackend(&spy);
  shell::RunDosShell();
  EXPECT_NE(seen_by_shell.find("ADDED BEFORE"), std::string::npos);
  std::string record;
  // The old handle still reads record 1, so the blocks were written without closing the file.
  engine::ReadRecord(data, status, 1, record);
  EXPECT_EQ(status, 0);
  // Closing comes first because the engine still needs files, a local object, to do it.
  engine::CloseData(data, status, 0);
  engine::SetFiles(nullptr);
  engine::pool::ResetPoolForTests();
}

TEST_F(HelpAboutTest, AShellThatCannotStartIsReportedOnRowTwentyFive) {
  platform::headless.shell_result = 2;
  const std::string before = ScreenBytes();
  shell::RunDosShell();
  EXPECT_NE(platform::RowText(25).find("Cannot run the command interpreter"), std::string::npos);
  // Rows 1 to 24 take 24 * 80 * 2 = 3840 bytes, a character and an attribute for each cell; row 25
  // is left out because it holds the notice.
  EXPECT_EQ(ScreenBytes().substr(0, 3840), before.substr(0, 3840));
  EXPECT_TRUE(shell::state.message_pending);
}

struct EditCall {
  std::string name;
  int word_wrap = -1;
  int mode = -1;
};
EditCall edit_call;

void FakeEditor(const std::string& name, int word_wrap, int mode) {
  edit_call = {name, word_wrap, mode};
  // Wipes the screen, so that the comparison in the test can succeed only if HelpFile restores it.
  console::ClearScreen();
}

TEST_F(HelpAboutTest, HelpEditsTheDatabasesHelpFileInHelpMode) {
  shell::state.data_name = "CUSTOMER";
  shell::settings.word_wrap = 100;
  shell::hooks.edit_text_file = FakeEditor;
  const std::string before = ScreenBytes();
  shell::HelpFile();
  EXPECT_EQ(edit_call.name, "CUSTOMER.HLP");
  EXPECT_EQ(edit_call.word_wrap, 100);
  EXPECT_EQ(edit_call.mode, 1);
  EXPECT_EQ(ScreenBytes(), before);
}

TEST_F(HelpAboutTest, TheAboutBoxShowsTheVersionUntilAKey) {
  shell::testing::RecordingBackend recorder;
  platform::SetBackend(&recorder);
  const std::string before = ScreenBytes();
  // Queued beforehand, as AboutBox does not return until it has input; the empty queue at the end
  // shows that the key was used up.
  platform::ScriptKeys("x");
  shell::AboutBox();
  ASSERT_EQ(recorder.at_key.size(), 1u);
  const platform::Screen& box = recorder.at_key[0];
  EXPECT_EQ(shell::testing::Text(box, 7, 22, 15), "[ About RAVEL ]");
  EXPECT_EQ(shell::testing::Char(box, 7, 20), 201);
  // The frame was asked for with 38, 20, 8 and 14: its right edge is at column 20 + 38 = 58, and
  // its top and bottom lines lie just outside rows 8 to 14, at 7 and 15.
  EXPECT_EQ(shell::testing::Char(box, 15, 58), 188);
  EXPECT_EQ(shell::testing::Text(box, 9, 28, 13), "RAVEL Ver 1.5");
  EXPECT_EQ(shell::testing::Attr(box, 9, 28), 0x70);
  EXPECT_EQ(shell::testing::Text(box, 14, 25, 6), "< OK >");
  EXPECT_EQ(ScreenBytes(), before);
  EXPECT_TRUE(platform::headless.keys.empty());
}

TEST_F(HelpAboutTest, AClickClosesTheAboutBox) {
  platform::headless.mouse_present = true;
  // A press and then its release at column 40, row 10, which is inside the box.
  platform::headless.mouse_events.push_back({true, false, 40, 10});
  platform::headless.mouse_events.push_back({false, false, 40, 10});
  const std::string before = ScreenBytes();
  shell::AboutBox();
  EXPECT_EQ(ScreenBytes(), before);
  // No key was asked for: the click closed the box.
  EXPECT_FALSE(platform::QuitRequested());
  EXPECT_EQ(platform::headless.reads_without_keys, 0);
}

}  // namespace
