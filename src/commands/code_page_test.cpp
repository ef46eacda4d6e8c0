// Text of a data file in another code page than the screen's: the browse
// window, the record form and the display view show it through the file's
// page, typed values and selection values are stored in it, and the index
// keeps the order of the stored bytes.
#include <gtest/gtest.h>

#include "commands/add_modify.h"
#include "commands/move_field.h"
#include "commands/record_form.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "records/field_editor.h"
#include "selection/browse.h"
#include "selection/criteria.h"
#include "selection/pick_list.h"
#include "selection/test_support.h"

namespace records {
namespace {

using selection::testing::DatabaseTest;
using selection::testing::Keys;
using selection::testing::TextOf;
namespace keys = platform::keys;

const std::vector<engine::NewField> kFields = {{"PLACE", 'C', 16, 0}, {"STATE", 'C', 2, 0}};

std::string Rec(std::string place, const std::string& state) {
  place.resize(16, ' ');
  return place + state;
}

// Stored in cp1252: "Jardim Atlântico", "São Paulo".
const std::vector<std::string> kPlaces = {Rec("S\xE3o Paulo", "SP"), Rec("Jardim Atl\xE2ntico", "RJ")};

class CodePageScreenTest : public DatabaseTest {
 protected:
  void Open(int code_page) {
    OpenDatabase(kFields, kPlaces, "PLACE");
    ASSERT_TRUE(platform::BuildCodePage(code_page, shell::state.text_page));
    OpenWindow();
    HighlightRow();
  }
  static std::vector<std::string> IndexKeys() {
    std::vector<std::string> keys;
    for (const selection::testing::IndexEntry& e : ReadIndex()) keys.push_back(e.key);
    return keys;
  }
};

TEST_F(CodePageScreenTest, TheBrowseWindowShowsTheFilesLettersAndAPlaceholderForOthers) {
  Open(1252);
  // "â" is 0x83 on the screen; "ã" has no PC character.
  EXPECT_EQ(platform::TextAt(5, 1, 19), "Jardim Atl\x83ntico RJ");
  EXPECT_EQ(platform::TextAt(6, 1, 19), "S\xFEo Paulo        SP");
  // The record itself is not converted.
  EXPECT_EQ(record.buffer, " " + kPlaces[1]);
}

TEST_F(CodePageScreenTest, ATypedLetterTheScreenLacksIsStoredInTheFilesPageAndSortsByItsByte) {
  Open(1252);
  Probe();
  platform::ScriptKey("\xC3\x81");  // "Á" from a UTF-8 terminal
  Keys("guas\r");
  platform::ScriptKey("\xC5\x91");  // "ő": cp1252 has none, refused with a beep
  Keys("MG" + std::string(keys::kF1));
  AddNewRecord();
  EXPECT_EQ(Record(3), " " + Rec("\xC1guas", "MG"));
  EXPECT_EQ(platform::headless.bells, 1);
  // The form showed the placeholder while "Águas" was typed.
  bool shown = false;
  for (const platform::Screen& s : probe.seen) shown = shown || TextOf(s, 5, 12, 5) == "\xFEguas";
  EXPECT_TRUE(shown);
  // Index order is the order of the stored bytes: J, S, then 0xC1.
  EXPECT_EQ(IndexKeys(), (std::vector<std::string>{Rec("Jardim Atl\xE2ntico", ""), Rec("S\xE3o Paulo", ""),
                                                   Rec("\xC1guas", "")}));
  ExpectIndexAgrees();
}

TEST_F(CodePageScreenTest, ModifyKeepsTheBytesOfTheFieldsLeftAlone) {
  Open(1252);
  Keys(std::string(keys::kDown) + "ES" + std::string(keys::kF1));
  ModifyRecord();
  EXPECT_EQ(Record(2), " " + Rec("Jardim Atl\xE2ntico", "ES"));
}

TEST_F(CodePageScreenTest, TheDisplayViewShowsTheRecordThroughTheFilesPage) {
  Open(850);  // as cp850 the same bytes read "Jardim AtlÔntico"
  Probe();
  Keys("\x1b");
  DisplayRecord();
  ASSERT_FALSE(probe.seen.empty());
  EXPECT_EQ(TextOf(probe.seen[0], 5, 1, 27), "PLACE     :Jardim Atl\xFEntico");
}

TEST_F(CodePageScreenTest, TheRecordScreensCarryTheLettersCp437Lacks) {
  Open(1252);
  // A UTF-8 terminal draws "ã" itself: the cell carries it.
  EXPECT_EQ(platform::RowUtf8(6).substr(0, 20), "S\u00E3o Paulo        SP");
  UnhighlightRow();
  CursorDown();
  HighlightRow();
  Probe();
  Keys("\x1b");
  DisplayRecord();
  ASSERT_FALSE(probe.seen.empty());
  EXPECT_EQ(TextOf(probe.seen[0], 5, 1, 14), "PLACE     :S\xFEo");
  EXPECT_EQ(probe.seen[0].characters[4 * platform::kColumns + 12], U'\u00E3');
  // Move Field: PLACE behind STATE, its letters with it.
  Keys("\r" + std::string(keys::kRight) + "\r");
  MoveField();
  EXPECT_NE(platform::RowUtf8(6).find("SP    S\u00E3o Paulo "), std::string::npos) << platform::RowUtf8(6);
}

TEST_F(CodePageScreenTest, APageWhoseLetterIsByte255TakesIt) {
  Open(1251);
  platform::ScriptKey("\xD1\x8F");  // "я" is 0xFF in cp1251
  Keys("\r");
  std::string buffer(4, ' ');
  int key_code = 0;
  EditField(buffer, "C", 4, 0, 4, 10, 12, kFormExitKeys, false, key_code);
  EXPECT_EQ(buffer, "\xFF   ");
  EXPECT_EQ(platform::TextAt(10, 12, 1), "\xFE");
  EXPECT_EQ(platform::headless.bells, 0);
  // Outside the field editor typing is in the screen's CP437 again.
  EXPECT_EQ(console::TypingCodePage().number, platform::kCp437);
}

TEST_F(CodePageScreenTest, ATypedSelectionValueIsComparedInTheFilesPage) {
  Open(1252);
  platform::ScriptKey("\xC3\x81");
  Keys("\r");
  // Add "Águas" first, then select by its first letter.
  Keys("MG" + std::string(keys::kF1));
  AddNewRecord();
  platform::ScriptKey("\r");  // the first field of the pick list, PLACE
  platform::ScriptKey("\xC3\x81");
  Keys("\r");
  ASSERT_TRUE(selection::PickFieldFor(shell::Command::kSpecificRecord));
  selection::ShowNewSelection();
  EXPECT_EQ(selection::state.expression, "MID$(PLACE,1,1).EQ.\"\xC1\"");
  EXPECT_EQ(RowRecords(), (std::vector<double>{3}));
}

TEST_F(CodePageScreenTest, AUtf8SelectionValueIsMatchedAsItsBytes) {
  OpenDatabase(kFields, {Rec("Gen\xC3\xA8ve", "GE"), Rec("Genf", "GE")}, "PLACE");
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", shell::state.text_page));
  OpenWindow();
  HighlightRow();
  struct Case {
    const char* typed;  // from a UTF-8 terminal
    const char* expression;
    std::vector<double> found;
  };
  const Case cases[] = {
      {"Gen", "MID$(PLACE,1,3).EQ.\"Gen\"", {2, 1}},  // in the order of the bytes: "f" before 0xC3
      {"Gen\xC3\xA8", "MID$(PLACE,1,5).EQ.\"Gen\xC3\xA8\"", {1}},
  };
  for (const Case& c : cases) {
    platform::ScriptKey("\r");  // the first field of the pick list, PLACE
    for (std::string_view typed = c.typed; !typed.empty();) {
      const std::size_t length = platform::CharacterLength(shell::state.text_page, typed);
      platform::ScriptKey(typed.substr(0, length));
      typed.remove_prefix(length);
    }
    Keys("\r");
    ASSERT_TRUE(selection::PickFieldFor(shell::Command::kSpecificRecord)) << c.typed;
    selection::ShowNewSelection();
    EXPECT_EQ(selection::state.expression, c.expression);
    EXPECT_EQ(RowRecords(), c.found) << c.typed;
  }
}

}  // namespace
}  // namespace records
