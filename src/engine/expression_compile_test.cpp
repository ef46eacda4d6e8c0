// The compiler: the code it emits, the types it gives and the status of
// each kind of mistake.
#include <gtest/gtest.h>

#include <string>

#include "engine/expression.h"
#include "engine/expression_code.h"
#include "engine/expression_test_fields.h"

namespace engine {
namespace {

// What one compilation hands back: the status (0 for success), the emitted bytes and the
// one-letter result type. On failure the code and type are filled too, so tests can inspect all
// three in either case.
struct Compiled {
  std::int16_t status = 0;
  std::string code;
  std::string type;
};

// Compiles against the shared people record through the overload that drops the failure position.
// The field offsets and widths expected in this file, such as 1,10 for NAME, come from that
// record.
Compiled Compile(const std::string& source) {
  Compiled out;
  out.status = CompileWithFields(testing::PeopleFields(), source, out.code, out.type);
  return out;
}

// Pins the raw encoding that the disassembly-based tests take for granted: opcode values, low byte
// first in words, and jump addresses counted from the start of the code. The .AND. target is 27
// because the pieces before the end instruction take 4 + 5 + 1 + 3 + 4 + 9 + 1 bytes.
TEST(CompileExpression, EmitsTheDocumentedBytes) {
  Compiled c = Compile("NAME = 'Al' .AND. COUNT > 2");
  ASSERT_EQ(c.status, 0);
  // Pieces holding zero bytes need an explicit length, or the string would stop at the first zero.
  // The literal is split before "Al" because A is a hex digit and would be read as part of the
  // \x00 escape.
  std::string expected = std::string("\x06\x01\x00\x0A", 4)   // field NAME at 1, width 10
                         + std::string("\x04\x02\x00" "Al", 5)  // literal "Al"
                         + "\x0E"                               // character =
                         + std::string("\x21\x1B\x00", 3)       // .AND., on to 27 when false
                         + std::string("\x07\x32\x00\x05", 4);  // number in COUNT at 50, width 5
  // The compiler copies a double's bytes as they lie in memory, so the expectation is built the
  // same way instead of spelling out a byte order.
  double two = 2;
  expected += '\x05';
  expected.append(reinterpret_cast<const char*>(&two), 8);
  expected += "\x13\x01L";  // number >, end with type L
  EXPECT_EQ(c.code, expected) << expr::Disassemble(c.code);
  EXPECT_EQ(c.type, "L");
}

// Text that is empty or holds only spaces bypasses the parser, which would otherwise fail with 137
// for a missing operand. It succeeds with an end instruction and type O.
TEST(CompileExpression, EmptyTextCompilesToTypeO) {
  for (const char* source : {"", "    "}) {
    Compiled c = Compile(source);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.type, "O");
    EXPECT_EQ(c.code, "\x01O");
  }
}

// Numbers after @ in the disassembly are byte offsets, so a change in the size of an instruction
// shifts the targets in these rows.
struct CodeCase {
  const char* source;
  const char* code;  // disassembly
};

TEST(CompileExpression, CodeOfEachConstruct) {
  // For IIF(MEMBER, 1, 2) the field takes bytes 0-3, IIF 4-6, the first number 7-15 and JUMP
  // 16-18; the second branch therefore starts at 19 and the end at 28. A sign covers a whole
  // product, so NEG follows MUL in -COUNT * 2, while .NOT. covers one relation and so comes before
  // AND. An omitted length or decimals argument appears as NUMBER -1.
  const CodeCase cases[] = {
      {"MID$(CITY,1,6).EQ.\"BOSTON\".AND.AMOUNT>100",
       "FIELD.C 11,12; NUMBER 1; NUMBER 6; CALL SUBSTR; TEXT \"BOSTON\"; EQ.FOLD; AND @51; FIELD.N 23,8; "
       "NUMBER 100; GT.N; END L"},
      {"MEMBER .OR. NAME = 'X'", "FIELD.C 39,1; OR @16; FIELD.C 1,10; TEXT \"X\"; EQ.C; END L"},
      {"IIF(MEMBER, 1, 2)", "FIELD.C 39,1; IIF @19; NUMBER 1; JUMP @28; NUMBER 2; END N"},
      {"1 + 2 * 3", "NUMBER 1; NUMBER 2; NUMBER 3; MUL; ADD; END N"},
      {"1 - 2 - 3", "NUMBER 1; NUMBER 2; SUB; NUMBER 3; SUB; END N"},
      {"-COUNT * 2", "FIELD.N 50,5; NUMBER 2; MUL; NEG; END N"},
      {"+COUNT", "FIELD.N 50,5; END N"},
      {".NOT. NAME = 'A' .AND. MEMBER",
       "FIELD.C 1,10; TEXT \"A\"; EQ.C; NOT; AND @17; FIELD.C 39,1; END L"},
      {"NAME - CITY + 'x'", "FIELD.C 1,10; FIELD.C 11,12; CAT.BLANKS; TEXT \"x\"; CAT; END C"},
      {"BORN < '19900101'", "FIELD.C 31,8; TEXT \"19900101\"; LT.C; END L"},
      {"NOTES", "FIELD.N 40,10; END N"},
      {"[12] # \"a\" ", "TEXT \"12\"; TEXT \"a\"; NE.C; END L"},
      {"1 <> 2", "NUMBER 1; NUMBER 2; NE.N; END L"},
      {"'a' == 'b'", "TEXT \"a\"; TEXT \"b\"; SAME.C; END L"},
      {"1 == 2", "NUMBER 1; NUMBER 2; EQ.N; END L"},
      {"'a' .ge. 'b'", "TEXT \"a\"; TEXT \"b\"; GE.FOLD; END L"},
      {"1 .Lt. 2", "NUMBER 1; NUMBER 2; LT.N; END L"},
      {"COUNT=5.AND.MEMBER", "FIELD.N 50,5; NUMBER 5; EQ.N; AND @21; FIELD.C 39,1; END L"},
      {".5 + 5.", "NUMBER .5; NUMBER 5; ADD; END N"},
      {"STR(AMOUNT, 8)", "FIELD.N 23,8; NUMBER 8; NUMBER -1; CALL STR; END C"},
      {"SUBS(NAME, 2)", "FIELD.C 1,10; NUMBER 2; NUMBER -1; CALL SUBSTR; END C"},
      {"repl('ab', 3)", "TEXT \"ab\"; NUMBER 3; CALL REPLICATE; END C"},
      {"Dele()", "CALL DELETED; END L"},
      {"RECN() + LEN (NAME)", "CALL RECNO; FIELD.C 1,10; CALL LEN; ADD; END N"},
      {"uppe(NAME) + LTRI(CITY)", "FIELD.C 1,10; CALL UPPER; FIELD.C 11,12; CALL LTRIM; CAT; END C"},
      {"RECO()", "CALL RECORD; END C"},
      {"SUBST(NAME, 2, 2)", "FIELD.C 1,10; NUMBER 2; NUMBER 2; CALL SUBSTR; END C"},
      {"Deleted()", "CALL DELETED; END L"},
      {"INSTR(NAME, 'm')", "FIELD.C 1,10; TEXT \"m\"; CALL INSTR 2; END N"},
      {"INSTR(3, NAME, 'm')", "NUMBER 3; FIELD.C 1,10; TEXT \"m\"; CALL INSTR 3; END N"},
      {"LPAD(NAME, 12, '*')", "FIELD.C 1,10; NUMBER 12; TEXT \"*\"; CALL LPAD C; END C"},
      {"RPAD(NAME, 12, 46)", "FIELD.C 1,10; NUMBER 12; NUMBER 46; CALL RPAD N; END C"},
      {"STRING$(3, 65)", "NUMBER 3; NUMBER 65; CALL STRING$ N; END C"},
      {"DATE()", "DATE 0; END C"},
      {"DATE('A1')", "TEXT \"A1\"; DATE 1; END C"},
      {"DATE('A1', BORN)", "TEXT \"A1\"; FIELD.C 31,8; DATE 2; END C"},
      {"DATE$ + TIME$", "CALL DATE; CALL TIME; CAT; END C"},
      {"TIME()", "CALL TIME; END C"},
      {"RECORD()", "CALL RECORD; END C"},
      {"RECNO() + LEN(NAME)", "CALL RECNO; FIELD.C 1,10; CALL LEN; ADD; END N"},
      {"SUBSTR", "FIELD.C 55,4; END C"},
      {"SUBSTR(SUBSTR, 2, 1)", "FIELD.C 55,4; NUMBER 2; NUMBER 1; CALL SUBSTR; END C"},
      {"UCASE$(LEFT$(NAME,2)) + LCASE$(RIGHT$(CITY,1))",
       "FIELD.C 1,10; NUMBER 2; CALL LEFT; CALL UPPER; FIELD.C 11,12; NUMBER 1; CALL RIGHT; CALL LOWER; CAT; "
       "END C"},
  };
  for (const auto& c : cases) {
    Compiled out = Compile(c.source);
    EXPECT_EQ(out.status, 0) << c.source;
    EXPECT_EQ(expr::Disassemble(out.code), c.code) << c.source;
  }
}

struct TypeCase {
  const char* source;
  const char* type;
};

// A field yields N, L or C, so BORN counts as C and the memo NOTES as N. IIF takes the type its
// two branches share.
TEST(CompileExpression, ResultTypes) {
  const TypeCase cases[] = {
      {"NAME", "C"},       {"BORN", "C"},           {"MEMBER", "L"},          {"AMOUNT", "N"},
      {"NOTES", "N"},      {"COUNT > 1", "L"},      {"LEN(NAME)", "N"},       {"IIF(MEMBER,NAME,CITY)", "C"},
      {"IIF(MEMBER,MEMBER,MEMBER)", "L"},           {"DATE()", "C"},          {"VAL(NAME)", "N"},
      {"AT('a', NAME)", "N"},                       {"MAX(1,2)", "N"},        {"Deleted()", "L"},
  };
  for (const auto& c : cases) {
    Compiled out = Compile(c.source);
    EXPECT_EQ(out.status, 0) << c.source;
    EXPECT_EQ(out.type, c.type) << c.source;
  }
}

struct StatusCase {
  const char* source;
  std::int16_t status;
};

// The status depends on which check meets the mistake first. "NAME +" ends outside parentheses and
// gives 137, but a lone "-" gives 136 because a prefix tests for the end itself. "LEFT(NAME" gives
// 138 since a comma is still due, whereas "LEN(NAME" has its one argument and lacks only the
// parenthesis, giving 136.
TEST(CompileExpression, MistakesGiveTheirStatus) {
  const StatusCase cases[] = {
      {"NOSUCH", 106},
      {"SUB(NAME, 2)", 106},
      {"DAT()", 106},
      {"STRI(3, 'x')", 106},
      {"SUBSTRI(NAME, 2)", 106},
      {"1.2.3", 134},
      {"MAX(1, 2, 3)", 136},
      {"DATE('A1', BORN, 1)", 136},
      {"LEN", 106},
      {"DATE$()", 106},
      {"TIME$ (1)", 106},
      {"'abc", 132},
      {"[abc", 132},
      {"\"abc'", 132},
      {"ABCDEFGHIJK", 133},
      {"ABCDEFGHI$", 106},
      {"ABCDEFGHIJ$", 133},
      {".T.", 134},
      {".F. .OR. MEMBER", 134},
      {"NAME CITY", 134},
      {"NAME 'x'", 134},
      {"1 2", 134},
      {"* 2", 134},
      {"1)", 134},
      {"1 ! 2", 134},
      {"1 .XOR. 2", 134},
      {"'a' & 'b'", 134},
      {"(1", 136},
      {"(1 + 2", 136},
      {"LEN(NAME", 136},
      {"LEN(NAME, 2)", 136},
      {"RECNO(1)", 136},
      {"RECNO(", 136},
      {"SUBSTR(NAME, 1, 2, 3)", 136},
      {".NOT. 5", 136},
      {".NOT. NAME", 136},
      {"-NAME", 136},
      {"+MEMBER", 136},
      {".NOT.", 136},
      {"-", 136},
      {"NAME + 1", 137},
      {"MEMBER + MEMBER", 137},
      {"NAME * 2", 137},
      {"MEMBER = MEMBER", 137},
      {"NAME = 1", 137},
      {"NAME .AND. MEMBER", 137},
      {"MEMBER .OR. 1", 137},
      {"LEN(5)", 137},
      {"ABS(NAME)", 137},
      {"IIF(1, 2, 3)", 137},
      {"IIF(MEMBER, 1, 'x')", 137},
      {"LPAD(NAME, 5, MEMBER)", 137},
      {"INSTR(MEMBER, 'a')", 137},
      {"DATE(1)", 137},
      {"NAME +", 137},
      {"NAME =", 137},
      {"MEMBER .AND.", 137},
      {"LEFT(NAME)", 138},
      {"LEFT(NAME", 138},
      {"STR(5)", 138},
      {"STUFF(NAME, 1, 2)", 138},
      {"IIF(MEMBER, 1)", 138},
      {"INSTR(2, NAME)", 138},
  };
  for (const auto& c : cases) {
    Compiled out = Compile(c.source);
    EXPECT_EQ(out.status, c.status) << c.source;
    EXPECT_EQ(out.type, "E") << c.source;
    // Calling back() on an empty string is undefined, so this check must stop the test instead of
    // merely recording a failure.
    ASSERT_FALSE(out.code.empty()) << c.source;
    // A failed compilation closes its code with the invalid instruction, byte 0, in place of the
    // end instruction and type letter.
    EXPECT_EQ(out.code.back(), '\0') << c.source;
  }
}

struct PlaceCase {
  const char* source;
  std::size_t failed_at;  // offset of the token the compiler stopped at
};

// Types are compared after the right operand has been consumed, so "NAME = 5" reports 8, the end
// of the text, and not the 5 at offset 7. An unknown name is reported at its own start, because
// lookup fails before the next token is read.
TEST(CompileExpression, SaysWhereItStopped) {
  const PlaceCase cases[] = {
      {"NOSUCH = 1", 0},          {"NAME = 'x' .AND. NOSUCH", 17}, {"NAME = 'abc", 7},
      {"NAME CITY", 5},           {"COUNT > 2 )", 10},             {"NAME = 5", 8},
      {"UPPER(NAME", 10},         {"MAX(1 2)", 6},                 {"NAME .XOR. CITY", 5},
  };
  for (const PlaceCase& c : cases) {
    std::string code, type;
    // 0 is a genuine position, as the first row shows, so the starting value is one that no row
    // expects.
    std::size_t failed_at = 999;
    EXPECT_NE(CompileWithFields(testing::PeopleFields(), c.source, code, type, failed_at), 0) << c.source;
    EXPECT_EQ(failed_at, c.failed_at) << c.source;
  }
  std::string code, type;
  std::size_t failed_at = 999;
  EXPECT_EQ(CompileWithFields(testing::PeopleFields(), "NAME = 'x'", code, type, failed_at), 0);
  // Success leaves the caller's position untouched; it is written only when the status is not 0.
  EXPECT_EQ(failed_at, 999u);
}

// Operands are emitted before their types are compared. NAME is therefore already in the code when
// the second addition fails, but its ADD is not.
TEST(CompileExpression, KeepsThePartialCodeBeforeTheInvalidByte) {
  Compiled out = Compile("COUNT + 1 + NAME");
  EXPECT_EQ(out.status, 137);
  EXPECT_EQ(expr::Disassemble(out.code), "FIELD.N 50,5; NUMBER 1; ADD; FIELD.C 1,10; INVALID");
}

TEST(CompileExpression, NamesTakeColonsUnderscoresAndDigits) {
  const std::vector<FieldDesc> fields = {{"CUST_NO", 'C', 1, 6, 0}, {"A:B2", 'C', 7, 2, 0}};
  std::string code;
  std::string type;
  ASSERT_EQ(CompileWithFields(fields, "cust_no + a:b2", code, type), 0);
  EXPECT_EQ(expr::Disassemble(code), "FIELD.C 1,6; FIELD.C 7,2; CAT; END C");
  // CUST is looked up and rejected before NO is read, hence 106 and not the 134 for two operands
  // in a row.
  EXPECT_EQ(CompileWithFields(fields, "CUST NO", code, type), 106);
}

TEST(CompileExpression, WithoutFieldsEveryNameIsUnknown) {
  std::string code;
  std::string type;
  EXPECT_EQ(CompileWithFields({}, "NAME", code, type), 106);
  // Function names are resolved without the field list, so calls still compile when it is empty.
  EXPECT_EQ(CompileWithFields({}, "LEN('abc') + RECNO()", code, type), 0);
  EXPECT_EQ(type, "N");
}

// Each parenthesis or sign holds one of the 40 levels while its operand is parsed, and the
// innermost literal takes one more: 30 parentheses need 31 levels.
TEST(CompileExpression, NestingBeyondTheWorkingSpaceFails) {
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  EXPECT_EQ(Compile(nested(30)).status, 0);
  EXPECT_EQ(Compile(nested(60)).status, 129);
  EXPECT_EQ(Compile(std::string(60, '-') + "1").status, 129);
  // The level limit is hit at the 41st parenthesis, long before the end of the text could report a
  // missing one.
  EXPECT_EQ(Compile(std::string(200, '(')).status, 129);
}

// Binary operators loop and give their operand's level back, so length costs no nesting. The 501
// numbers and 500 additions make about 5000 bytes, well within the code limit of 65535.
TEST(CompileExpression, LongFlatExpressionsNeedNoDepth) {
  std::string source = "1";
  for (int i = 0; i < 500; ++i) source += " + 1";
  Compiled out = Compile(source);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.type, "N");
}

}  // namespace
}  // namespace engine
