/*
 * Opens small data files described in the tests and checks the program-wide field table and record
 * buffer that result. OpenDatabase leaves the table built, so most tests read it straight away or
 * go on to LoadValues; the two tests of StoredFieldText fill entry 1 by hand instead. Between them
 * they follow a field's text from the record into `value` and `stored` and back to the bytes that
 * would be written. Failures are provoked by making the shell state or the record buffer disagree
 * with the open file.
 */
#include "records/field_table.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/record_form.h"
#include "records/test_support.h"

namespace records {
namespace {

class FieldTableTest : public testing::RecordScreenTest {};

TEST_F(FieldTableTest, BuildDescribesEveryField) {
  OpenDatabase({{"CODE", 'N', 6, 2}, {"LONGERNAME", 'C', 3, 0}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0},
                {"NOTES", 'M', 10, 0}, {"SEEN", 'D', 8, 0}},
               {});
  struct Expected {
    const char* name;
    const char* type;
    int width;
    int decimals;
    int column_width;
  };
  // The last number is the longer of name and width plus one: CODE has width 6 and gets 7, while
  // NOTES is governed by its width of 10 and gets 11.
  const Expected expected[] = {
      {"CODE      ", "N", 6, 2, 7},  {"LONGERNAME", "C", 3, 0, 11}, {"BORN      ", "D", 8, 0, 9},
      {"OK        ", "L", 1, 0, 3},  {"NOTES     ", "M", 10, 0, 11}, {"SEEN      ", "D", 8, 0, 9},
  };
  for (int i = 1; i <= 6; ++i) {
    const FieldEntry& entry = field_table.entries[i];
    // Fields count from 1 and this array from 0.
    const Expected& e = expected[i - 1];
    EXPECT_EQ(entry.name, e.name) << i;
    EXPECT_EQ(entry.type, e.type) << i;
    EXPECT_EQ(entry.width, e.width) << i;
    EXPECT_EQ(entry.decimals, e.decimals) << i;
    EXPECT_EQ(entry.column_width, e.column_width) << i;
  }
  EXPECT_EQ(field_table.first_date_field, 3);
  // Display positions are set for the whole table, entry 0 and the unused ones included, not just
  // for the six fields.
  for (int i = 0; i <= kMaxFields; ++i) EXPECT_EQ(field_table.entries[i].display_position, i);
  EXPECT_EQ(field_table.entries[7].name, "");
  EXPECT_EQ(field_table.entries[7].type, "");
  EXPECT_EQ(field_table.entries[7].width, 0);
}

// Disturbs the table as a session would and rebuilds it without opening the file again. The column
// order and form offset go back to their start, while the horizontal offset keeps its 5.
TEST_F(FieldTableTest, RebuildStartsAfresh) {
  OpenDatabase({{"A", 'C', 2, 0}, {"B", 'C', 2, 0}}, {"xxyy"});
  field_table.entries[1].display_position = 2;
  field_table.entries[2].display_position = 1;
  field_table.form_offset = 3;
  field_table.horizontal_offset = 5;
  ASSERT_TRUE(BuildFieldTable());
  EXPECT_EQ(field_table.entries[1].display_position, 1);
  EXPECT_EQ(field_table.entries[2].display_position, 2);
  EXPECT_EQ(field_table.form_offset, 0);
  EXPECT_EQ(field_table.first_date_field, 0);
  EXPECT_EQ(field_table.horizontal_offset, 5);  // kept for the whole run
}

TEST_F(FieldTableTest, AFailingFieldLookupShowsTheErrorLineAndStops) {
  OpenDatabase({{"A", 'C', 2, 0}}, {});
  // The file has one field but the shell now claims three, so the lookup of field 2 fails. Entry 1
  // was finished before that and stays; entry 2 is still empty.
  shell::state.field_count = 3;
  EXPECT_FALSE(BuildFieldTable());
  EXPECT_EQ(platform::TextAt(25, 1, 11), "ERROR:  119");
  EXPECT_TRUE(shell::state.message_pending);
  EXPECT_EQ(field_table.entries[1].name, "A         ");
  EXPECT_EQ(field_table.entries[2].name, "");
}

TEST_F(FieldTableTest, LoadValuesTakesTheRawTexts) {
  OpenDatabase({{"NAME", 'C', 5, 0}, {"AMOUNT", 'N', 6, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}},
               {"Smith 12.5019950131T"});
  ASSERT_TRUE(LoadValues());
  EXPECT_EQ(field_table.entries[1].value, "Smith");
  EXPECT_EQ(field_table.entries[2].value, " 12.50");
  EXPECT_EQ(field_table.entries[3].value, "19950131");
  EXPECT_EQ(field_table.entries[3].stored, "19950131");
  EXPECT_EQ(field_table.entries[4].value, "T");
}

TEST_F(FieldTableTest, BeforeAnyRecordIsChosenTheCurrentRecordIsBlank) {
  OpenDatabase({{"NAME", 'C', 5, 0}, {"AMOUNT", 'N', 6, 2}}, {});
  // The length is 12: one character for the deletion flag, then 5 and 6 for the fields.
  EXPECT_EQ(record.buffer, std::string(12, ' '));
  ASSERT_TRUE(LoadValues());
  EXPECT_EQ(field_table.entries[2].value, "      ");
}

TEST_F(FieldTableTest, ABadRecordBufferShowsTheErrorAndNoView) {
  OpenDatabase({{"NAME", 'C', 5, 0}}, {"SMITH"});
  // Five characters where the record length is 6, flag included, so reading a field out of the
  // buffer fails.
  record.buffer = "short";
  // This Esc would close the view if it opened. Finding it still queued at the end proves that
  // DisplayRecord gave up before reading a key.
  platform::ScriptKeys("\x1b");
  DisplayRecord();
  EXPECT_EQ(platform::TextAt(25, 1, 11), "ERROR:  114");
  EXPECT_EQ(platform::headless.keys.size(), 1u);  // the view never read a key
}

// Serves two tables: the first compares with `expected`, the second leaves that empty and compares
// with `stored`.
struct Stored {
  const char* type;
  int width;
  const char* stored;
  const char* value;
  const char* expected;
};

TEST_F(FieldTableTest, StoredTextOfAValue) {
  const Stored cases[] = {
      {"C", 5, "", "ab", "ab   "},
      {"C", 3, "", "abcdef", "abc"},
      {"N", 6, "", "  7.00", "  7.00"},
      {"D", 8, "19950131", "02/01/95", "19950201"},
      {"D", 8, "19950131", "01/31/95", "19950131"},
      {"D", 8, "19500704", "07/04/50", "19500704"},   // unedited: the century is kept
      {"D", 8, "20900102", "01/02/90", "20900102"},
      {"D", 8, "19500704", "07/05/50", "20500705"},   // edited: years below 80 are 20xx
      {"D", 8, "", "07/05/85", "19850705"},
      {"D", 8, "19500704", "  /  /  ", "        "},
      {"D", 8, "", "", "        "},
      {"D", 8, "19950131", "19950131", "19950131"},   // never shown on a form
  };
  for (const Stored& c : cases) {
    FieldEntry& entry = field_table.entries[1];
    entry.type = c.type;
    entry.width = static_cast<std::int16_t>(c.width);
    entry.stored = c.stored;
    entry.value = c.value;
    // Marking each row edited rules out the shortcut that returns the raw text. A century kept
    // here, as for 07/04/50, therefore comes from the value still showing the stored date;
    // 07/05/50 no longer does and becomes 2050.
    entry.edited = true;
    EXPECT_EQ(StoredFieldText(1), c.expected) << c.type << " " << c.stored << " " << c.value;
  }
}

TEST_F(FieldTableTest, AValueTheUserDidNotEditGoesBackAsItsRawBytes) {
  const Stored cases[] = {
      {"N", 24, "    3.141592653589793116", "       3.141592653589793", ""},
      {"N", 6, "  7.0 ", "  7.00", ""},
      {"D", 8, "19951341", "13/41/95", ""},   // no real date: kept all the same
      {"C", 5, "caf\xe9 ", "caf\xe9 ", ""},
      {"M", 10, "        12", "        12", ""},
  };
  for (const Stored& c : cases) {
    FieldEntry& entry = field_table.entries[1];
    entry.type = c.type;
    entry.width = static_cast<std::int16_t>(c.width);
    // This has to come before the value is replaced, since it sets `value` as well and clears
    // `edited`. The raw texts are exactly as long as the field, which StoredFieldText requires
    // before it returns them unchanged.
    TakeRawValue(1, c.stored);
    entry.value = c.value;  // as the form shows it
    EXPECT_EQ(StoredFieldText(1), c.stored) << c.type << " " << c.stored;
  }
}

}  // namespace
}  // namespace records
