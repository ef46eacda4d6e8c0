// The evaluator: values of expressions on records, the statuses of values
// it cannot work with, damaged code, and the promise of no allocation per
// evaluation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/clock.h"
#include "engine/expression.h"
#include "engine/expression_code.h"
#include "engine/expression_test_fields.h"

// Every allocation of the test program is counted.
namespace {
// Atomic because allocations may come from more than one thread, and constant-initialized, so
// static initializers that allocate before main already find a valid counter.
std::atomic<long> g_allocations{0};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the global allocator for the whole test program; the default array form forwards here
// too, so it is counted as well. malloc may answer a request for 0 bytes with null, which operator
// new must not return, so one byte is asked for instead. A real failure throws bad_alloc as the
// language requires.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory comes from malloc above, so both forms of delete must hand it to free; leaving one to the
// library could pair malloc with another allocator.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace engine {
namespace {

using testing::Person;
using testing::PeopleFields;
using testing::PeopleRecord;

// Gives each test a fresh expression state and a stopped clock, and offers Run as the shortcut
// from source text to value.
class EvaluateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // State kept by the expression code between calls is cleared first, so no test depends on the
    // ones that ran before it.
    ResetExpressionState();
    // The fixed moment makes the date and time functions predictable: TIME() must give "14:30:05",
    // DATE() "01/05/89" and DATE$ "01-05-1989".
    SetClock([] { return DateTime{1989, 1, 5, 14, 30, 5}; });
  }
  // The clock is set for the whole process, so the fixed one is taken away again before other
  // tests run.
  void TearDown() override { SetClock(nullptr); }

  // Compiles and runs `source` on `record`; `status` receives the first
  // failure of either step.
  static std::string Run(const std::string& source, const std::string& record, std::int16_t& status,
                         double recno = 7) {
    std::string code;
    std::string type;
    status = CompileWithFields(PeopleFields(), source, code, type);
    // A failed compilation returns a marker and not "", because "" is what a failed evaluation is
    // expected to give. The two failures therefore cannot be mistaken for each other in a
    // comparison.
    if (status != 0) return "<compile " + std::to_string(status) + ">";
    // The evaluator must replace this text on failure as well as on success; tests that expect ""
    // would show "left over" if it did not.
    std::string result = "left over";
    status = EvaluateCode(code, recno, record, result);
    return result;
  }
};

// Expected values are the text the evaluator returns. Numbers carry a sign position, a blank when
// not negative, and no zero before the point: " 7", "-14", " .75".
struct ValueCase {
  const char* source;
  const char* result;
};

// Checks a table of expressions against one record, using record number 7 as Run does by default.
// A case that does not compile ends the whole table, since ASSERT_EQ returns from this function; a
// wrong value or status is reported and the next case still runs. ASSERT_EQ also needs the
// function to return void.
void ExpectValues(const ValueCase* cases, std::size_t count, const std::string& record) {
  for (std::size_t i = 0; i < count; ++i) {
    std::int16_t status = -1;
    std::string code;
    std::string type;
    ASSERT_EQ(CompileWithFields(PeopleFields(), cases[i].source, code, type), 0) << cases[i].source;
    std::string result;
    status = EvaluateCode(code, 7, record, result);
    EXPECT_EQ(status, 0) << cases[i].source;
    EXPECT_EQ(result, cases[i].result) << cases[i].source;
  }
}

TEST_F(EvaluateTest, OperatorsAndFields) {
  // The rows rely on the default record, where COUNT is 7 and MEMBER holds "Y". Minus between
  // texts moves the left side's trailing blanks to the end: 'AB  ' - 'CD' gives "ABCD  ". A
  // logical field keeps its stored letter until an operator makes a new value, so COUNT = 7 .AND.
  // MEMBER gives "Y", the right operand, while COUNT = 7 .OR. MEMBER gives "T", the left one.
  const ValueCase cases[] = {
      {"", ""},
      {"NAME", "Smith     "},
      {"AMOUNT", " 150.25"},
      {"NOTES", " 12"},
      {"NOTES + 1", " 13"},
      {"COUNT * 2 - 1", " 13"},
      {"1 + 2 * 3", " 7"},
      {"(1 + 2) * 3", " 9"},
      {"10 / 4", " 2.5"},
      {"-COUNT * 2", "-14"},
      {"- 2 * 3 + 10", " 4"},
      {"1 - 2 - 3", "-4"},
      {".5 + .25", " .75"},
      {"0.1 + 0.2", " .3"},
      {"NAME + CITY", "Smith     Boston      "},
      {"'AB  ' - 'CD'", "ABCD  "},
      {"NAME - '!'", "Smith!     "},
      {"MEMBER", "Y"},
      {".NOT. MEMBER", "F"},
      {"COUNT > 5", "T"},
      {"COUNT >= 7 .AND. COUNT <= 7", "T"},
      {"COUNT # 7 .OR. COUNT <> 7", "F"},
      {"COUNT = 7 .AND. MEMBER", "Y"},
      {"COUNT = 8 .AND. MEMBER", "F"},
      {"COUNT = 7 .OR. MEMBER", "T"},
      {"COUNT = 8 .OR. MEMBER", "Y"},
      {".NOT. COUNT = 7 .AND. MEMBER", "F"},
      {"BORN = '19890105'", "T"},
      {"BORN < '19900101'", "T"},
      {"DATE('A1', BORN)", "January 5, 1989"},
      {"IIF(MEMBER, 'yes', 'no')", "yes"},
      {"IIF(COUNT > 10, 1, 2)", " 2"},
      {"IIF(COUNT < 10, TRIM(NAME) = 'Smith', MEMBER)", "T"},
      {"IIF(COUNT > 10, NAME = 'Smith', MEMBER)", "Y"},
  };
  for (const auto& c : cases) {
    std::int16_t status = -1;
    EXPECT_EQ(Run(c.source, PeopleRecord({}), status), c.result) << c.source;
    EXPECT_EQ(status, 0) << c.source;
  }
}

TEST_F(EvaluateTest, LogicalFieldsAreTrueOnlyForTYty) {
  const std::pair<const char*, const char*> cases[] = {{"T", "T"}, {"t", "T"}, {"Y", "T"}, {"y", "T"},
                                                        {"N", "F"}, {"F", "F"}, {"?", "F"}, {" ", "F"}};
  // Each stored letter is tried as the condition of IIF and as an operand of .NOT., since both
  // have to judge its truth. A doubled .NOT. also turns the letter into T or F: "y" becomes "F"
  // and then "T", while "?" and a blank end as "F".
  for (const auto& [stored, truth] : cases) {
    Person person;
    person.member = stored;
    std::int16_t status = -1;
    EXPECT_EQ(Run("IIF(MEMBER, 'T', 'F')", PeopleRecord(person), status), truth) << stored;
    EXPECT_EQ(Run(".NOT. .NOT. MEMBER", PeopleRecord(person), status), truth) << stored;
  }
}

TEST_F(EvaluateTest, CharacterComparisons) {
  // Operators written as symbols compare exactly, with case and length counting, so 'AB' = 'ABC'
  // is false. The dotted ones ignore case and look only at the length of the shorter operand:
  // 'Smith' .EQ. 'SMITHSON' compares five characters and is true, and an empty operand equals
  // anything. Bytes compare as unsigned values, so CHR(200) lies above 'z'.
  const ValueCase cases[] = {
      {"'AB' < 'ABC'", "T"},
      {"'ABC' > 'AB'", "T"},
      {"'AB' = 'AB'", "T"},
      {"'AB' == 'ab'", "F"},
      {"'AB' = 'ABC'", "F"},
      {"'a' > 'B'", "T"},
      {"CHR(200) > 'z'", "T"},
      {"'Smith' .EQ. 'SMITHSON'", "T"},
      {"'Smith' .LT. 'SMITHSON'", "F"},
      {"'Smith' .LE. 'SMITHSON'", "T"},
      {"'Smith' .NE. 'smi'", "F"},
      {"'Smith' .GT. 'SMIA'", "T"},
      {"'Smith' .GE. 'SMIZ'", "F"},
      {"MID$(CITY,1,6).EQ.\"BOSTON\"", "T"},
      {"'' .EQ. 'X'", "T"},
      // A shorter operand of 33 bytes or more offers its length (33, "!")
      // against a blank (32) and is the greater.
      {"SPACE(33) > SPACE(34)", "T"},
      {"SPACE(3) < SPACE(4)", "T"},
  };
  ExpectValues(cases, std::size(cases), PeopleRecord({}));
}

TEST_F(EvaluateTest, Functions) {
  // Several rows fix behavior that is easy to change by accident. STR cuts digits off without
  // rounding (1.999 with two decimals gives 1.99) and keeps the rightmost characters when the
  // width is too small (1234 in 3 gives "234"). Character codes wrap at 256, so CHR$(321) is 321 -
  // 256 = 65, "A". SUBSTR takes start 0 as 1, and a negative length as the rest of the text. The
  // last two rows divide by zero in a part that must be skipped, so status 0 proves it did not
  // run.
  const ValueCase cases[] = {
      {"LEN(NAME)", " 10"},
      {"LEN('')", " 0"},
      {"LEN(NAME) * 2", " 20"},
      {"RECNO()", " 7"},
      {"ABS(-2.5)", " 2.5"},
      {"MAX(1, 2) + MIN(1, 2)", " 3"},
      {"VAL('  12.5xyz')", " 12.5"},
      {"VAL('')", " 0"},
      {"ASC('A')", " 65"},
      {"ASC(CHR(255))", " 255"},
      {"AT('th', NAME)", " 4"},
      {"AT('x', NAME)", " 0"},
      {"AT('', NAME)", " 0"},
      {"STR(2.7, 3)", "  2"},
      {"STR(-3.14159, 8, 2)", "   -3.14"},
      {"STR(0.5, 5, 2)", "  .50"},
      {"STR(1234, 3)", "234"},
      {"STR(0.5, 3)", "  0"},
      {"STR(-0.5, 3)", "  0"},
      {"STR(5, 0)", ""},
      {"STR(12.5, 6, -1)", "    12"},
      {"STR(AMOUNT, 10, 3)", "   150.250"},
      {"STR(1.999, 6, 2)", "  1.99"},
      {"STR(100000000000000000000, 6)", "000000"},
      {"TIME()", "14:30:05"},
      {"TIME$", "14:30:05"},
      {"DATE$", "01-05-1989"},
      {"DATE()", "01/05/89"},
      {"CHR(65) + CHR$(321)", "AA"},
      {"RIGHT(NAME, 3)", "   "},
      {"RIGHT('abc', 2)", "bc"},
      {"RIGHT('abc', 9)", "abc"},
      {"RIGHT('abc', -1)", ""},
      {"LEFT('abc', 2)", "ab"},
      {"LEFT('abc', 0)", ""},
      {"LEFT('abc', -5)", ""},
      {"LEFT$('abc', 70000)", "abc"},
      {"UPPER('ab1\x84z')", "AB1\x84Z"},
      {"LOWER('AB1Z')", "ab1z"},
      {"CAPS(\"JOHN o'neil-SMITH jr.\")", "John O'neil-Smith Jr."},
      {"CAPS(\"'tis mcDONALD's x'1\")", "'Tis Mcdonald's X'1"},
      {"TRIM('  a b  ')", "a b"},
      {"RTRIM('  a  ')", "  a"},
      {"LTRIM$('  a  ')", "a  "},
      {"TRIM(SPACE(3))", ""},
      {"REPLICATE('ab', 3)", "ababab"},
      {"REPLICATE('ab', 0)", ""},
      {"SPACE(3) + 'x'", "   x"},
      {"SUBSTR('abcdef', 2, 3)", "bcd"},
      {"SUBSTR('abcdef', 0, 2)", "ab"},
      {"SUBSTR('abcdef', 1, 2)", "ab"},
      {"SUBSTR('abcdef', 3, -5)", "cdef"},
      {"SUBSTR('abcdef', 4)", "def"},
      {"SUBSTR('abcdef', 5, 10)", "ef"},
      {"SUBSTR('abcdef', 7, 1)", ""},
      {"SUBSTR('abcdef', 2, 0)", ""},
      {"MID$(CITY, 1, 6)", "Boston"},
      {"STUFF('abcdef', 2, 3, 'XY')", "aXYef"},
      {"STUFF('abcdef', 0, 1, 'X')", "Xbcdef"},
      {"STUFF('abcdef', 3, -1, 'X')", "abXcdef"},
      {"STUFF('abcdef', 5, 99, 'X')", "abcdX"},
      {"STUFF('abc', 9, 1, 'X')", "abcX"},
      {"STUFF('', 2, 1, 'X')", "X"},
      {"LPAD('ab', 5, '*')", "***ab"},
      {"LPAD('ab', 5, '')", "   ab"},
      {"LPAD('abcdef', 3, '*')", "abc"},
      {"LPAD('ab', 0, '*')", ""},
      {"RPAD('ab', 4, 46)", "ab.."},
      {"RPAD('ab', 4, 302)", "ab.."},
      {"STR$(2.5) + STR$(-1)", " 2.5-1"},
      {"STRING$(3, 'xy')", "xxx"},
      {"STRING$(2, 66)", "BB"},
      {"STRING$(0, 'x')", ""},
      {"INSTR('abcabc', 'c')", " 3"},
      {"INSTR(4, 'abcabc', 'c')", " 6"},
      {"INSTR(0, 'abcabc', 'a')", " 1"},
      {"INSTR(7, 'abcabc', 'a')", " 0"},
      {"INSTR(99, 'abc', 'a')", " 0"},
      {"INT(2.7) + INT(-2.5)", "-1"},
      {"DELETED()", "F"},
      {"LEN(RECORD())", " 59"},
      {"LEFT(RECORD(), 6)", " Smith"},
      {"IIF(.NOT. MEMBER, 1 / 0, 2)", " 2"},
      {"COUNT = 8 .AND. 1 / 0 = 1", "F"},
  };
  ExpectValues(cases, std::size(cases), PeopleRecord({}));
}

TEST_F(EvaluateTest, DeletedLooksAtTheFlag) {
  Person person;
  person.flag = '*';
  std::int16_t status = -1;
  EXPECT_EQ(Run("DELETED()", PeopleRecord(person), status), "T");
  // An empty record has no flag to look at and counts as deleted; it does not fail with 114 as a
  // field would.
  EXPECT_EQ(Run("DELETED()", "", status), "T");
}

TEST_F(EvaluateTest, NumbersOfBlankFieldsAreZero) {
  Person person;
  person.count = "";
  person.notes = "";
  std::int16_t status = -1;
  EXPECT_EQ(Run("COUNT + NOTES", PeopleRecord(person), status), " 0");
  // The blank COUNT is a real zero for division too, so it ends with the divide status and not
  // with a status for a blank field.
  EXPECT_EQ(Run("AMOUNT / COUNT", PeopleRecord(person), status), "");
  EXPECT_EQ(status, 141);
}

struct StatusCase {
  const char* source;
  std::int16_t status;
};

TEST_F(EvaluateTest, ValuesItCannotWorkWith) {
  // The length limits are tested at the first value refused: SPACE(32766) fails, and
  // REPLICATE('ab', 16383) would give 2 * 16383 = 32766 bytes. Joining two texts of 20000 is
  // refused with 129, although each alone is allowed. For DATE, 148 means the date text is wrong
  // (seven digits, a letter O among them, year 0, month 13, day 0 or 32) and 149 means the format
  // is.
  const StatusCase cases[] = {
      {"1 / 0", 141},
      {"ASC('')", 142},
      {"STR(1, -1)", 140},
      {"STR(1, 2, 2)", 140},
      {"REPLICATE('ab', -1)", 143},
      {"REPLICATE('ab', 16383)", 143},
      {"SPACE(-1)", 144},
      {"SPACE(32766)", 144},
      {"LPAD('a', -1, 'x')", 145},
      {"LPAD('a', 32766, 'x')", 145},
      {"RPAD('a', 32766, 'x')", 146},
      {"STRING$(-1, 'x')", 147},
      {"STRING$(32766, 'x')", 147},
      {"STRING$(1, '')", 147},
      {"DATE('A1', '1989010')", 148},
      {"DATE('A1', '1989O105')", 148},
      {"DATE('A1', '00000105')", 148},
      {"DATE('A1', '19891305')", 148},
      {"DATE('A1', '19890100')", 148},
      {"DATE('A1', '19890132')", 148},
      {"DATE('G1')", 149},
      {"DATE('AX')", 149},
      {"DATE('A1d')", 149},
      {"SPACE(20000) + SPACE(20000)", 129},
  };
  for (const auto& c : cases) {
    // Starting from -1 ensures that a status left unset cannot pass for one of the expected codes.
    std::int16_t status = -1;
    EXPECT_EQ(Run(c.source, PeopleRecord({}), status), "") << c.source;
    EXPECT_EQ(status, c.status) << c.source;
  }
}

TEST_F(EvaluateTest, ShortRecordsFailWith114) {
  std::int16_t status = -1;
  std::string record = PeopleRecord({});
  // COUNT ends at byte 55 of a 59-byte record. With 54 bytes it is cut and fails, with 55 it is
  // whole and works, so only the fields an expression reads have to be present. The sum below
  // reads none and runs on an empty record.
  EXPECT_EQ(Run("COUNT", record.substr(0, 54), status), "");
  EXPECT_EQ(status, 114);
  EXPECT_EQ(Run("COUNT", record.substr(0, 55), status), " 7");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run("1 + 1", "", status), " 2");
  EXPECT_EQ(status, 0);
}

// The conditions the selection commands build (a field's leading part
// compared with a literal, joined with .AND. and .OR.) run on a quick path;
// each must give what the general evaluator gives for the same condition
// (.NOT. .NOT. keeps the value and sends it down the general path).
TEST_F(EvaluateTest, SelectionConditionsAgreeWithTheGeneralEvaluator) {
  // Most comparisons come with a row on the other side of the result, and case differences
  // separate the dotted operators from the symbols. The MID$ limits follow the general function:
  // start 0 means 1, a start past the 10 bytes of NAME or a length of 0 gives "", and -1 or 70000
  // stops at the end of the field. The last rows mix .AND. and .OR., with .AND. binding tighter
  // unless parentheses say otherwise.
  const ValueCase cases[] = {
      {"MID$(CITY,1,6).EQ.\"BOSTON\"", "T"},
      {"MID$(CITY,1,6) = \"BOSTON\"", "F"},
      {"MID$(CITY,1,6) == \"Boston\"", "T"},
      {"MID$(CITY,1,3).NE.\"bos\"", "F"},
      {"MID$(CITY,1,3) # \"bos\"", "T"},
      {"MID$(NAME,1,2).LT.\"SN\"", "T"},
      {"MID$(NAME,1,2) < \"Sm\"", "F"},
      {"MID$(NAME,1,2).LE.\"sm\"", "T"},
      {"MID$(NAME,1,2) <= \"Sl\"", "F"},
      {"MID$(NAME,1,2).GT.\"SL\"", "T"},
      {"MID$(NAME,1,2) > \"Sm\"", "F"},
      {"MID$(NAME,1,2).GE.\"SM\"", "T"},
      {"MID$(NAME,1,2) >= \"Sn\"", "F"},
      {"MID$(NAME,1,3) = \"Sm\"", "F"},
      {"MID$(NAME,1,2) = \"Smi\"", "F"},
      {"MID$(NAME,1,2).EQ.\"Smi\"", "T"},
      {"MID$(NAME,2,3) = \"mit\"", "T"},
      {"MID$(NAME,0,1) = \"S\"", "T"},
      {"MID$(NAME,11,1) = \"\"", "T"},
      {"MID$(NAME,1,0) = \"\"", "T"},
      {"MID$(NAME,4,-1) = \"th     \"", "T"},
      {"MID$(NAME,1,70000) = \"Smith     \"", "T"},
      {"MID$(BORN,1,8).GE.\"19890101\"", "T"},
      {"MID$(CITY,1,6).EQ.\"BOSTON\".AND.MID$(NAME,1,3).NE.\"SMI\"", "F"},
      {"MID$(CITY,1,6).EQ.\"BOSTON\".AND.MID$(NAME,1,3).EQ.\"SMI\"", "T"},
      {"MID$(CITY,1,2).EQ.\"NY\".AND.MID$(NAME,1,3).EQ.\"SMI\"", "F"},
      {"MID$(CITY,1,2).EQ.\"NY\".OR.MID$(NAME,1,3).EQ.\"SMI\"", "T"},
      {"MID$(CITY,1,2).EQ.\"BO\".OR.MID$(NAME,1,3).EQ.\"XX\"", "T"},
      {"MID$(CITY,1,2).EQ.\"NY\".OR.MID$(NAME,1,3).EQ.\"XX\"", "F"},
      {"MID$(CITY,1,2).EQ.\"NY\".OR.MID$(NAME,1,1).EQ.\"S\".AND.MID$(CITY,1,1).EQ.\"B\"", "T"},
      {"(MID$(CITY,1,2).EQ.\"NY\".OR.MID$(NAME,1,1).EQ.\"S\").AND.MID$(CITY,1,1).EQ.\"X\"", "F"},
      {"MID$(CITY,1,2).EQ.\"BO\".AND.MID$(NAME,1,1).EQ.\"X\".OR.MID$(CITY,1,1).EQ.\"B\"", "T"},
      {"MID$(CITY,1,2).EQ.\"BO\".AND.(MID$(NAME,1,1).EQ.\"X\".OR.MID$(CITY,1,1).EQ.\"Q\")", "F"},
  };
  for (const ValueCase& c : cases) {
    std::int16_t status = -1;
    EXPECT_EQ(Run(c.source, PeopleRecord({}), status), c.result) << c.source;
    EXPECT_EQ(status, 0) << c.source;
    // The parentheses are needed because .NOT. would otherwise take only the first comparison of a
    // joined condition. As the conditions give T or F already, the doubled .NOT. leaves the text
    // unchanged.
    const std::string general = ".NOT. .NOT. (" + std::string(c.source) + ")";
    EXPECT_EQ(Run(general, PeopleRecord({}), status), c.result) << general;
    EXPECT_EQ(status, 0) << general;
  }
}

// A record too short for a condition's field fails as anywhere else, also
// when the condition follows one that decides nothing.
TEST_F(EvaluateTest, SelectionConditionsOnShortRecordsFailWith114) {
  // Twenty bytes hold all of NAME but not all of CITY.
  const std::string record = PeopleRecord({}).substr(0, 20);
  // In the joined conditions the left side is true before .AND. and false before .OR., so the
  // result still hangs on CITY and the missing field has to be noticed.
  for (const char* source : {"MID$(CITY,1,2).EQ.\"BO\"", "MID$(NAME,1,1).EQ.\"S\".AND.MID$(CITY,1,2).EQ.\"BO\"",
                             "MID$(NAME,1,1).EQ.\"X\".OR.MID$(CITY,1,2).EQ.\"BO\""}) {
    std::int16_t status = -1;
    EXPECT_EQ(Run(source, record, status), "") << source;
    EXPECT_EQ(status, 114) << source;
  }
  std::int16_t status = -1;
  // Here the left side is false before .AND., which settles the result; CITY is not read and the
  // short record does no harm.
  EXPECT_EQ(Run("MID$(NAME,1,1).EQ.\"X\".AND.MID$(CITY,1,2).EQ.\"BO\"", record, status), "F");
  EXPECT_EQ(status, 0);
}

// The code is a std::string and not a C string because it may contain zero bytes, which would end
// a C string early.
struct DamagedCase {
  const char* name;
  std::string code;
  std::int16_t status;
};

// Builds the string byte by byte, so zeros are kept. Taking int lets the tables mix hex values and
// letters, and the cast brings values above 0x7F into a char.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// A condition as compiled, without its end; the default is true on the
// test record.
std::string SelectionCondition(const char* source = "MID$(NAME,1,1) == \"S\"") {
  std::string code;
  std::string type;
  // EXPECT_EQ and not ASSERT_EQ, because a function that returns a value cannot use the asserting
  // form.
  EXPECT_EQ(CompileWithFields(PeopleFields(), source, code, type), 0);
  // The last two bytes are the end mark and its type letter. Without them a further condition or
  // operator can follow, and the caller must add an end again unless its absence is the point of
  // the test.
  return code.substr(0, code.size() - 2);
}

// Code no compiler writes: a false and a true condition, then an .AND. that
// takes only the true one. The false one is left below and is the result.
TEST_F(EvaluateTest, AValueLeftBelowAConditionIsTheResult) {
  const std::string code = SelectionCondition("MID$(NAME,1,1) == \"X\"") + SelectionCondition() +
                           Bytes({0x21, 0x00, 0x00, 0x01, 'L'});
  std::string result;
  EXPECT_EQ(EvaluateCode(code, 1, PeopleRecord({}), result), 0);
  EXPECT_EQ(result, "F");
}

TEST_F(EvaluateTest, DamagedCodeEndsWithAStatus) {
  // Three statuses divide the damage: 139 for code that cannot be followed, 130 for an operation
  // that finds too few values on the stack, and 114 for a field outside the record. Jumps may only
  // lead forward and must stay inside the code; a backward one or one onto itself could keep the
  // evaluator running forever. The rows that start with a compiled condition repeat the jump and
  // end checks for that kind of code.
  const DamagedCase cases[] = {
      {"empty code", "", 139},
      {"invalid byte", Bytes({0x00}), 139},
      {"byte above 27", Bytes({0x28, 0x01, 'C'}), 139},
      {"no end", Bytes({0x03, 0x03}), 139},
      {"function above 20", Bytes({0x25, 0x21, 0x01, 'C'}), 139},
      {"IIF called", Bytes({0x25, 0x03, 0x01, 'C'}), 139},
      {"truncated literal", Bytes({0x04, 0x05, 0x00, 'a'}), 139},
      {"truncated number", Bytes({0x05, 0x00, 0x00}), 139},
      {"truncated call", Bytes({0x25, 0x1A}), 139},
      {"backward jump", Bytes({0x03, 0x02, 0x00, 0x00, 0x01, 'C'}), 139},
      {"jump onto itself", Bytes({0x02, 0x00, 0x00, 0x01, 'C'}), 139},
      {"jump past the end", Bytes({0x02, 0xFF, 0x00, 0x01, 'C'}), 139},
      {"bad end type", Bytes({0x04, 0x01, 0x00, 'a', 0x01, 'Q'}), 139},
      {"text used as number", Bytes({0x04, 0x01, 0x00, 'a', 0x24, 0x01, 'N'}), 139},
      {"bad pad type", Bytes({0x04, 0x00, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0x00, 0x25, 0x1A, 'X',
                              0x01, 'C'}),
       139},
      {"bad INSTR count", Bytes({0x04, 0x00, 0x00, 0x04, 0x00, 0x00, 0x25, 0x1E, '4', 0x01, 'N'}), 139},
      {"bad DATE count", Bytes({0x27, '3', 0x01, 'C'}), 139},
      {"add on empty stack", Bytes({0x0A, 0x01, 'N'}), 130},
      {"compare one value", Bytes({0x04, 0x00, 0x00, 0x0E, 0x01, 'L'}), 130},
      {"AND on empty stack", Bytes({0x21, 0x04, 0x00, 0x01, 'L'}), 130},
      {"function without arguments", Bytes({0x25, 0x18, 0x01, 'C'}), 130},
      {"DATE without its format", Bytes({0x27, '2', 0x01, 'C'}), 130},
      {"condition with a backward .OR.", SelectionCondition() + Bytes({0x22, 0x00, 0x00}) + SelectionCondition() +
                                             Bytes({0x01, 'L'}), 139},
      {"condition with .OR. past the end", SelectionCondition() + Bytes({0x22, 0x40, 0x00}) + SelectionCondition() +
                                               Bytes({0x01, 'L'}), 139},
      {"condition without an end", SelectionCondition(), 139},
      {"field beyond the record", Bytes({0x06, 0xFF, 0x00, 0x10, 0x01, 'C'}), 114},
      {"number field beyond the record", Bytes({0x07, 0x3A, 0x00, 0x02, 0x01, 'N'}), 114},
  };
  for (const auto& c : cases) {
    // Old text in the result would look like a value to a caller that overlooks the status, so
    // each case starts with some and must find it gone.
    std::string result = "left over";
    EXPECT_EQ(EvaluateCode(c.code, 1, PeopleRecord({}), result), c.status) << c.name;
    EXPECT_EQ(result, "") << c.name;
  }
}

TEST_F(EvaluateTest, FailedCompilationsCodeFailsWith139) {
  std::string code;
  std::string type;
  // Adding text to a number does not compile. Whatever is then in `code` must be refused by the
  // evaluator, so a caller that ignores the compile status gets a failure and not a value.
  ASSERT_EQ(CompileWithFields(PeopleFields(), "COUNT + NAME", code, type), 137);
  std::string result = "x";
  EXPECT_EQ(EvaluateCode(code, 1, PeopleRecord({}), result), 139);
  EXPECT_EQ(result, "");
}

TEST_F(EvaluateTest, AnEmptyStackAtTheEndGivesTheEmptyString) {
  std::string result = "x";
  // Ending with nothing on the stack counts as success, unlike an operator that misses its
  // operands, which gives 130. The old result is still replaced.
  EXPECT_EQ(EvaluateCode(Bytes({0x01, 'N'}), 1, "", result), 0);
  EXPECT_EQ(result, "");
}

TEST_F(EvaluateTest, CountsPushedAsTwoBytesWidenToNumbers) {
  // LEN pushes a 2-byte count: it reads as a number wherever one is used.
  std::int16_t status = -1;
  // With NAME holding "Smith" and five blanks this is 10 / 4 + 2 + 97 + 5 = 106.5. Division and
  // addition both have to accept the counts, and the fraction shows that the division is not done
  // on integers.
  EXPECT_EQ(Run("LEN(NAME) / 4 + AT('m', NAME) + ASC('a') + INSTR(NAME, 'h')", PeopleRecord({}), status),
            " 106.5");
}

TEST_F(EvaluateTest, TheStackGrowsForLongValues) {
  std::int16_t status = -1;
  // 3 * 10000 + 2765 = 32765 bytes, one below the first length that SPACE refuses. Both operands
  // are on the stack before they are joined, so it needs room for the full length.
  std::string result = Run("REPLICATE('abc', 10000) + SPACE(2765)", PeopleRecord({}), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result.size(), 32765u);
}

TEST_F(EvaluateTest, EvaluatingDoesNotAllocate) {
  const char* sources[] = {
      "MID$(CITY,1,6).EQ.\"BOSTON\".AND.AMOUNT>100",
      "NAME + CITY - STR(AMOUNT, 10, 2) + DATE('A2', BORN)",
      "IIF(MEMBER, CAPS(TRIM(NAME)), LPAD(NAME, 20, '*')) + STR$(COUNT * 1.5)",
  };
  std::string record = PeopleRecord({});
  for (const char* source : sources) {
    std::string code;
    std::string type;
    ASSERT_EQ(CompileWithFields(PeopleFields(), source, code, type), 0) << source;
    std::string result;
    // Gives the result string room for these short values, so storing them cannot allocate and be
    // blamed on the evaluator.
    result.reserve(256);
    ASSERT_EQ(EvaluateCode(code, 1, record, result), 0) << source;  // the buffers grow here
    // Read only after compiling and the first run, both of which may allocate. The counter covers
    // the whole program, so nothing else may happen between here and the check.
    long before = g_allocations.load();
    // A thousand runs make even an occasional allocation visible. The loop holds no assertions,
    // since those might allocate themselves.
    for (int i = 0; i < 1000; ++i) EvaluateCode(code, i, record, result);
    EXPECT_EQ(g_allocations.load() - before, 0) << source;
  }
}

}  // namespace
}  // namespace engine
