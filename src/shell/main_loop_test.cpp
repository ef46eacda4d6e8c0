// The main loop's keys and the dispatch of chosen item texts, with every
// hook recorded.
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "engine/memfiles.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "shell/hooks.h"
#include "shell/menus.h"
#include "shell/prompt.h"
#include "shell/pulldown.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace {

namespace keys = platform::keys;
using shell::testing::Text;

// Drives MainLoop with scripted keys, and Dispatch with item texts, and checks which hooks ran and
// in what order. The recording hooks append to the shared vectors calls and edits, which SetUp
// clears before each test. The engine works on MemoryFiles, so the RAVEL.INI written by the exit
// procedure can be looked for without touching the disk. The recording backend keeps the screen as
// it was at each key read: at_key[0] belongs to the first key, at_key[1] to the second.
std::vector<std::string> calls;  // hooks in the order they ran
// What the fake toggle_deletion answers; false stands for a mark that was not toggled.
bool toggle_result = true;

struct EditCall {
  std::string name;
  int word_wrap;
  int mode;
};
std::vector<EditCall> edits;

// Hooks are plain function pointers, so these lambdas cannot capture anything and record into
// namespace-level variables instead.
void InstallRecordingHooks() {
  using shell::hooks;
  hooks.enter_browse = [] { calls.push_back("enter"); };
  hooks.highlight_row = [] { calls.push_back("highlight"); };
  hooks.unhighlight_row = [] { calls.push_back("unhighlight"); };
  hooks.browse_key = [](int code) { calls.push_back("browse " + std::to_string(code)); };
  hooks.display_record = [] { calls.push_back("display"); };
  hooks.calendar = [] { calls.push_back("calendar"); };
  hooks.toggle_deletion = [] {
    calls.push_back("toggle");
    return toggle_result;
  };
  hooks.edit_text_file = [](const std::string& name, int wrap, int mode) {
    edits.push_back({name, wrap, mode});
    console::ClearScreen();  // the editor draws over everything
  };
  hooks.reindex = [] { calls.push_back("reindex"); };
  hooks.purge = [] { calls.push_back("purge"); };
  shell::SetCommand(shell::Command::kModifyRecord, [] { calls.push_back("modify"); });
  shell::SetCommand(shell::Command::kAllRecords, [] { calls.push_back("all"); });
  shell::SetCommand(shell::Command::kSystem, [] { calls.push_back("system"); });
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    console::ResetConsole();
    shell::ResetState();
    shell::ResetSettings();
    shell::ResetHooks();
    // Dispatch finds a command by its item's text, so the menus have to be built before a test can
    // dispatch one.
    shell::BuildMenus();
    shell::DrawMainFrame();
    engine::SetFiles(&files);
    calls.clear();
    edits.clear();
    toggle_result = true;
    InstallRecordingHooks();
    platform::SetBackend(&backend);
  }
  void TearDown() override {
    // The backend and the files are members of the fixture; both pointers are dropped before those
    // members are destroyed.
    platform::SetBackend(nullptr);
    engine::SetFiles(nullptr);
  }
  void Script(const std::vector<std::string_view>& script) {
    for (std::string_view key : script) platform::ScriptKey(key);
  }

  engine::MemoryFiles files;
  shell::testing::RecordingBackend backend;
};

TEST_F(MainLoopTest, OrdinaryKeysDoNothingAndF10Exits) {
  Script({"D", ";", "x", keys::kEnd, keys::kF10});
  shell::MainLoop();
  EXPECT_TRUE(shell::state.ended);
  // One highlight for each pass of the loop: four for the ignored keys and one before F10.
  const std::vector<std::string> expected = {"enter", "highlight", "highlight", "highlight", "highlight", "highlight"};
  EXPECT_EQ(calls, expected);
  EXPECT_TRUE(files.Has("RAVEL.INI"));
  EXPECT_EQ(platform::RowText(1), std::string(80, ' '));
  EXPECT_EQ(platform::AttrAt(1, 1), 0x07);
  EXPECT_EQ(Text(backend.at_key.at(0), 25, 1, 11), "Press F1 - ");
}

TEST_F(MainLoopTest, KeysReachTheirHooks) {
  Script({keys::kEnter, keys::kF7, keys::kF8, keys::kUp, keys::kPgDn, keys::kLeft, keys::kF10});
  shell::MainLoop();
  // F8, Up and PgDn take the highlight off first; Enter, F7 and Left do not. The browse hook gets
  // key codes: 72 for Up, 81 for PgDn and 75 for Left.
  const std::vector<std::string> expected = {
      "enter",     "highlight", "display",     "highlight", "calendar", "highlight",   "unhighlight",
      "toggle",    "highlight", "unhighlight", "browse 72", "highlight", "unhighlight", "browse 81",
      "highlight", "browse 75", "highlight"};
  EXPECT_EQ(calls, expected);
}

TEST_F(MainLoopTest, MenuCommandRunsItsHandlerThenTheMainPrompt) {
  Script({keys::kF1, keys::kDown, keys::kEnter, keys::kF10});
  shell::MainLoop();
  const std::vector<std::string> expected = {"enter", "highlight", "unhighlight", "modify", "highlight"};
  EXPECT_EQ(calls, expected);
  // Index 3 is the wait for F10, after the command has run and Dispatch has put the main prompt
  // back.
  EXPECT_EQ(Text(backend.at_key.at(3), 25, 1, 11), "Press F1 - ");
}

TEST_F(MainLoopTest, EngineErrorStaysOnRow25UntilTheNextKey) {
  shell::hooks.calendar = [] { shell::ShowError(122); };
  Script({keys::kF7, "x", keys::kF1, keys::kEsc, keys::kF10});
  shell::MainLoop();
  const auto& shown = backend.at_key;
  ASSERT_EQ(shown.size(), 5u);
  // Index 1 is the wait for x, right after F7 raised the error. By index 2, the wait for F1, x has
  // cleared the row, and by index 4, the wait for F10, leaving the menu has brought the prompt
  // back.
  EXPECT_EQ(Text(shown[1], 25, 1, 36), "ERROR:  122 Key not found in index  ");
  EXPECT_EQ(Text(shown[2], 25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Text(shown[4], 25, 1, 11), "Press F1 - ");
}

TEST_F(MainLoopTest, EscapedMenuDispatchesNothing) {
  Script({keys::kF1, keys::kRight, keys::kEsc, keys::kF10});
  shell::MainLoop();
  // The menu itself takes Right and Esc, so no browse call appears; the loop sees just F1 and F10,
  // hence two highlights.
  const std::vector<std::string> expected = {"enter", "highlight", "unhighlight", "highlight"};
  EXPECT_EQ(calls, expected);
}

TEST_F(MainLoopTest, DispatchComparesWithTheCurrentTexts) {
  shell::Dispatch(std::string(20, '\xcd'));
  // The modify handler is installed, yet it must not run: the text lacks the blanks that belong to
  // the menu item, and the match is exact.
  shell::Dispatch("Modify Record");
  shell::Dispatch(" System...   ");
  // With no records the handler is held back, so "all" is recorded once although the item is
  // dispatched twice.
  shell::state.record_count = 0;
  shell::Dispatch(" All Records     ");
  shell::state.record_count = 1;
  shell::Dispatch(" All Records     ");
  const std::vector<std::string> expected = {"system", "all"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(platform::TextAt(25, 1, 11), "Press F1 - ");
}

TEST_F(MainLoopTest, DeleteRecordHighlightsAgainOnlyWhenToggled) {
  // Dispatched outside MainLoop, whose own highlighting would hide whether RunCommand asked for
  // one.
  shell::Dispatch(" Delete Record   F8 ");
  toggle_result = false;
  shell::Dispatch(" Delete Record   F8 ");
  const std::vector<std::string> expected = {"toggle", "highlight", "toggle"};
  EXPECT_EQ(calls, expected);
}

TEST_F(MainLoopTest, EditCommandsOpenTheirFilesAndRestoreTheScreen) {
  // The extension is replaced and not added to: PARTS.DBF gives PARTS.LBL and PARTS.COL.
  shell::state.data_name = "PARTS.DBF";
  shell::settings.word_wrap = 120;
  std::string before(4000, '\0');
  console::SaveScreen(before);
  shell::Dispatch(" Edit LABEL File...  ");
  shell::Dispatch(" Edit COLUMN File..  ");
  shell::Dispatch(" Edit Current Letter           ");
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].name, "PARTS.LBL");
  EXPECT_EQ(edits[1].name, "PARTS.COL");
  // The letter's name is passed on as it stands in the state, with no extension put on it.
  EXPECT_EQ(edits[2].name, "NONE");
  EXPECT_EQ(edits[0].word_wrap, 120);
  EXPECT_EQ(edits[2].mode, 0);
  std::string after(4000, '\0');
  console::SaveScreen(after);
  // Only rows 1 to 24 are compared, 3840 bytes, because Dispatch writes the main prompt on row 25
  // afterwards.
  EXPECT_EQ(after.substr(0, 3840), before.substr(0, 3840));
}

TEST_F(MainLoopTest, ReIndexAndPurgeAskForAReopen) {
  shell::Dispatch(" Purge Records ");
  EXPECT_TRUE(shell::state.reopen_requested);
  EXPECT_EQ(calls, std::vector<std::string>{"purge"});
  // Nothing in Dispatch clears the flag, so it is reset by hand; otherwise the last check would
  // see the value left by the purge.
  shell::state.reopen_requested = false;
  shell::hooks.reindex = nullptr;
  shell::Dispatch(" Re-Index File ");
  EXPECT_FALSE(shell::state.reopen_requested);
}

TEST_F(MainLoopTest, ExitToDosRunsTheExitProcedure) {
  Script({keys::kF1, keys::kLeft, keys::kEnter});
  shell::MainLoop();
  EXPECT_TRUE(shell::state.ended);
  EXPECT_TRUE(files.Has("RAVEL.INI"));
  // The exit sets ended before Dispatch reaches its prompt, so row 25 stays blank.
  EXPECT_EQ(platform::RowText(25), std::string(80, ' '));
}

TEST_F(MainLoopTest, QuitRequestRunsTheExitProcedure) {
  // No keys: the headless script running out asks the program to quit.
  shell::MainLoop();
  EXPECT_TRUE(shell::state.ended);
  EXPECT_TRUE(files.Has("RAVEL.INI"));
}

}  // namespace
