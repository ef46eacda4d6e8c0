/*
 * Plays keys into the record form and checks the cells it leaves on a headless screen. The display
 * tests open a database, call Probe, queue their keys and then call DisplayRecord, which runs its
 * own key loop until the queued Esc ends it. Afterwards probe.seen holds one screen per key: index
 * 0 is the view as opened, index k what the k-th key left. Other tests call LoadValues and then
 * DrawForm, and read the live screen. Form offset, values and header data are shared through
 * field_table and shell::state, so several tests set or read these directly.
 */
#include "commands/record_form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "records/test_support.h"

namespace records {
namespace {

namespace keys = platform::keys;
using testing::AttrOf;
using testing::TextOf;

constexpr char kShade = static_cast<char>(177);

// Two digits with a leading zero, for n from 0 to 99: 7 gives "07". From 100 on the first
// character would no longer be a digit.
std::string Two(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

// Fields F01..Fnn of 10 characters; the record holds V01..Vnn.
std::vector<engine::NewField> NumberedFields(int count) {
  std::vector<engine::NewField> fields;
  for (int i = 1; i <= count; ++i) fields.push_back({"F" + Two(i), 'C', 10, 0});
  return fields;
}
std::string NumberedRecord(int count) {
  std::string text;
  // Each value is padded to the field width of 10 (three characters and seven blanks), since a
  // record is one run of text cut by field widths.
  for (int i = 1; i <= count; ++i) text += "V" + Two(i) + "       ";
  return text;
}

class RecordFormTest : public testing::RecordScreenTest {
 protected:
  // Whether the kept screen shows fields first..first+18 (as far as there
  // are fields) on rows 5-23.
  static void ExpectFieldsFrom(const platform::Screen& s, int first, int count, const char* when) {
    for (int line = 1; line <= 19; ++line) {
      const int field = first + line - 1;
      // A name is padded to ten columns and closed by the colon, so name, colon and value make 14
      // cells. Lines past the last field must be blank, which catches rests of an earlier drawing.
      const std::string expected = field <= count ? "F" + Two(field) + "       :V" + Two(field) : std::string(14, ' ');
      EXPECT_EQ(TextOf(s, line + 4, 1, 14), expected) << when << ", line " << line;
    }
  }
};

// Nineteen of 25 fields fit, so the offset can reach 25 - 19 = 6 at most. The first PgDn stops
// there, with field 7 on top, the second has nothing left to scroll and beeps, and PgUp returns to
// 0.
TEST_F(RecordFormTest, TwentyFiveFieldsPageToOffsetSixAndBack) {
  OpenDatabase(NumberedFields(25), {NumberedRecord(25)});
  const platform::Screen before = platform::screen;
  Probe();
  platform::ScriptKey(keys::kPgDn);
  platform::ScriptKey(keys::kPgDn);
  platform::ScriptKey(keys::kPgUp);
  platform::ScriptKey(keys::kDown);
  platform::ScriptKey(keys::kUp);
  platform::ScriptKeys("\x1b");
  DisplayRecord();

  ASSERT_EQ(probe.seen.size(), 6u);
  ExpectFieldsFrom(probe.seen[0], 1, 25, "at the start");
  ExpectFieldsFrom(probe.seen[1], 7, 25, "after PgDn");
  ExpectFieldsFrom(probe.seen[2], 7, 25, "after the second PgDn");
  ExpectFieldsFrom(probe.seen[3], 1, 25, "after PgUp");
  ExpectFieldsFrom(probe.seen[4], 2, 25, "after Down");
  ExpectFieldsFrom(probe.seen[5], 1, 25, "after Up");
  EXPECT_EQ(platform::headless.bells, 1);  // the second PgDn
  EXPECT_EQ(field_table.form_offset, 0);

  // Esc puts the screen back and hides the cursor.
  EXPECT_EQ(platform::screen.bytes, before.bytes);
  EXPECT_FALSE(platform::screen.cursor.visible);
}

// A page moves 18 of the 19 lines, so field 19, last on the first page, becomes the first on the
// second. The next PgDn would reach offset 36 but stops at 40 - 19 = 21, with field 22 on top;
// PgUp takes 18 off again and leaves 3, field 4.
TEST_F(RecordFormTest, PgDnKeepsOneFieldOfThePageBefore) {
  OpenDatabase(NumberedFields(40), {NumberedRecord(40)});
  Probe();
  platform::ScriptKey(keys::kPgDn);
  platform::ScriptKey(keys::kPgDn);
  platform::ScriptKey(keys::kPgUp);
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  ASSERT_EQ(probe.seen.size(), 4u);
  ExpectFieldsFrom(probe.seen[1], 19, 40, "after PgDn");
  ExpectFieldsFrom(probe.seen[2], 22, 40, "after the second PgDn");
  ExpectFieldsFrom(probe.seen[3], 4, 40, "after PgUp");
}

// With 21 fields the greatest offset is 2, so the third Down and the third Up change nothing.
// Unlike PgDn at the end, they do so without a bell.
TEST_F(RecordFormTest, DownAndUpStopAtTheEnds) {
  OpenDatabase(NumberedFields(21), {NumberedRecord(21)});
  Probe();
  for (int i = 0; i < 3; ++i) platform::ScriptKey(keys::kDown);
  for (int i = 0; i < 3; ++i) platform::ScriptKey(keys::kUp);
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  ASSERT_EQ(probe.seen.size(), 7u);
  ExpectFieldsFrom(probe.seen[2], 3, 21, "after two Downs");
  ExpectFieldsFrom(probe.seen[3], 3, 21, "after three Downs");
  ExpectFieldsFrom(probe.seen[6], 1, 21, "after three Ups");
  EXPECT_EQ(platform::headless.bells, 0);
}

// All three fields fit, so no key may move the form. Paging and the unknown letter beep, while Up
// and Down stay silent: three bells for six keys.
TEST_F(RecordFormTest, ThreeFieldsDoNotScroll) {
  OpenDatabase(NumberedFields(3), {NumberedRecord(3)});
  Probe();
  platform::ScriptKey(keys::kPgDn);
  platform::ScriptKey(keys::kPgUp);
  platform::ScriptKey(keys::kDown);
  platform::ScriptKey(keys::kUp);
  platform::ScriptKeys("x\x1b");
  DisplayRecord();
  ASSERT_EQ(probe.seen.size(), 6u);
  for (const platform::Screen& s : probe.seen) ExpectFieldsFrom(s, 1, 3, "three fields");
  EXPECT_EQ(platform::headless.bells, 3);  // PgDn, PgUp and the letter
}

TEST_F(RecordFormTest, DisplayHeader) {
  OpenDatabase(NumberedFields(3), {NumberedRecord(3)});
  // Set by hand after opening: the header takes its numbers from shell::state, and a count of
  // seven digits shows the commas filling the nine columns kept for it.
  shell::state.record_count = 1234567;
  shell::state.last_update = "06/15/95";
  Probe();
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  const platform::Screen& s = probe.seen.at(0);

  EXPECT_EQ(TextOf(s, 1, 1, 30), std::string(30, kShade));
  EXPECT_EQ(TextOf(s, 1, 31, 16), " DISPLAY RECORD ");
  EXPECT_EQ(TextOf(s, 1, 47, 34), std::string(34, kShade));
  EXPECT_EQ(AttrOf(s, 1, 1), 0x17);
  EXPECT_EQ(AttrOf(s, 1, 31), 0x70);
  EXPECT_EQ(TextOf(s, 4, 1, 80), std::string(80, static_cast<char>(196)));
  EXPECT_EQ(TextOf(s, 24, 1, 80), std::string(80, static_cast<char>(205)));
  EXPECT_EQ(AttrOf(s, 24, 80), 0x1F);

  // Three groups fill the 80 columns: 30 for the file name, 23 and a gap of 7 for the middle
  // number, 20 for the last.
  EXPECT_EQ(TextOf(s, 2, 1, 80), "INDEX FILE:TEST" + std::string(15, ' ') + "TOTAL RECORDS:1,234,567" +
                                     std::string(7, ' ') + "DATA FIELDS:       3");
  // The length of 31 is three fields of 10 and the one byte a dBASE record begins with for its
  // deletion flag.
  EXPECT_EQ(TextOf(s, 3, 1, 80), "DATA  FILE:TEST" + std::string(15, ' ') + "RECORD LENGTH:       31" +
                                     std::string(7, ' ') + "LAST UPDATE:06/15/95");
  EXPECT_EQ(AttrOf(s, 2, 1), 0x17);
  EXPECT_EQ(AttrOf(s, 2, 12), 0x1F);
  EXPECT_EQ(AttrOf(s, 3, 45), 0x1F);
  EXPECT_EQ(AttrOf(s, 3, 73), 0x1F);
  EXPECT_EQ(TextOf(s, 25, 1, 25), "Press ESCAPE to Continue.");
  EXPECT_EQ(AttrOf(s, 5, 1), 0x17);
  EXPECT_EQ(AttrOf(s, 5, 12), 0x1F);
}

// File names have columns 12 to 29, 18 characters, and column 30 stays blank before the next
// label. The index name is given in small letters and must appear in capitals.
TEST_F(RecordFormTest, LongFileNamesAreCutToTheirPlaceInTheHeader) {
  OpenDatabase(NumberedFields(3), {NumberedRecord(3)});
  shell::state.index_name = "dbase_83_missing_memo_index";
  shell::state.data_name = "DBASE_83_MISSING_MEMO";
  Probe();
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  const platform::Screen& s = probe.seen.at(0);
  EXPECT_EQ(TextOf(s, 2, 1, 44), "INDEX FILE:DBASE_83_MISSING_M TOTAL RECORDS:");
  EXPECT_EQ(TextOf(s, 3, 1, 44), "DATA  FILE:DBASE_83_MISSING_M RECORD LENGTH:");
}

TEST_F(RecordFormTest, NamesAreFollowedByAColonInColumnEleven) {
  OpenDatabase({{"ABCDEFGHIJ", 'C', 3, 0}, {"AB", 'C', 3, 0}}, {"xyzuvw"});
  ASSERT_TRUE(LoadValues());
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(platform::TextAt(5, 1, 14), "ABCDEFGHIJ:xyz");
  EXPECT_EQ(platform::TextAt(6, 1, 14), "AB        :uvw");
}

TEST_F(RecordFormTest, DatesShowInDisplayFormWithTheirLongDate) {
  // The middle date is eight blanks: it must draw as an empty line and be stored as blanks again,
  // not as some invented date.
  OpenDatabase({{"BORN", 'D', 8, 0}, {"DIED", 'D', 8, 0}, {"OLD", 'D', 8, 0}},
               {"19950131        19500704"});
  ASSERT_TRUE(LoadValues());
  DrawForm(FormMode::kDisplay);
  EXPECT_EQ(platform::TextAt(5, 12, 12 + 24), "01/31/95    Tuesday January 31, 1995");
  EXPECT_EQ(platform::AttrAt(5, 24), 0x17);
  EXPECT_EQ(platform::AttrAt(5, 12), 0x1F);
  EXPECT_EQ(platform::TextAt(6, 12, 60), std::string(60, ' '));
  EXPECT_EQ(platform::TextAt(7, 12, 32), "07/04/50    Tuesday July 4, 1950");

  // The values now hold the display form; the stored texts come back.
  EXPECT_EQ(field_table.entries[1].value, "01/31/95");
  EXPECT_EQ(StoredFieldText(1), "19950131");
  EXPECT_EQ(StoredFieldText(2), "        ");
  EXPECT_EQ(StoredFieldText(3), "19500704");

  // Drawn again (say after scrolling) the old date keeps its century.
  DrawForm(FormMode::kDisplay);
  // By now the value is "07/04/50", which no longer tells the century, so 1950 cannot be read from
  // it alone.
  EXPECT_EQ(platform::TextAt(7, 24, 20), "Tuesday July 4, 1950");
}

TEST_F(RecordFormTest, LongValuesShiftWithRightAndLeft) {
  std::string value;
  for (int i = 0; i < 100; ++i) value += static_cast<char>('!' + i);
  OpenDatabase({{"NOTE", 'C', 100, 0}, {"SHORT", 'C', 5, 0}}, {value + "short"});
  Probe();
  platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kLeft);
  platform::ScriptKey(keys::kRight);
  platform::ScriptKey(keys::kCtrlLeft);
  // Far more than needed: 100 characters in 69 columns allow a shift of 31, and the remaining nine
  // keys must do nothing, without a bell.
  for (int i = 0; i < 40; ++i) platform::ScriptKey(keys::kRight);
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  ASSERT_EQ(probe.seen.size(), 46u);
  EXPECT_EQ(TextOf(probe.seen[0], 5, 12, 69), value.substr(0, 69));
  EXPECT_EQ(TextOf(probe.seen[1], 5, 12, 69), value.substr(1, 69));
  EXPECT_EQ(TextOf(probe.seen[2], 5, 12, 69), value.substr(2, 69));
  EXPECT_EQ(TextOf(probe.seen[3], 5, 12, 69), value.substr(1, 69));
  EXPECT_EQ(TextOf(probe.seen[4], 5, 12, 69), value.substr(2, 69));
  EXPECT_EQ(TextOf(probe.seen[5], 5, 12, 69), value.substr(0, 69));
  EXPECT_EQ(TextOf(probe.seen[5], 6, 12, 5), "short");
  // The shift stops once the value's end has reached column 80.
  EXPECT_EQ(TextOf(probe.seen[45], 5, 12, 69), value.substr(31, 69));
  // The offset counts from 1: a shift of 31 characters is stored as 32.
  EXPECT_EQ(field_table.horizontal_offset, 32);
  EXPECT_EQ(TextOf(probe.seen[45], 6, 12, 5), "short");
  EXPECT_EQ(platform::headless.bells, 0);
}

TEST_F(RecordFormTest, EditModeFramesTheKeyHelp) {
  OpenDatabase(NumberedFields(3), {NumberedRecord(3)});
  ASSERT_TRUE(LoadValues());
  DrawForm(FormMode::kEdit);
  EXPECT_EQ(platform::CharAt(1, 1), 218);
  EXPECT_EQ(platform::CharAt(4, 80), 217);
  EXPECT_EQ(platform::TextAt(2, 3, 15), "F1) SAVE Record");
  EXPECT_EQ(platform::TextAt(3, 3, 20), "F2) COPY Last Record");
  EXPECT_EQ(platform::TextAt(2, 60, 15), "F3) CLEAR Field");
  EXPECT_EQ(platform::TextAt(3, 60, 20), "F4) CLEAR All Fields");
  EXPECT_EQ(platform::AttrAt(3, 3), 0x1F);
  EXPECT_EQ(platform::AttrAt(2, 60), 0x1F);
  EXPECT_EQ(platform::TextAt(7, 1, 14), "F03       :V03");
}

TEST_F(RecordFormTest, ScrollingTheEditFormDrawsTheFieldsComingIntoView) {
  OpenDatabase(NumberedFields(25), {NumberedRecord(25)});
  ASSERT_TRUE(LoadValues());
  DrawForm(FormMode::kEdit);
  // Asking for 100 moves only the 6 fields still below; going back 2 then leaves offset 4, so rows
  // 5 to 23 hold fields 5 to 23.
  ScrollFormForward(100);
  EXPECT_EQ(field_table.form_offset, 6);
  EXPECT_EQ(platform::TextAt(5, 1, 14), "F07       :V07");
  EXPECT_EQ(platform::TextAt(23, 1, 14), "F25       :V25");
  ScrollFormBack(2);
  EXPECT_EQ(field_table.form_offset, 4);
  EXPECT_EQ(platform::TextAt(5, 1, 14), "F05       :V05");
  EXPECT_EQ(platform::TextAt(23, 1, 14), "F23       :V23");
}

// CUSTOMER.DBF was written by python3-dbf: record 2 holds a date of 1963.
TEST_F(RecordFormTest, ARecordWrittenByAnotherProgram) {
  std::ifstream in(RAVEL_TEST_DATA "/CUSTOMER.DBF", std::ios::binary);
  ASSERT_TRUE(in);
  files.Put("CUSTOMER.DBF", std::string(std::istreambuf_iterator<char>(in), {}));
  shell::ProgramState& s = shell::state;
  s.data_name = "CUSTOMER";
  s.index_name = "CUSTLAST";
  std::int16_t type = 0;
  std::int16_t memo = 0;
  engine::OpenData(s.data_handle, s.status, s.data_name, type, 0);
  ASSERT_EQ(s.status, 0);
  engine::GetDataInfo(s.data_handle, s.status, type, memo, s.record_count, s.field_count, s.record_length,
                      s.last_update);
  s.form_lines = s.field_count;
  ASSERT_TRUE(BuildFieldTable());
  engine::ReadRecord(s.data_handle, s.status, 2.0, record.buffer);
  ASSERT_EQ(s.status, 0);
  // The view shows the record under the browse cursor, so the row is filled in by hand here, where
  // no browse screen was drawn.
  browse.rows[1] = {record.buffer, 2.0, ""};

  Probe();
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  const platform::Screen& screen = probe.seen.at(0);
  const char* expected[] = {
      "FIRST     :Nadia",
      "LAST      :Mac Donald",
      "ADDRESS   :7387 Ipsum Street",
      "CITY      :Lakeside",
      "STATE     :WA",
      "ZIP       :11362-7213",
      "AMOUNT    :  15102.80",
      "DUE       :02/16/63    Saturday February 16, 1963",
      "ACTIVE    :T",
      "NOTES     :         2",
  };
  for (int line = 1; line <= 10; ++line) {
    const std::string want = expected[line - 1];
    EXPECT_EQ(TextOf(screen, line + 4, 1, static_cast<int>(want.size())), want) << line;
  }
  EXPECT_EQ(TextOf(screen, 2, 1, 80), "INDEX FILE:CUSTLAST" + std::string(11, ' ') + "TOTAL RECORDS:       14" +
                                          std::string(7, ' ') + "DATA FIELDS:      10");
  // Written back untouched, the date of 1963 keeps its century.
  EXPECT_EQ(StoredFieldText(8), "19630216");
}

TEST_F(RecordFormTest, AFormLineIsEditedInPlace) {
  OpenDatabase({{"NAME", 'C', 5, 0}, {"OK", 'L', 1, 0}, {"BORN", 'D', 8, 0}}, {"SmithN19500704"});
  ASSERT_TRUE(LoadValues());
  DrawForm(FormMode::kEdit);

  field_table.form_line = 2;
  FormLine line = ActivateFormLine();
  EXPECT_EQ(line.field, 2);
  EXPECT_EQ(line.row, 6);
  EXPECT_TRUE(line.upper_case);
  EXPECT_EQ(platform::AttrAt(6, 12), 0x70);
  // The small t must be stored as T, since a logical field asks for capitals. Down ends the edit
  // and returns as code 80, its scan code; Enter further down returns 13.
  platform::ScriptKeys("t");
  platform::ScriptKey(keys::kDown);
  EXPECT_EQ(EditFormLine(line), 80);
  DeactivateFormLine(line);
  EXPECT_EQ(field_table.entries[2].value, "T");
  EXPECT_EQ(platform::TextAt(6, 12, 1), "T");
  EXPECT_EQ(platform::AttrAt(6, 12), 0x1F);

  // An old date passed through the editor unchanged keeps its century.
  field_table.form_line = 3;
  line = ActivateFormLine();
  EXPECT_EQ(platform::TextAt(7, 12, 8), "07/04/50");
  platform::ScriptKeys("\r");
  EXPECT_EQ(EditFormLine(line), 13);
  DeactivateFormLine(line);
  EXPECT_EQ(platform::TextAt(7, 24, 20), "Tuesday July 4, 1950");
  EXPECT_EQ(StoredFieldText(3), "19500704");

  // Wide fields show 69 characters.
  field_table.entries[1].width = 100;
  field_table.form_line = 1;
  line = ActivateFormLine();
  EXPECT_EQ(line.display_width, 69);
  EXPECT_EQ(line.buffer.size(), 100u);
}

}  // namespace
}  // namespace records
