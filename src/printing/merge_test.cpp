/*
 * Checks how merge codes in a line are replaced by field values, dates and the time, and how a
 * record's values are fetched in column order. The fixture opens three address records; a helper
 * reads one by number, merges a line with it and returns the cells. Expected dates and times rest
 * on the fixed clock. Letter type, column order and text page are globals that MergeLine and
 * FieldValuesByPosition read when called, so a test sets them first.
 */
#include "printing/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/layout_test_support.h"
#include "platform/codepage.h"
#include "records/field_table.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace printing {
namespace {

using testing::Address;
using testing::Repeat;

const std::string kDate10 = Repeat(' ', 10);

class LetterMergeTest : public testing::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // Record 1 is ordinary. Record 2 has a merge code as its first name and a blank birthday.
    // Record 3 has quotes in its first name and a birthday that would close the quoted date and
    // add to the expression.
    OpenDatabase(testing::kAddressFields,
                 {Address("John", "Smith", "12 MAIN ST", "BOSTON", "MA", "02101"),
                  Address("*#LAST#*", "Doe", "1 ELM ST", "SALEM", "MA", "01970", "        "),
                  Address("Ann \"Q\"", "Lee", "9 OAK AVE", "LYNN", "MA", "01901", "1\")+\"x")});
  }

  std::string Record(int recno) {
    std::string record;
    engine::ReadRecord(shell::state.data_handle, shell::state.status, double(recno), record);
    EXPECT_EQ(shell::state.status, 0);
    return record;
  }

  std::string Merged(const std::string& line, int recno, bool& field_code) {
    platform::ShownCells merged;
    MergeLine(line, Record(recno), merged, field_code);
    // Plain CP437 text carries no extra characters, so there must be one zero for each cell.
    EXPECT_EQ(merged.characters, std::u32string(merged.cells.size(), 0)) << line;
    return merged.cells;
  }
};

TEST_F(LetterMergeTest, ReplacesEveryKindOfCode) {
  struct Case {
    const char* line;
    std::string merged;
    bool field_code;
  };
  // The unknown names show where merging stops: a code before one is replaced, while the rest of
  // the line stays as written even if it holds valid codes.
  const Case cases[] = {
      {"Dear *#first#* *#LAST#*,", "Dear John Smith,", true},
      {"*#LAST#* and *#LAST#* again", "Smith and Smith again", true},
      {"*#@date#*", "March 5, 1995", false},
      {"On *#@DATE#* at*#@Time#*.", "On March 5, 1995 at 9:05 am.", false},
      {"*#@MMDDYY#*|*#@mmddyyyy#*", "03-05-1995|03-05-1995", false},
      {"*#@DATE1(BIRTHDAY)#*|", "January 5, 1989" + kDate10 + "|", true},
      {"*#@date2(birthday)#*|", "Thursday January 5, 1989" + kDate10 + "|", true},
      {"*#@Date7(Birthday)#*|", "01/05/89" + kDate10 + "|", true},
      {"Born *#BIRTHDAY#*|", "Born Thursday January 5, 1989" + kDate10 + "|", true},
      {"*#@DATE1(LAST)#*|", Repeat(' ', 40) + "|", true},  // not a date: the engine cannot write it out
      {"ZIP *#zip#* CITY *#City#*", "ZIP 02101 CITY BOSTON", true},
      {"no codes at all", "no codes at all", false},
      {"a *#* b", "a *#* b", false},
      {"*#NOSUCHFIELD#* *#LAST#*", "*#NOSUCHFIELD#* *#LAST#*", false},
      {"*#FIRST#* *#NOSUCH#* *#LAST#*", "John *#NOSUCH#* *#LAST#*", true},
      {"*#@DATE#* *#NOSUCH#*", "March 5, 1995 *#NOSUCH#*", false},
      {"*#@DATE1(NOSUCH)#* *#LAST#*", "*#@DATE1(NOSUCH)#* *#LAST#*", false},
      {"*#LAST #*", "*#LAST #*", false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a merge that left the flag untouched would
    // fail.
    bool field_code = !c.field_code;
    EXPECT_EQ(Merged(c.line, 1, field_code), c.merged) << c.line;
    EXPECT_EQ(field_code, c.field_code) << c.line;
  }
}

TEST_F(LetterMergeTest, FormLettersKeepTheFullFieldWidth) {
  shell::state.letter_type = " FORM ";
  bool field_code = false;
  // FIRST is 10 wide, so "John" gets 6 blanks and the line's own blank makes 7; "Smith" gets 5
  // before the comma.
  EXPECT_EQ(Merged("Dear *#first#* *#LAST#*,", 1, field_code), "Dear John       Smith     ,");
  EXPECT_EQ(Merged("*#@DATE7(BIRTHDAY)#*", 1, field_code), "01/05/89" + kDate10);
}

TEST_F(LetterMergeTest, InsertedTextIsNotMergedAgain) {
  bool field_code = false;
  // The first name of record 2 is itself "*#LAST#*" and must come out literally, while the code
  // written in the line becomes "Doe".
  EXPECT_EQ(Merged("Dear *#FIRST#* *#LAST#*", 2, field_code), "Dear *#LAST#* Doe");
  // Two codes with nothing between them: the scan must resume exactly behind the first closing
  // mark to see the second.
  EXPECT_EQ(Merged("*#FIRST#**#FIRST#*", 2, field_code), "*#LAST#**#LAST#*");
}

TEST_F(LetterMergeTest, EmptyOrQuotedDatesBecomeFortyBlanks) {
  bool field_code = false;
  EXPECT_EQ(Merged("[*#BIRTHDAY#*]", 2, field_code), "[" + Repeat(' ', 40) + "]");
  // The field was found and replaced, so the code counts even though its date came out blank.
  EXPECT_TRUE(field_code);
  // A quote in the text cannot reach the date expression.
  EXPECT_EQ(Merged("[*#@DATE1(FIRST)#*][*#BIRTHDAY#*]", 3, field_code),
            "[" + Repeat(' ', 40) + "][" + Repeat(' ', 40) + "]");
  EXPECT_EQ(EngineDate("A1", "19890105", Record(1)), "January 5, 1989" + kDate10);
}

TEST_F(LetterMergeTest, FailingFieldReadShowsTheErrorLineAndLeavesTheRest) {
  std::string record = Record(1);
  record.pop_back();  // one byte short: GetField refuses it
  platform::ShownCells line;
  // Starts true to prove that the merge clears it.
  bool field_code = true;
  MergeLine("*#@TIME#* *#LAST#* *#@DATE#*", record, line, field_code);
  // The time was replaced before the failure. The date code behind the failed field stays, though
  // it needs no field itself.
  EXPECT_EQ(line.cells, " 9:05 am *#LAST#* *#@DATE#*");
  EXPECT_FALSE(field_code);
  EXPECT_TRUE(shell::state.message_pending);
  EXPECT_EQ(shell::testing::Text(platform::screen, 25, 1, 7), "ERROR: ");
}

TEST_F(LetterMergeTest, FieldValuesFollowTheBrowseColumnOrder) {
  records::field_table.entries[1].display_position = 5;
  // The two entries trade places, so each of the eight fields is still fetched exactly once.
  records::field_table.entries[5].display_position = 1;
  std::vector<platform::ShownCells> values;
  ASSERT_TRUE(FieldValuesByPosition(Record(1), values));
  ASSERT_EQ(values.size(), 8u);
  EXPECT_EQ(values[0].cells, "BOSTON  ");
  EXPECT_EQ(values[4].cells, "John      ");
  // Values by position are the stored text: a date stays as eight digits and is not written out by
  // the engine.
  EXPECT_EQ(values[7].cells, "19890105");

  std::string record = Record(1);
  record.pop_back();
  // The short record fails here as in the merge, but this function also sets the selection's
  // cancel flag, checked next.
  EXPECT_FALSE(FieldValuesByPosition(record, values));
  EXPECT_EQ(selection::state.cancel, -1);
  EXPECT_TRUE(shell::state.message_pending);
}

TEST_F(LetterMergeTest, ValuesOfAFileInAnotherPageAreItsCharactersOneCellEach) {
  struct Case {
    const char* page;
    std::string stored;  // FIRST, 10 bytes
  };
  // "Jörg Álv": ö is CP437's 0x94, Á a placeholder cell carrying its character.
  const Case cases[] = {
      {"1252", "J\xF6rg \xC1lv  "},
      {"UTF-8", "J\xC3\xB6rg \xC3\x81lv"},
  };
  // "Dear J?rg ?lv!" has 14 cells, and the capital A with its accent is the eleventh, so index 10.
  std::u32string carried(14, 0);
  carried[10] = U'\u00C1';
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::BuildNamedCodePage(c.page, shell::state.text_page));
    std::string record = Record(1);
    // Offset 1 skips the deletion flag. Both stored forms are 10 bytes, so the record keeps its
    // length and the other fields stay in place.
    record.replace(1, 10, c.stored);
    platform::ShownCells line;
    bool field_code = false;
    MergeLine("Dear *#FIRST#*!", record, line, field_code);
    EXPECT_EQ(line.cells, "Dear J\x94rg \xFElv!") << c.page;
    EXPECT_EQ(line.characters, carried) << c.page;
    std::vector<platform::ShownCells> values;
    ASSERT_TRUE(FieldValuesByPosition(record, values));
    // The UTF-8 value has 8 characters in its 10 bytes, so two blanks are added to fill the
    // field's width.
    EXPECT_EQ(values[0].cells, "J\x94rg \xFElv  ") << c.page;  // at full width
    // Without "Dear " in front, the same character stands at index 5.
    EXPECT_EQ(values[0].characters[5], U'\u00C1') << c.page;
  }
}

}  // namespace
}  // namespace printing
