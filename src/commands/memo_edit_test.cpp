// Memos edited on the record form: the editor opened on a memo field, the
// text kept for the form and written at the save as new blocks of the memo
// file (created when missing), Esc asking before it drops a change, later
// memo layouts left alone, and a kill at every file call of the save
// leaving the old memo and record or the new ones.
#include "records/memo_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data.h"
#include "engine/memfiles.h"
#include "engine/status.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "commands/add_modify.h"
#include "console/tunes.h"
#include "editor/edit_loop.h"
#include "records/memo_display.h"
#include "selection/browse.h"
#include "selection/test_support.h"

namespace records {
namespace {

using engine::MemoryFiles;
using selection::testing::DatabaseTest;
using selection::testing::Keys;
namespace keys = platform::keys;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0}, {"NOTES", 'M', 10, 0}};
const std::string kSoft = "\x8d\n";
const std::string kNoMemo(10, ' ');

std::string K(std::string_view key) { return std::string(key); }
// From the form's first field: the memo line, its editor, `typed`, then
// `leave` in the editor.
std::string EditNotes(const std::string& typed, const std::string& leave = K(keys::kF1)) {
  return K(keys::kDown) + K(keys::kF5) + typed + leave;
}

class MemoEditTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ResetMemoEdit();
    ResetAddModify();
  }
  void TearDown() override {
    std::int16_t status = 0;
    if (shell::state.memo_handle != 0) engine::CloseMemo(shell::state.memo_handle, status, 0);
    DatabaseTest::TearDown();
  }

  // SMITH without a memo and ADAMS with `memo` ("old") in block 1, ADAMS
  // highlighted; `memo_file` false leaves the data file without its .DBT.
  void Open(bool memo_file = true, const std::string& memo = "old") {
    std::string dbt(1024, '\0');
    dbt[0] = 2;
    dbt.replace(512, memo.size() + 2, memo + "\x1a\x1a");
    OpenDatabase(kFields, {"SMITH   " + kNoMemo, "ADAMS            1"}, "NAME");
    if (!memo_file) {
      files.Remove("TEST.DBT");
    } else {
      files.Put("TEST.DBT", dbt);
      engine::OpenMemo(shell::state.memo_handle, shell::state.status, "TEST", 0);
      ASSERT_EQ(shell::state.status, 0);
    }
    OpenWindow();
    Highlight(2);
  }
  static void Highlight(double recno) {
    browse.cursor = 0;
    while (browse.cursor < 18 && browse.rows[static_cast<std::size_t>(browse.cursor)].recno != recno) ++browse.cursor;
    ASSERT_EQ(browse.rows[static_cast<std::size_t>(browse.cursor)].recno, recno);
    HighlightRow();
  }

  std::string RecordOnDisk(double recno) const {
    const MemoryFiles::Bytes& data = files.Get("TEST.DBF");
    const std::size_t header = engine::dbf::Get16(&data[8]), length = engine::dbf::Get16(&data[10]);
    const auto at = data.begin() + static_cast<long>(header + (static_cast<std::size_t>(recno) - 1) * length);
    return std::string(at, at + static_cast<long>(length));
  }
  // The memo text of block `reference` as the file holds it now.
  std::string MemoOnDisk(const std::string& reference) const {
    const MemoryFiles::Bytes& dbt = files.Get("TEST.DBT");
    const std::size_t at = std::stoul(reference) * 512;
    if (at >= dbt.size()) return "<past the end>";
    std::string text(dbt.begin() + static_cast<long>(at), dbt.end());
    return text.substr(0, text.find("\x1a\x1a"));
  }
  static std::string Reference(const std::string& record) { return record.substr(9, 10); }
};

TEST_F(MemoEditTest, AMemoTypedInModifyIsAppendedAndTheRecordPointsAtIt) {
  Open();
  Keys(EditNotes("first\rsecond\rthird") + K(keys::kF1));
  ModifyRecord();
  const std::string adams = RecordOnDisk(2);
  EXPECT_EQ(adams.substr(0, 9), " ADAMS   ");
  EXPECT_EQ(Reference(adams), "         2");
  // Typing starts in overwrite mode, over the old text's first letters.
  EXPECT_EQ(MemoOnDisk("2"), "first" + kSoft + "second" + kSoft + "third" + kSoft);
  EXPECT_EQ(MemoOnDisk("1"), "old");
  EXPECT_EQ(RecordOnDisk(1), " SMITH   " + kNoMemo);
  EXPECT_EQ(engine::dbf::Get32(files.Get("TEST.DBT").data()), 3u);

  // A second edit appends again; the first text stays where it was.
  ResetMemoEdit();
  Keys(EditNotes("new ") + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Reference(RecordOnDisk(2)), "         3");
  EXPECT_EQ(MemoOnDisk("3"), "new t" + kSoft + "second" + kSoft + "third" + kSoft);
  EXPECT_EQ(MemoOnDisk("2"), "first" + kSoft + "second" + kSoft + "third" + kSoft);
}

TEST_F(MemoEditTest, CtrlPgDnOpensTheEditorTooAndItsTitleNamesTheField) {
  Open();
  platform::SetBackend(&probe);
  Keys(K(keys::kDown) + K(keys::kCtrlPgDn) + K(keys::kEsc) + K(keys::kEsc));
  ModifyRecord();
  ASSERT_GE(probe.seen.size(), 3u);
  EXPECT_EQ(selection::testing::TextOf(probe.seen[2], 1, 4, 19), "Editing MEMO: NOTES");
}

TEST_F(MemoEditTest, EscAfterTypingAsksAndNoKeepsTheMemoAsItWas) {
  Open();
  platform::SetBackend(&probe);
  const MemoryFiles::Bytes dbt = files.Get("TEST.DBT");
  const std::string adams = RecordOnDisk(2);
  // No: the memo stays; F1 then saves the record as it was.
  Keys(EditNotes("typed", K(keys::kEsc)) + "n" + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(files.Get("TEST.DBT"), dbt);
  EXPECT_EQ(RecordOnDisk(2), adams);
  bool asked = false;
  for (const platform::Screen& s : probe.seen) {
    asked = asked || selection::testing::TextOf(s, 25, 1, 33) == "Keep the changes to NOTES? (Y/N, ";
  }
  EXPECT_TRUE(asked);
  // Esc there goes back to the editor (its cursor on line 1, column 1
  // again), and yes keeps the text.
  Keys(EditNotes("typed", K(keys::kEsc)) + K(keys::kEsc) + "more" + K(keys::kEsc) + "y" + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(MemoOnDisk(Reference(RecordOnDisk(2))), "mored" + kSoft);
  // Esc without a change asks nothing.
  Keys(EditNotes("", K(keys::kEsc)) + K(keys::kEsc));
  ModifyRecord();
  EXPECT_TRUE(platform::headless.keys.empty());
}

TEST_F(MemoEditTest, TheFirstMemoCreatesTheMissingMemoFile) {
  Open(false);
  ASSERT_FALSE(files.Has("TEST.DBT"));
  Keys(K(keys::kF2) + EditNotes("note") + K(keys::kF1));
  Highlight(1);
  ModifyRecord();
  ASSERT_TRUE(files.Has("TEST.DBT"));
  EXPECT_EQ(Reference(RecordOnDisk(1)), "         1");
  EXPECT_EQ(MemoOnDisk("1"), "note" + kSoft);
  EXPECT_EQ(files.Get("TEST.DBT").size(), 1024u);
}

TEST_F(MemoEditTest, AMemoFileThatDidNotOpenIsTriedAgainAndNeverWrittenOver) {
  Open();
  engine::CloseMemo(shell::state.memo_handle, shell::state.status, 0);
  const MemoryFiles::Bytes dbt = files.Get("TEST.DBT");
  platform::SetBackend(&probe);
  // Locked by another program: the error shows and nothing is written.
  files.FailNth(1, engine::kSharingViolation, MemoryFiles::Call::kOpen);
  Keys(K(keys::kDown) + K(keys::kF5) + K(keys::kEsc));
  ModifyRecord();
  ASSERT_GE(probe.seen.size(), 3u);
  EXPECT_EQ(selection::testing::TextOf(probe.seen[2], 25, 1, 10), "ERROR:  32");
  EXPECT_EQ(files.Get("TEST.DBT"), dbt);
  // Free again: it opens, and the memo goes into it.
  Keys(EditNotes("new") + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Reference(RecordOnDisk(2)), "         2");
  EXPECT_EQ(MemoOnDisk("2"), "new" + kSoft);
}

TEST_F(MemoEditTest, AddKeepsARecordWhoseOnlyValueIsAMemo) {
  Open();
  Keys(EditNotes("only a memo") + K(keys::kF1));
  AddNewRecord();
  ASSERT_EQ(shell::state.record_count, 3);
  EXPECT_EQ(RecordOnDisk(3), "         " + std::string("         2"));
  EXPECT_EQ(MemoOnDisk("2"), "only a memo" + kSoft);
}

TEST_F(MemoEditTest, TypedLettersAreStoredInTheFilesPageAndShownThroughIt) {
  Open();
  ASSERT_TRUE(platform::BuildCodePage(1252, shell::state.text_page));
  platform::SetBackend(&probe);
  Keys(K(keys::kDown) + K(keys::kF5));
  platform::ScriptKey("\xC3\xA9");  // "é" from a UTF-8 terminal: 0xE9 in cp1252, 0x82 on the screen
  Keys("t");
  platform::ScriptKey("\xC3\xA9");
  Keys(K(keys::kF1) + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(MemoOnDisk(Reference(RecordOnDisk(2))), "\xE9t\xE9" + kSoft);
  ASSERT_GE(probe.seen.size(), 6u);  // the editor's F1 is the sixth key
  EXPECT_EQ(selection::testing::TextOf(probe.seen[5], 2, 2, 4), "\x82t\x82 ");
}

TEST_F(MemoEditTest, ALetterCp437LacksShowsAsItselfWhileTyped) {
  Open();
  ASSERT_TRUE(platform::BuildCodePage(1252, shell::state.text_page));
  platform::SetBackend(&probe);
  Keys(K(keys::kDown) + K(keys::kF5));
  platform::ScriptKey("\xC3\x98");  // "Ø": 0xD8 in cp1252, not in CP437
  Keys("x" + K(keys::kF1) + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(MemoOnDisk(Reference(RecordOnDisk(2))), "\xD8xd" + kSoft);  // typed over "old"
  ASSERT_GE(probe.seen.size(), 5u);  // the editor's F1 is the fifth key
  const platform::Screen& shown = probe.seen[4];
  EXPECT_EQ(selection::testing::TextOf(shown, 2, 2, 2), "\xFEx");
  EXPECT_EQ(shown.characters[platform::kColumns + 1], U'\u00D8');
  EXPECT_EQ(shown.characters[platform::kColumns + 2], 0u);
}

TEST_F(MemoEditTest, AUtf8MemoTakesACharacterOfSeveralBytesAsOneColumn) {
  Open();
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", shell::state.text_page));
  Keys(K(keys::kDown) + K(keys::kF5));
  platform::ScriptKey("\xC3\xB8");  // "ø": two bytes, one column
  Keys("x" + K(keys::kF1) + K(keys::kF1));
  const std::size_t tones = platform::headless.tones.size();
  ModifyRecord();
  EXPECT_EQ(MemoOnDisk(Reference(RecordOnDisk(2))), "\xC3\xB8xd" + kSoft);  // typed over "old"
  EXPECT_EQ(platform::headless.tones.size(), tones);
}

// A memo another program wrote with a bare line feed after "ō" (C5 8D):
// its 8D ends the character, not a soft line break, so the editor neither
// splits the text there nor leaves part of the character on a line.
TEST_F(MemoEditTest, AUtf8MemoIsSplitIntoLinesOnlyBetweenCharacters) {
  const std::string written = "T\xC5\x8Dky\xC5\x8D\nx";  // "Tōkyō", a line feed, "x"
  Open(true, written);
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", shell::state.text_page));
  Keys(K(keys::kDown) + K(keys::kF5) + K(keys::kEnd) + "!" + K(keys::kF1) + K(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(MemoOnDisk(Reference(RecordOnDisk(2))), written + "!" + kSoft);
}

TEST_F(MemoEditTest, ALongLineIsStoredInTheLinesTheEditorWrapsItIn) {
  Open();
  shell::settings.word_wrap = 80;
  const std::string words = "twelve words ";
  std::string typed;
  for (int i = 0; i < 8; ++i) typed += words;  // 104 characters
  Keys(EditNotes(typed) + K(keys::kF1));
  ModifyRecord();
  const std::string text = MemoOnDisk(Reference(RecordOnDisk(2)));
  const std::size_t first = text.find(kSoft);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LE(first, 80u);
  EXPECT_EQ(text.find(kSoft, first + 2), text.size() - 2);
  EXPECT_EQ(SplitMemoText(text).size(), 2u);
}

TEST_F(MemoEditTest, LaterMemoLayoutsAreReadOnly) {
  Open();
  engine::CloseMemo(shell::state.memo_handle, shell::state.status, 0);
  MemoryFiles::Bytes dbt = files.Get("TEST.DBT");
  dbt[21] = 2;  // a dBASE IV block length of 512
  files.Put("TEST.DBT", dbt);
  engine::OpenMemo(shell::state.memo_handle, shell::state.status, "TEST", 0);
  platform::SetBackend(&probe);
  Keys(K(keys::kDown) + K(keys::kF5) + K(keys::kEsc));
  ModifyRecord();
  ASSERT_GE(probe.seen.size(), 2u);
  EXPECT_EQ(selection::testing::TextOf(probe.seen[2], 25, 1, 63),
            "ERROR: TEST.DBT is a later memo layout: its memos are read-only");
  EXPECT_EQ(files.Get("TEST.DBT"), dbt);
}

// A dBASE IV table keeps its memos in a dBASE IV memo file: when that is
// missing, the form refuses to write one of the dBASE III layout.
TEST_F(MemoEditTest, ALaterTableWithoutItsMemoFileGetsNoneMade) {
  Open(false);
  engine::CloseData(shell::state.data_handle, shell::state.status, 0);
  MemoryFiles::Bytes dbf = files.Get("TEST.DBF");
  dbf[0] = 0x8B;
  files.Put("TEST.DBF", dbf);
  std::int16_t type = 0;
  engine::OpenData(shell::state.data_handle, shell::state.status, "TEST", type, 0);
  ASSERT_EQ(shell::state.status, 0);
  platform::SetBackend(&probe);
  Keys(K(keys::kDown) + K(keys::kF5) + K(keys::kEsc));
  ModifyRecord();
  ASSERT_GE(probe.seen.size(), 3u);
  EXPECT_EQ(selection::testing::TextOf(probe.seen[2], 25, 1, 63),
            "ERROR: TEST.DBT is a later memo layout: its memos are read-only");
  EXPECT_FALSE(files.Has("TEST.DBT"));
}

// Every write and sync of the save failing in turn: the error shows, the
// form stays open, and F1 once more saves the memo once.
TEST_F(MemoEditTest, AFailedWriteOrSyncIsShownAndTheNextSaveWritesTheMemo) {
  for (const MemoryFiles::Call call : {MemoryFiles::Call::kWrite, MemoryFiles::Call::kSync}) {
    Open();
    const int before = files.Calls(call);
    Keys(EditNotes("kept") + K(keys::kF1));
    ModifyRecord();
    const int calls = files.Calls(call) - before;
    ASSERT_GE(calls, 2);
    for (int nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(call)) + ": failure " + std::to_string(nth));
      TearDown();
      for (const char* name : {"TEST.DBF", "TEST.NDX", "TEST.DBT"}) files.Remove(name);
      SetUp();
      Open();
      platform::SetBackend(&probe);
      files.FailNth(nth, engine::kWriteFault, call);
      Keys(EditNotes("kept") + K(keys::kF1) + K(keys::kF1));
      ModifyRecord();
      EXPECT_TRUE(platform::headless.keys.empty());
      bool shown = false;
      for (const platform::Screen& screen : probe.seen) {
        shown = shown || selection::testing::TextOf(screen, 25, 1, 6) == "ERROR:";
      }
      EXPECT_TRUE(shown);
      EXPECT_EQ(MemoOnDisk(Reference(RecordOnDisk(2))), "kept" + kSoft);
      EXPECT_EQ(MemoOnDisk("1"), "old");
      platform::SetBackend(nullptr);
    }
    TearDown();
    for (const char* name : {"TEST.DBF", "TEST.NDX", "TEST.DBT"}) files.Remove(name);
    SetUp();
  }
}

// A kill at any file call of the save: the files then hold the old record
// and memo, or the new record and the whole new memo.
TEST_F(MemoEditTest, AKillAtAnyCallLeavesTheOldMemoOrTheNewOne) {
  const std::string typed = "kept";
  Open();
  const int before = files.Calls();
  Keys(EditNotes(typed) + K(keys::kF1));
  ModifyRecord();
  const int calls = files.Calls() - before;
  ASSERT_GE(calls, 4);
  int old_kept = 0, new_kept = 0;
  for (int nth = 1; nth <= calls; ++nth) {
    SCOPED_TRACE("kill at call " + std::to_string(nth));
    TearDown();
    files.Remove("TEST.DBF");
    files.Remove("TEST.NDX");
    files.Remove("TEST.DBT");
    SetUp();
    Open();
    files.FreezeAt(nth);
    Keys(EditNotes(typed) + K(keys::kF1) + K(keys::kEsc));
    ModifyRecord();
    const std::string adams = RecordOnDisk(2);
    const std::string memo = MemoOnDisk(Reference(adams));
    EXPECT_TRUE(memo == "old" || memo == typed + kSoft) << memo;
    (memo == "old" ? old_kept : new_kept) += 1;
    EXPECT_EQ(MemoOnDisk("1"), "old");
    files.FreezeAt(0);
    platform::headless.keys.clear();
  }
  EXPECT_GE(old_kept, 1);
  EXPECT_GE(new_kept, 1);
}

}  // namespace
}  // namespace records
