// Memo texts on the record form: lines split at soft line breaks, the
// display view scrolling a memo in at the bottom, first lines elsewhere,
// memos spread over blocks, blank references, read errors and a memo file
// that is not open.
#include "records/memo_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/record_form.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "records/test_support.h"

namespace records {
namespace {

namespace keys = platform::keys;
using testing::AttrOf;
using testing::TextOf;

const std::string kSoft = "\x8d\n";

std::string Two(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

// A memo file of 512-byte blocks: block 0 names the next free block, each
// text starts a block and ends with 0x1A 0x1A.
class MemoFile {
 public:
  // Adds a memo and returns its reference as a memo field holds it.
  std::string Add(const std::string& text) {
    const std::size_t block = bytes_.size() / kBlock;
    bytes_ += text + "\x1a\x1a";
    bytes_.resize((bytes_.size() + kBlock - 1) / kBlock * kBlock, '\0');
    std::string reference = std::to_string(block);
    return std::string(10 - reference.size(), ' ') + reference;
  }
  std::string Bytes() const {
    std::string bytes = bytes_;
    const std::size_t next = bytes.size() / kBlock;
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((next >> (8 * i)) & 0xFF);
    return bytes;
  }

 private:
  static constexpr std::size_t kBlock = 512;
  std::string bytes_ = std::string(kBlock, '\0');
};

TEST(SplitMemoText, LinesAsTheFormShowsThem) {
  const std::string hundred(100, 'x');
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += "L" + Two(i) + kSoft;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"one line without a break", {"one line without a break"}},
      {"first" + kSoft + "second" + kSoft + "third", {"first", "second", "third"}},
      {"first" + kSoft, {"first"}},
      {"first" + kSoft + kSoft + "third", {"first", "", "third"}},
      {"hard\r\nbreak\ttab", {"hard break tab"}},
      {hundred, {std::string(69, 'x')}},
      {twelve, {"L01", "L02", "L03", "L04", "L05", "L06", "L07", "L08", "L09", "L10"}},
      {"lone \x8d stays", {"lone \x8d stays"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitMemoText(c.text), c.lines) << c.text;
}

std::string Times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A UTF-8 memo is cut and split by character, as its editor shows it; on a
// page of one byte per character the same bytes are single characters.
TEST(SplitMemoText, AUtf8MemoIsCutAndSplitOnlyBetweenCharacters) {
  const std::string o = "\xC5\x8D";  // "ō": its second byte is that of a soft line break
  const std::string euro = "\xE2\x82\xAC";
  const std::string face = "\xF0\x9F\x98\x80";
  struct Case {
    const char* page;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"UTF-8", Times(100, o), {Times(69, o)}},
      {"UTF-8", "a" + Times(80, euro), {"a" + Times(68, euro)}},
      {"UTF-8", Times(70, face), {Times(69, face)}},
      {"UTF-8", Times(67, "x") + "\r\n" + o + "y", {Times(67, "x") + " " + o}},
      {"UTF-8", "T" + o + "ky" + o + "\nx", {"T" + o + "ky" + o + " x"}},
      {"UTF-8", "Ky" + o + kSoft + "to", {"Ky" + o, "to"}},
      {"UTF-8", "bad \x8d\x8d\nend", {"bad \x8d", "end"}},  // bytes that are not UTF-8 count alone
      {"CP437", "T" + o + "ky" + o + "\nx", {"T" + o + "ky\xC5", "x"}},
      {"CP437", Times(100, o), {Times(34, o) + "\xC5"}},
      {"1252", "Ky" + o + kSoft + "to", {"Ky" + o, "to"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::BuildNamedCodePage(c.page, shell::state.text_page)) << c.page;
    EXPECT_EQ(SplitMemoText(c.text), c.lines) << c.page << " " << c.text;
  }
  shell::state.text_page = platform::Cp437Page();
}

class MemoDisplayTest : public testing::RecordScreenTest {
 protected:
  MemoFile memos;

  void SetUp() override {
    RecordScreenTest::SetUp();
    ResetMemoDisplay();
  }

  void TearDown() override {
    if (shell::state.memo_handle != 0) {
      std::int16_t status = 0;
      engine::CloseMemo(shell::state.memo_handle, status, 0);
    }
    RecordScreenTest::TearDown();
  }

  // Fields F01..F(n) of width 10, field `memo_field` a memo; the one record
  // holds V01.. and the memo reference `reference`. The memo file is written
  // from `memos` and opened unless `open_memo` is false.
  void OpenWithMemo(int count, int memo_field, const std::string& reference, bool open_memo = true) {
    std::vector<engine::NewField> fields;
    std::string text;
    for (int i = 1; i <= count; ++i) {
      const bool is_memo = i == memo_field;
      fields.push_back({"F" + Two(i), is_memo ? 'M' : 'C', 10, 0});
      text += is_memo ? reference : "V" + Two(i) + "       ";
    }
    OpenDatabase(fields, {text});
    files.Put("TEST.DBT", memos.Bytes());
    if (open_memo) {
      engine::OpenMemo(shell::state.memo_handle, shell::state.status, "TEST", 0);
      ASSERT_EQ(shell::state.status, 0);
    }
    ASSERT_TRUE(LoadValues());
  }

  static std::string Value(const platform::Screen& s, int row) { return TextOf(s, row, 1, 80); }

  // Row text of a field line: the name, ":" and the value from column 12.
  static std::string Line(const std::string& name, const std::string& value) {
    std::string line = name;
    line.resize(10, ' ');
    line += ":" + value;
    line.resize(80, ' ');
    return line;
  }
  static std::string Further(const std::string& value) { return Line("", value).replace(10, 1, " "); }
  static std::string Field(int i) { return Line("F" + Two(i), "V" + Two(i)); }
};

TEST_F(MemoDisplayTest, ThreeLinesScrolledInAtTheBottomTakeThreeRows) {
  const std::string memo = memos.Add("first line" + kSoft + "second line" + kSoft + "third line");
  OpenWithMemo(25, 20, memo);
  Probe();
  platform::ScriptKey(keys::kDown);
  platform::ScriptKey(keys::kDown);
  platform::ScriptKey(keys::kUp);
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  ASSERT_EQ(probe.seen.size(), 4u);

  // Before: fields 1-19, one per row.
  for (int line = 1; line <= 19; ++line) EXPECT_EQ(Value(probe.seen[0], line + 4), Field(line));

  // Down: the memo comes in with all three lines, pushing fields 2 and 3
  // off the top as well.
  const platform::Screen& down = probe.seen[1];
  for (int field = 4; field <= 19; ++field) EXPECT_EQ(Value(down, field + 1), Field(field));
  EXPECT_EQ(Value(down, 21), Line("F20", "first line"));
  EXPECT_EQ(Value(down, 22), Further("second line"));
  EXPECT_EQ(Value(down, 23), Further("third line"));
  EXPECT_EQ(AttrOf(down, 22, 12), 0x1F);
  EXPECT_EQ(AttrOf(down, 21, 1), 0x17);

  // Down again: field 21 follows the memo.
  const platform::Screen& next = probe.seen[2];
  EXPECT_EQ(Value(next, 22), Further("third line"));
  EXPECT_EQ(Value(next, 23), Field(21));

  // Up: the form is drawn one row per field again from offset 1, the memo
  // with its first line.
  const platform::Screen& up = probe.seen[3];
  for (int line = 1; line <= 18; ++line) EXPECT_EQ(Value(up, line + 4), Field(line + 1));
  EXPECT_EQ(Value(up, 23), Line("F20", "first line"));
}

TEST_F(MemoDisplayTest, PageDownCountsEveryMemoRowAgainstItsRows) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += (i > 1 ? kSoft : "") + "memo line " + Two(i);
  OpenWithMemo(30, 20, memos.Add(ten));
  Probe();
  platform::ScriptKey(keys::kPgDn);
  platform::ScriptKey(keys::kPgUp);
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  ASSERT_EQ(probe.seen.size(), 3u);

  // 18 rows: the memo's 10 and fields 21-28.
  const platform::Screen& paged = probe.seen[1];
  EXPECT_EQ(Value(paged, 5), Field(19));
  EXPECT_EQ(Value(paged, 6), Line("F20", "memo line 01"));
  for (int i = 2; i <= 10; ++i) EXPECT_EQ(Value(paged, 5 + i), Further("memo line " + Two(i)));
  for (int field = 21; field <= 28; ++field) EXPECT_EQ(Value(paged, field - 5), Field(field));
  EXPECT_EQ(field_table.form_offset, 0);  // back after PgUp

  const platform::Screen& back = probe.seen[2];
  for (int line = 1; line <= 19; ++line) EXPECT_EQ(Value(back, line + 4), Field(line));
}

TEST_F(MemoDisplayTest, FirstDrawingShowsTheFirstLineOnTheFieldsRow) {
  const std::string memo = memos.Add("alpha" + kSoft + "beta");
  OpenWithMemo(3, 2, memo);
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(Value(platform::screen, 5), Field(1));
  EXPECT_EQ(Value(platform::screen, 6), Line("F02", "alpha"));
  EXPECT_EQ(Value(platform::screen, 7), Field(3));
}

TEST_F(MemoDisplayTest, AMemoIsShownThroughTheDataFilesCodePage) {
  const std::string memo = memos.Add("S\xE3o Jo\xE3o, Atl\xE2ntico" + kSoft + "beta");  // cp1252
  OpenWithMemo(3, 2, memo);
  ASSERT_TRUE(platform::BuildCodePage(1252, shell::state.text_page));
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(Value(platform::screen, 6), Line("F02", "S\xFEo Jo\xFEo, Atl\x83ntico"));
}

TEST_F(MemoDisplayTest, ALongUtf8LineShowsSixtyNineWholeCharacters) {
  const std::string memo = memos.Add(Times(80, "\xC5\x8D") + kSoft + "beta");  // "ō"
  OpenWithMemo(3, 2, memo);
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", shell::state.text_page));
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(platform::RowUtf8(6), "F02       :" + Times(69, "\xC5\x8D"));
  EXPECT_EQ(Value(platform::screen, 7), Field(3));
}

TEST_F(MemoDisplayTest, EditFormScrollsAMemoInWithItsFirstLineOnly) {
  OpenWithMemo(25, 20, memos.Add("first line" + kSoft + "second line"));
  DrawForm(FormMode::kEdit);
  ScrollFormForward(1);
  EXPECT_EQ(field_table.form_offset, 1);
  EXPECT_EQ(Value(platform::screen, 22), Field(19));
  EXPECT_EQ(Value(platform::screen, 23), Line("F20", "first line"));
}

TEST_F(MemoDisplayTest, LongMemoOverSeveralBlocksShowsItsLinesCut) {
  std::string long_line;
  for (int i = 0; i < 600; ++i) long_line += static_cast<char>('a' + i % 26);
  const std::string second = std::string(700, 'z') + "END";
  const std::string memo = memos.Add(long_line + kSoft + second);
  OpenWithMemo(25, 19, memo);
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(Value(platform::screen, 23), Line("F19", long_line.substr(0, 69)));

  std::vector<std::string> lines = MemoLines(memo);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], std::string(69, 'z'));
}

TEST_F(MemoDisplayTest, BlankReferenceShowsOnlyTheName) {
  memos.Add("not this one");
  OpenWithMemo(3, 2, std::string(10, ' '));
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(Value(platform::screen, 6), Line("F02", ""));
}

TEST_F(MemoDisplayTest, WithoutTheMemoFileTheBlockNumberShows) {
  const std::string memo = memos.Add("hidden text");
  OpenWithMemo(3, 2, memo, false);
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(Value(platform::screen, 6), Line("F02", "         1"));
}

TEST_F(MemoDisplayTest, UnreadableMemoShowsTheErrorAndStaysUntilAKey) {
  memos.Add("only memo");
  OpenWithMemo(3, 2, "        99");
  const int bells = platform::headless.bells;
  Probe();
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  ASSERT_EQ(probe.seen.size(), 1u);
  const platform::Screen& shown = probe.seen[0];
  EXPECT_EQ(TextOf(shown, 25, 1, 33), "ERROR: 113  while displaying MEMO");
  EXPECT_EQ(AttrOf(shown, 25, 1), 0x17);
  EXPECT_EQ(Value(shown, 6), Line("F02", ""));
  EXPECT_EQ(platform::headless.bells, bells + 1);
  EXPECT_FALSE(shell::state.message_pending);
}

}  // namespace
}  // namespace records
