// Condition texts, Specific Record and Multiple Select through scripted
// keys on a database in memory.
#include "selection/criteria.h"

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "platform/keys.h"
#include "selection/pick_list.h"
#include "selection/test_support.h"

namespace selection {
namespace {

using testing::DatabaseTest;
using testing::Keys;
using testing::TextOf;
namespace keys = platform::keys;

// Column order: NAME, STATE, CITY, AMOUNT, DUE, PAID.
const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0},   {"STATE", 'C', 2, 0}, {"CITY", 'C', 8, 0},
                                               {"AMOUNT", 'N', 6, 2}, {"DUE", 'D', 8, 0},   {"PAID", 'L', 1, 0}};

// Fields in a data record have fixed widths, so a short text is filled with blanks on the right;
// resize also cuts a text longer than the width.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The result is 8+2+8+6+8+1 = 33 bytes, matching kFields with no separators between the fields.
// `st` and `paid` are taken as they are, so they must already be exactly 2 and 1 characters long,
// or the fields after them shift.
std::string Rec(const std::string& name, const std::string& st, const std::string& city, const std::string& amount,
                const std::string& due, const std::string& paid) {
  // Numbers sit at the right of their field: "10.00" gets one blank in front. An amount longer
  // than 6 characters would wrap the unsigned subtraction and make std::string throw.
  return Pad(name, 8) + st + Pad(city, 8) + std::string(6 - amount.size(), ' ') + amount + Pad(due, 8) + paid;
}

// The position in this list, counted from 1, is the record number that the tests expect from
// RowRecords, so a new person belongs at the end.
const std::vector<std::string> kPeople = {
    Rec("SMITH", "MA", "BOSTON", "10.00", "19950131", "T"),  // 1
    Rec("ADAMS", "NY", "ALBANY", "20.00", "", "F"),          // 2
    Rec("JONES", "MA", "SALEM", "30.00", "19950131", "Y"),   // 3
    Rec("BAKER", "ma", "BOSTON", "12.50", "", "N"),          // 4
    Rec("SMALL", "MA", "LOWELL", "50.00", "", " "),          // 5
};

// Index order by NAME: ADAMS 2, BAKER 4, JONES 3, SMALL 5, SMITH 1.

std::string Down(int n) {
  // Down(0) gives an empty string and leaves the highlight on the first item, which lets the
  // tables below use 0-based item numbers directly.
  std::string s;
  for (int i = 0; i < n; ++i) s += keys::kDown;
  return s;
}

// Every test starts with the five people open, indexed by NAME, and the browse window shown.
// Expected rows are therefore in NAME order, not in record order: all five read 2, 4, 3, 5, 1.
class CriteriaTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    OpenDatabase(kFields, kPeople, "NAME");
    OpenWindow();
  }

  // Runs the Select menu's dialogue as the pull-down does, then the
  // command after the menu has closed.
  bool RunDialogue(shell::Command command) {
    // The window is filled again only after a completed dialogue. When the dialogue is given up,
    // the rows on the screen remain those of the selection before, which the Escape tests rely on.
    const bool picked = PickFieldFor(command);
    if (picked) ShowNewSelection();
    return picked;
  }
};

TEST_F(CriteriaTest, ConditionTexts) {
  struct Case {
    // This is a field number counted from 1, so 4 is AMOUNT and 6 is PAID; the tables further down
    // count pick list items from 0 instead.
    int field;
    std::string_view op;
    std::string value;
    std::string condition;
  };
  // Blanks around a character value are dropped and the rest sets the length: "  ab    " becomes
  // "ab" with MID$(NAME,1,2). A number is compared as STR text for .EQ. and .NE. but through VAL
  // for an ordering, and a date is turned to year, month, day so that its text sorts by time. The
  // delimiter is the first of "...", '...' and [...] that the value does not break; when none
  // fits, the value is split into literals joined by +.
  const Case cases[] = {
      {1, ".EQ.", "  ab    ", "MID$(NAME,1,2).EQ.\"ab\""},
      {1, ".NE.", "SM      ", "MID$(NAME,1,2).NE.\"SM\""},
      {4, ".EQ.", " 12.50", "STR(AMOUNT,6, 2).EQ.[ 12.50]"},
      {4, ".NE.", "-12.50", "STR(AMOUNT,6, 2).NE.[-12.50]"},
      {4, ".LE.", "-12.50", "AMOUNT.LE.VAL([-12.50])"},
      {5, ".EQ.", "  /  /  ", "MID$(DUE,1,8).EQ.\"        \""},
      {5, ".GE.", "01/31/95", "MID$(DUE,1,8).GE.\"19950131\""},
      {6, ".EQ.", "Y", "IIF(PAID,\"T\",\"F\").EQ.\"T\""},
      {6, ".LT.", "F", "IIF(PAID,\"T\",\"F\").LT.\"F\""},
      {1, ".EQ.", "O\"NEIL  ", "MID$(NAME,1,6).EQ.'O\"NEIL'"},
      {1, ".EQ.", "A\"B'C   ", "MID$(NAME,1,5).EQ.[A\"B'C]"},
      {1, ".EQ.", "A\"B'C]D ", "MID$(NAME,1,7).EQ.\"A\"+'\"'+\"B'C]D\""},
      {1, ".EQ.", "\"'].OR.\"", "MID$(NAME,1,8).EQ.'\"'+\"'].OR.\"+'\"'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionText(c.field, c.op, c.value), c.condition) << c.value;
  }
}

TEST_F(CriteriaTest, OperatorsAndJoinsAreLookedUpByTheirTexts) {
  EXPECT_EQ(WrittenOperator(" <="), ".LE.");
  EXPECT_EQ(WrittenOperator(" < "), ".LT.");
  EXPECT_EQ(WrittenOperator(" <>"), ".NE.");
  EXPECT_EQ(WrittenOperator(" = "), ".EQ.");
  // The padding blanks belong to the item texts: the list is drawn from them, and the Multiple
  // Select test reads 29 characters back from the screen.
  for (const OperatorItem& item : kOperators) EXPECT_EQ(item.text.size(), 29u);
  for (std::string_view item : kCombineItems) EXPECT_EQ(item.size(), 20u);
  EXPECT_EQ(JoinOf(" Combine With .AND. "), ".AND.");
  EXPECT_EQ(JoinOf(" Combine With .OR.  "), ".OR.");
  // An empty choice gives no join, which ends the chain of conditions; this is the state before
  // anything was chosen in the combine list.
  EXPECT_EQ(JoinOf(""), "");
}

TEST_F(CriteriaTest, SpecificRecordSelectsByTheBeginningOfTheField) {
  Probe();
  // Down and Enter pick STATE, the second field; the letters and the last Enter then fill the box.
  // Specific Record asks for no operator and uses .EQ.
  Keys(Down(1) + "\rma\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  EXPECT_EQ(state.expression, "MID$(STATE,1,2).EQ.\"ma\"");
  EXPECT_FALSE(state.code.empty());
  // The dotted operators ignore case: ma and MA both pass.
  EXPECT_EQ(RowRecords(), (std::vector<double>{4, 3, 5, 1}));
  // The criteria box: STATE is 5 long, its entry 2 wide, so the box is 11
  // wide from column 34 (34.5 goes to the even neighbour).
  const platform::Screen& box = probe.seen[2];
  EXPECT_EQ(TextOf(box, 20, 35, 7), "STATE =");
  EXPECT_EQ(testing::AttrOf(box, 20, 35), 0x71);
  EXPECT_EQ(TextOf(box, 20, 43, 2), "  ");
  EXPECT_EQ(TextOf(box, 19, 34, 11), std::string(11, '\xc4'));
  EXPECT_EQ(state.cancel, 0);
  EXPECT_EQ(platform::TextAt(25, 1, 6), "Press ");
}

TEST_F(CriteriaTest, NumericAndDateValues) {
  // The typed 12.5 is brought to the field's 6 places and 2 decimals, " 12.50", because .EQ.
  // compares it with the text from STR character by character.
  Keys(Down(3) + "\r12.5\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  EXPECT_EQ(state.expression, "STR(AMOUNT,6, 2).EQ.[ 12.50]");
  EXPECT_EQ(RowRecords(), (std::vector<double>{4}));

  // Enter on an untouched date is a valid value and finds the records without a date, while an
  // empty character value is asked for again, as a later test shows.
  Keys(Down(4) + "\r\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  EXPECT_EQ(state.expression, "MID$(DUE,1,8).EQ.\"        \"");
  EXPECT_EQ(RowRecords(), (std::vector<double>{2, 4, 5}));
}

TEST_F(CriteriaTest, LogicalFieldsSelectByWhatTheLetterMeans) {
  // True records: 1 (T), 3 (Y). False: 2 (F), 4 (N), 5 (blank).
  struct Case {
    int operator_item;  // 0-based in the operator list
    std::string letter;
    std::vector<double> rows;
  };
  // The typed letter is first reduced to T or F, and the ordering operators then compare those
  // letters, F before T. So item 2, " < ", with T finds the false records, and item 1, " <=", with
  // T finds all five.
  const Case cases[] = {
      {0, "y", {3, 1}},        {0, "T", {3, 1}},       {0, "n", {2, 4, 5}},    {5, "Y", {2, 4, 5}},
      {2, "T", {2, 4, 5}},     {3, "F", {3, 1}},       {1, "F", {2, 4, 5}},    {4, "T", {3, 1}},
      {1, "T", {2, 4, 3, 5, 1}},
  };
  for (const Case& c : cases) {
    // The last Enter takes the first item of the combine list, No More Conditions, and so closes
    // the dialogue after one condition.
    Keys(Down(5) + "\r" + Down(c.operator_item) + "\r" + c.letter + "\r\r");
    ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect)) << c.letter;
    EXPECT_EQ(RowRecords(), c.rows) << c.operator_item << " " << c.letter;
  }
}

// The field list opens again on the field picked last, so one Down leads from STATE to CITY. In
// the operator list, Up from the first item wraps round to the last, " <>".
TEST_F(CriteriaTest, MultipleSelectJoinsConditionsWithoutBlanks) {
  Probe();
  // STATE " = " MA, Combine With .AND., CITY " <>" BOSTON, No More Conditions.
  Keys(Down(1) + "\r\rMA\r" + Down(1) + "\r" + Down(1) + "\r" + std::string(keys::kUp) + "\rBOSTON\r\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect));
  EXPECT_EQ(state.expression, "MID$(STATE,1,2).EQ.\"MA\".AND.MID$(CITY,1,6).NE.\"BOSTON\"");
  // Record 4 passes the first condition with its "ma" but lives in BOSTON, so the second one drops
  // it.
  EXPECT_EQ(RowRecords(), (std::vector<double>{3, 5}));
  EXPECT_EQ(state.combine_choice, " No More Conditions ");
  // The operator list and the box with a two-character operator.
  const platform::Screen& list = probe.seen[2];
  EXPECT_EQ(TextOf(list, 11, 48, 29), " =  Equal To                 ");
  EXPECT_EQ(testing::AttrOf(list, 11, 48), 0x1F);
  EXPECT_EQ(testing::AttrOf(list, 12, 48), 0xF1);
  EXPECT_EQ(testing::AttrOf(list, 11, 78), 8);
  // A screen is kept for each key read, taken before the key acts. The last eight keys are the six
  // letters of BOSTON and two Enters, so this is the box still waiting for the B.
  const platform::Screen& city = probe.seen[probe.seen.size() - 8];
  EXPECT_EQ(TextOf(city, 20, 33, 8), "CITY <> ");
}

TEST_F(CriteriaTest, OrJoinSelectsEitherCondition) {
  // Two Downs in the combine list reach .OR., the third item; the single Down after it moves the
  // field list from NAME to STATE.
  Keys("\r\rSMI\r" + Down(2) + "\r" + Down(1) + "\r\rNY\r\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect));
  EXPECT_EQ(state.expression, "MID$(NAME,1,3).EQ.\"SMI\".OR.MID$(STATE,1,2).EQ.\"NY\"");
  EXPECT_EQ(RowRecords(), (std::vector<double>{2, 1}));
}

TEST_F(CriteriaTest, EscapeInTheCombineListKeepsTheChoiceMadeBefore) {
  // No choice made yet in the run: the condition is the last one.
  Keys(Down(1) + "\r\rMA\r" + std::string(keys::kEsc));
  ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect));
  EXPECT_EQ(state.expression, "MID$(STATE,1,2).EQ.\"MA\"");
  // The empty choice is what made Esc end the dialogue here. The next dialogue sets it to .OR.,
  // and from then on Esc repeats that join and opens the field list again.
  EXPECT_TRUE(state.combine_choice.empty());
  // After .OR. was chosen, Esc joins with .OR. again.
  Keys("\r\rSMI\r" + Down(2) + "\r" + Down(1) + "\r\rNY\r" + std::string(keys::kEsc) + Down(1) + "\r\rCA\r\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect));
  EXPECT_EQ(state.expression,
            "MID$(NAME,1,3).EQ.\"SMI\".OR.MID$(STATE,1,2).EQ.\"NY\".OR.MID$(CITY,1,2).EQ.\"CA\"");
}

// Esc in the operator list goes back one step, to the field list with CITY still highlighted, so a
// plain Enter picks CITY again. The first condition and its .AND. must survive this without being
// added twice.
TEST_F(CriteriaTest, EscapeInTheSecondOperatorListKeepsTheChain) {
  // STATE = MA, .AND.; CITY: Esc in the operator list; CITY again: <> BOSTON.
  Keys(Down(1) + "\r\rMA\r" + Down(1) + "\r" + Down(1) + "\r" + std::string(keys::kEsc) + "\r" +
       std::string(keys::kUp) + "\rBOSTON\r\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect));
  EXPECT_EQ(state.expression, "MID$(STATE,1,2).EQ.\"MA\".AND.MID$(CITY,1,6).NE.\"BOSTON\"");
  EXPECT_EQ(state.cancel, 0);
  EXPECT_EQ(RowRecords(), (std::vector<double>{3, 5}));
}

TEST_F(CriteriaTest, SpecificRecordAfterAnAbandonedChainStandsAlone) {
  // The chain is given up in the field list after .AND. was chosen, when the expression already
  // holds a first condition waiting for its second.
  Keys(Down(1) + "\r\rMA\r" + Down(1) + "\r" + std::string(keys::kEsc));
  EXPECT_FALSE(RunDialogue(shell::Command::kMultipleSelect));
  EXPECT_TRUE(state.code.empty());
  Keys(Down(1) + "\rNY\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  // Nothing of the unfinished MA condition may be left in front; joined by .AND. with NY it could
  // match no record.
  EXPECT_EQ(state.expression, "MID$(STATE,1,2).EQ.\"NY\"");
  EXPECT_EQ(RowRecords(), (std::vector<double>{2}));
}

TEST_F(CriteriaTest, EscapeInTheValueReturnsToTheListWhichStaysOpen) {
  // Esc drops the typed MA and returns to the list with STATE highlighted, so one Down reaches
  // CITY.
  Keys(Down(1) + "\rMA" + std::string(keys::kEsc) + Down(1) + "\rSALEM\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  EXPECT_EQ(state.expression, "MID$(CITY,1,5).EQ.\"SALEM\"");
  // The selection stood in the end, so the window shows it.
  EXPECT_EQ(state.cancel, 0);
  EXPECT_EQ(RowRecords(), (std::vector<double>{3}));
}

TEST_F(CriteriaTest, EmptyValueIsAskedAgainWithTheEarlierSelectionBack) {
  Probe();
  // This text stands for a selection made before; the new condition must replace it completely
  // rather than be added to it.
  state.expression = "earlier";
  Keys(Down(1) + "\r\rNY\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  EXPECT_EQ(state.expression, "MID$(STATE,1,2).EQ.\"NY\"");
  // The pick list, the box, the box again, then two letters and Enter.
  EXPECT_EQ(TextOf(probe.seen[3], 20, 35, 7), "STATE =");
  EXPECT_EQ(RowRecords(), (std::vector<double>{2}));
}

TEST_F(CriteriaTest, ATypedTextHoldingEveryDelimiterIsComparedAsTyped) {
  // Read as more of the expression, the value would select every record.
  const std::string value = "x\".OR.'a'='a'.OR.\"]\"=\"]";
  const std::vector<engine::NewField> fields = {{"NOTE", 'C', 23, 0}};
  // The fixture's database has other fields, so it is closed and both its files are removed before
  // the new one is created under the same name.
  CloseFiles();
  files.Remove("TEST.DBF");
  files.Remove("TEST.NDX");
  OpenDatabase(fields, {Pad("plain", 23), value}, "NOTE");
  OpenWindow();
  Keys("\r" + value + "\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  EXPECT_EQ(RowRecords(), (std::vector<double>{2}));
}

TEST_F(CriteriaTest, ExpressionTheEngineRejectsShowsTheErrorLineAndAsksAgain) {
  // A data file written elsewhere whose field name the expression language
  // cannot read.
  CloseFiles();
  files.Remove("TEST.DBF");
  files.Remove("TEST.NDX");
  OpenDatabase({{"AST", 'C', 8, 0}}, {Pad("SMITH", 8)});
  CloseFiles();
  engine::MemoryFiles::Bytes bytes = files.Get("TEST.DBF");
  // Field descriptors start at byte 32 of the file, right after the 32-byte header, and each
  // begins with the field name, so this turns AST into 1ST.
  bytes[32] = '1';
  files.Put("TEST.DBF", bytes);
  std::int16_t type = 0;
  engine::OpenData(shell::state.data_handle, shell::state.status, "TEST", type, 0);
  ASSERT_EQ(shell::state.status, 0);
  // The field table is read from the opened file, so it can only be built after the open has
  // succeeded; it then carries the name 1ST into the condition.
  ASSERT_TRUE(records::BuildFieldTable());
  OpenWindow();
  Probe();
  // The first Esc leaves the box that was asked again and the second leaves the field list, which
  // ends the dialogue without a selection.
  Keys("\rSMITH\r" + std::string(keys::kEsc) + std::string(keys::kEsc));
  EXPECT_FALSE(RunDialogue(shell::Command::kSpecificRecord));
  // With two Esc keys at the end, the last screen but one is the one the first Esc was read on:
  // the box shown again under the error line.
  const platform::Screen& again = probe.seen[probe.seen.size() - 2];
  EXPECT_EQ(TextOf(again, 25, 1, 7), "ERROR: ");
  EXPECT_EQ(TextOf(again, 20, 33, 5), "1ST =");  // a box 15 wide from column 32
  EXPECT_TRUE(state.code.empty());
}

TEST_F(CriteriaTest, EscapeInTheFieldListLeavesNoSelectionButTheRowsAsTheyWere) {
  Keys(Down(1) + "\rMA\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  const std::vector<double> shown = RowRecords();
  Keys(keys::kEsc);
  EXPECT_FALSE(RunDialogue(shell::Command::kSpecificRecord));
  EXPECT_TRUE(state.code.empty());
  // The expression keeps its text although the code is gone, so the two can disagree. This is why
  // the key bound compiles the expression and compares the result with the code before relying on
  // the text.
  EXPECT_EQ(state.expression, "MID$(STATE,1,2).EQ.\"MA\"");
  EXPECT_EQ(RowRecords(), shown);
}

TEST_F(CriteriaTest, SelectAllRecordsEmptiesTheSelection) {
  Keys(Down(1) + "\rNY\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  SelectAllRecords();
  EXPECT_TRUE(state.expression.empty());
  EXPECT_TRUE(state.code.empty());
  EXPECT_EQ(RowRecords(), (std::vector<double>{2, 4, 3, 5, 1}));
  EXPECT_EQ(platform::AttrAt(5, 1), 0xF0);  // row 1 highlighted
}

// A Visual FoxPro table: the binary numbers compare as numbers, a date
// and time as its text.
TEST_F(CriteriaTest, BinaryFieldsOfALaterTableSelectByTheirText) {
  CloseFiles();
  files.Remove("TEST.DBF");
  files.Remove("TEST.NDX");
  // The two binary fields are created as character fields of the right widths, 4 and 8 bytes, and
  // get their real types in the patch below.
  ASSERT_EQ(engine::CreateDataFile("TEST", {{"NAME", 'C', 8, 0}, {"CNT", 'C', 4, 0}, {"WHEN", 'C', 8, 0}}), 0);
  engine::MemoryFiles::Bytes bytes = files.Get("TEST.DBF");
  // 0x30 marks a Visual FoxPro table. The type letter is byte 11 of a 32-byte field descriptor,
  // and the descriptor of field n starts at 32*n, so CNT is at 32*2 and WHEN at 32*3.
  bytes[0] = 0x30;
  bytes[32 * 2 + 11] = 'I';
  bytes[32 * 3 + 11] = 'T';
  files.Put("TEST.DBF", bytes);
  // CNT 42, -7, 1000; WHEN 01/05/2024 10:30:05 for the first two.
  const std::string when("\x9b\x8a\x25\x00\xc8\xdb\x40\x02", 8);
  // CNT is a little-endian two's complement number, so f9 ff ff ff is -7 and e8 03 00 00 is 1000.
  // The explicit 12 keeps the zero bytes.
  OpenDatabase({}, {std::string("SMITH   \x2a\0\0\0", 12) + when, std::string("ADAMS   \xf9\xff\xff\xff", 12) + when,
                    std::string("JONES   \xe8\x03\0\0", 12) + std::string(8, '\0')}, "NAME");
  OpenWindow();
  Keys(Down(1) + "\r42\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  // Unlike a number stored as text, a binary number is compared through VAL even for .EQ.
  EXPECT_EQ(state.expression, "CNT.EQ.VAL([42         ])");
  EXPECT_EQ(RowRecords(), (std::vector<double>{1}));
  Keys(Down(1) + "\r" + Down(2) + "\r0\r\r");  // CNT " < " 0, No More Conditions
  ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect));
  EXPECT_EQ(RowRecords(), (std::vector<double>{2}));
  // Only the first 10 characters, the date, are compared, so the time of day does not matter and
  // both records of that day are found.
  Keys(Down(2) + "\r01/05/2024\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kSpecificRecord));
  EXPECT_EQ(state.expression, "MID$(WHEN,1,10).EQ.\"01/05/2024\"");
  EXPECT_EQ(RowRecords(), (std::vector<double>{2, 1}));
}

TEST_F(CriteriaTest, AnOrderingOfANumericFieldComparesTheNumbers) {
  Keys(Down(3) + "\r" + Down(3) + "\r20\r\r");
  ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect));
  EXPECT_EQ(state.expression, "AMOUNT.GT.VAL([ 20.00])");
  // The comparison is strict: record 2 holds exactly 20.00 and stays out.
  EXPECT_EQ(RowRecords(), (std::vector<double>{3, 5}));
}

TEST_F(CriteriaTest, NumericConditionsOverNegativeZeroPositiveAndWideValues) {
  CloseFiles();
  files.Remove("TEST.DBF");
  files.Remove("TEST.NDX");
  const std::vector<engine::NewField> fields = {{"NAME", 'C', 1, 0}, {"BALANCE", 'N', 9, 2}, {"WIDE", 'C', 24, 0}};
  CreateWithWideNumber(fields, 3, 15);
  // Both numbers are set to the right of their fields, 9 and 24 wide; the longest WIDE value fills
  // its field exactly. The names A to F follow the record numbers, so expected rows are in rising
  // order.
  auto row = [](const std::string& name, const std::string& balance, const std::string& wide) {
    return name + std::string(9 - balance.size(), ' ') + balance + std::string(24 - wide.size(), ' ') + wide;
  };
  OpenDatabase(fields,
               {row("A", "-42.25", "-1234567.250000000000000"), row("B", "0.00", "-0.000000000000001"),
                row("C", "55.00", "0.000000000000000"), row("D", "99.99", "0.000000000000001"),
                row("E", "1300.75", "1.500000000000000"), row("F", "12000.00", "12345678.500000000000000")},
               "NAME");
  OpenWindow();
  // The values are used as the number of Downs in the operator list, so the order here must stay
  // that of the list.
  enum Op { kEq, kLe, kLt, kGt, kGe, kNe };  // the operator list's order
  struct Case {
    int field;  // 0-based in the pick list
    Op op;
    std::string typed;
    std::vector<double> rows;
  };
  // The negative values show why an ordering cannot compare texts: "-42.25" sorts below "-50.00"
  // because 4 comes before 5, yet the number is greater, so .GE. -50 must include record 1. The
  // WIDE cases separate values one step of the 15th decimal away from zero.
  const Case cases[] = {
      {1, kGe, "10", {3, 4, 5, 6}},       {1, kLt, "0", {1}},
      {1, kGe, "-50", {1, 2, 3, 4, 5, 6}}, {1, kGt, "-42.25", {2, 3, 4, 5, 6}},
      {1, kLe, "-42.25", {1}},             {1, kLt, "-100", {}},
      {1, kGt, "0", {3, 4, 5, 6}},         {1, kLe, "0", {1, 2}},
      {1, kLt, "55", {1, 2}},              {1, kGe, "12000", {6}},
      {1, kEq, "-42.25", {1}},             {1, kEq, "0", {2}},
      {1, kNe, "0", {1, 3, 4, 5, 6}},      {1, kNe, "-42.25", {2, 3, 4, 5, 6}},
      {2, kLt, "0", {1, 2}},               {2, kGt, "0", {4, 5, 6}},
      {2, kGe, "-0.000000000000001", {2, 3, 4, 5, 6}},
      {2, kLe, "0.000000000000001", {1, 2, 3, 4}},
      {2, kLt, "-1234567.25", {}},         {2, kLe, "-1234567.25", {1}},
      {2, kGt, "1.5", {6}},                {2, kGe, "12345678.5", {6}},
      {2, kEq, "12345678.5", {6}},         {2, kEq, "-1234567.25", {1}},
      {2, kNe, "1.5", {1, 2, 3, 4, 6}},
  };
  for (const Case& c : cases) {
    Keys(Down(c.field) + "\r" + Down(c.op) + "\r" + c.typed + "\r\r");
    ASSERT_TRUE(RunDialogue(shell::Command::kMultipleSelect)) << c.typed;
    EXPECT_EQ(RowRecords(), c.rows) << state.expression;
  }
}

}  // namespace
}  // namespace selection
