// A seeded random generator of well-formed and ill-formed expressions, of
// damaged code and of records of every length: whatever it produces, the
// compiler and the evaluator end with a status they are allowed to give,
// and well-formed text always compiles to its type.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "engine/clock.h"
#include "engine/expression.h"
#include "engine/expression_test_fields.h"

namespace engine {
namespace {

// Both tables hold 0 and 129. A compile may end with 0 even in the ill-formed test, because random
// pieces sometimes happen to form valid text.
const std::set<int> kCompileStatuses = {0, 106, 129, 132, 133, 134, 136, 137, 138};
const std::set<int> kEvaluateStatuses = {0, 114, 129, 130, 139, 140, 141, 142, 143,
                                         144, 145, 146, 147, 148, 149};

// One random engine feeds each choice, so an extra or moved draw changes all later cases of that
// seed. A seed repeats its cases within one build only: the library's distribution and the order
// in which operands of + are evaluated both shape them.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // Both bounds of the distribution are inclusive, hence n - 1. `n` must be at least 1; callers
  // that pass a size have to know it is not zero.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <std::size_t N>
  const char* Pick(const char* const (&items)[N]) {
    // N is deduced from the table, so entries can be added without touching a count.
    return items[Below(static_cast<int>(N))];
  }

  // A well-formed expression of type `type` (C, N or L).
  std::string Expression(char type, int depth) {
    // The depth is what ends the recursion: it drops by one here and the grammar methods pass it
    // on unchanged. From depth 1, Number(0) is called and its operands are all leaves. Above zero,
    // 30 percent stop early, which mixes short and long operands.
    if (depth <= 0 || Chance(30)) return Leaf(type);
    switch (type) {
      case 'N': return Number(depth - 1);
      case 'C': return Text(depth - 1);
      default: return Logical(depth - 1);
    }
  }

  // Token soup: pieces of the language in any order.
  std::string Soup() {
    // Pieces are joined without blanks, so neighbours can fuse into new tokens: "12" and ".5"
    // become 12.5, "NAME" and "CITY" one unknown name. Some are broken on purpose, such as quotes
    // and brackets left open, a byte above 127, and a name of 12 characters where fields have at
    // most 10.
    static const char* const pieces[] = {
        "NAME", "CITY", "AMOUNT", "BORN", "MEMBER", "NOTES", "COUNT", "SUBSTR", "SUBS(", "LEN(", "IIF(",
        "DATE(", "STR(", "INSTR(", "LPAD(", "STRING$(", "TIME$", "DATE$", "(", ")", ",", "+", "-", "*", "/",
        "=", "<>", "#", "<=", ">=", "==", ".EQ.", ".lt.", ".AND.", ".OR.", ".NOT.", ".T.", "'ab'", "\"x",
        "[1]", "12", ".5", "5.", "  ", "ABCDEFGHIJKL", "$", "@", "\x84", "RECNO()", "Deleted()", "[", "'"};
    std::string out;
    int count = 1 + Below(12);
    for (int i = 0; i < count; ++i) out += Pick(pieces);
    return out;
  }

  std::string Bytes(std::size_t max_length) {
    // The + 1 makes `max_length` itself reachable; the empty string is possible too.
    std::string out(static_cast<std::size_t>(Below(static_cast<int>(max_length) + 1)), '\0');
    for (char& c : out) c = static_cast<char>(Below(256));
    return out;
  }

 private:
  std::string Leaf(char type) {
    // The memo field NOTES stands among the numbers and the date field BORN among the texts,
    // because the compile test expects types N and C for them. SUBSTR appears without a
    // parenthesis and so must be read as the field, not the function.
    static const char* const numbers[] = {"AMOUNT", "COUNT", "NOTES", "0", "1", "2.5", ".25", "100", "RECNO()"};
    static const char* const texts[] = {"NAME", "CITY", "BORN", "SUBSTR", "'abc'", "\"A1\"", "[  x ]", "''",
                                        "DATE$", "TIME$"};
    static const char* const logicals[] = {"MEMBER", "Deleted()", "NAME = CITY", "COUNT > 3"};
    if (type == 'N') return Pick(numbers);
    if (type == 'C') return Pick(texts);
    return Pick(logicals);
  }

  std::string Number(int depth) {
    static const char* const ops[] = {"+", "-", "*", "/"};
    switch (Below(9)) {
      // Arithmetic is wrapped in parentheses here, while the text and logical chains below are not
      // and lean on the compiler's precedence.
      case 0: return "(" + Expression('N', depth) + " " + Pick(ops) + " " + Expression('N', depth) + ")";
      case 1: return "-" + Expression('N', depth);
      case 2: return "LEN(" + Expression('C', depth) + ")";
      case 3: return "MAX(" + Expression('N', depth) + "," + Expression('N', depth) + ")";
      case 4: return "INT(" + Expression('N', depth) + ")";
      case 5: return "VAL(" + Expression('C', depth) + ")";
      case 6: return "AT(" + Expression('C', depth) + ", " + Expression('C', depth) + ")";
      case 7: return "IIF(" + Expression('L', depth) + "," + Expression('N', depth) + "," +
                     Expression('N', depth) + ")";
      default: return "INSTR(" + Expression('N', depth) + "," + Expression('C', depth) + "," +
                      Expression('C', depth) + ")";
    }
  }

  std::string Text(int depth) {
    switch (Below(12)) {
      case 0: return Expression('C', depth) + " + " + Expression('C', depth);
      case 1: return Expression('C', depth) + " - " + Expression('C', depth);
      case 2: return "SUBSTR(" + Expression('C', depth) + "," + Expression('N', depth) + ")";
      case 3: return "MID$(" + Expression('C', depth) + "," + Expression('N', depth) + "," +
                     Expression('N', depth) + ")";
      case 4: return "CAPS(" + Expression('C', depth) + ")";
      case 5: return "TRIM(" + Expression('C', depth) + ")";
      case 6: return "STR(" + Expression('N', depth) + "," + Expression('N', depth) + "," +
                     Expression('N', depth) + ")";
      case 7: return "DATE(" + Expression('C', depth) + "," + Expression('C', depth) + ")";
      // The third argument may be of either type, so both forms must compile.
      case 8: return "LPAD(" + Expression('C', depth) + "," + Expression('N', depth) + "," +
                     Expression(Chance(50) ? 'C' : 'N', depth) + ")";
      case 9: return "REPLICATE(" + Expression('C', depth) + "," + Expression('N', depth) + ")";
      case 10: return "STUFF(" + Expression('C', depth) + "," + Expression('N', depth) + "," +
                      Expression('N', depth) + "," + Expression('C', depth) + ")";
      default: return "IIF(" + Expression('L', depth) + "," + Expression('C', depth) + "," +
                      Expression('C', depth) + ")";
    }
  }

  // Operands are not parenthesised, so the text is well-formed only if + and - bind tighter than
  // comparisons, and comparisons tighter than .NOT., .AND. and .OR.: NAME + CITY = 'abc' must
  // compare the joined text.
  std::string Logical(int depth) {
    static const char* const comparisons[] = {"<", "=", ">", "#", "<>", "<=", ">=", "==", ".LT.", ".EQ.",
                                              ".GT.", ".NE.", ".LE.", ".GE."};
    switch (Below(5)) {
      case 0: return Expression('L', depth) + " .AND. " + Expression('L', depth);
      case 1: return Expression('L', depth) + " .OR. " + Expression('L', depth);
      case 2: return ".NOT. " + Expression('L', depth);
      // No blanks here, so a number can touch a dotted operator: 100, .LT. and .25 give
      // 100.LT..25, which the scanner has to split correctly.
      case 3: return Expression('N', depth) + Pick(comparisons) + Expression('N', depth);
      default: return Expression('C', depth) + " " + Pick(comparisons) + " " + Expression('C', depth);
    }
  }

  std::mt19937 random_;
};

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExpressionState();
    // DATE$ and TIME$ are among the text leaves; a fixed clock keeps the run independent of the
    // day it happens on.
    SetClock([] { return DateTime{1989, 1, 5, 14, 30, 5}; });
  }
  void TearDown() override { SetClock(nullptr); }

  // Evaluates `code` on `record`, checking the status and the empty result
  // of a failure.
  static std::int16_t CheckEvaluation(const std::string& code, const std::string& record,
                                      const std::string& what) {
    // Filled beforehand, so that an empty result after a failure proves that the evaluator cleared
    // it.
    std::string result = "left over";
    std::int16_t status = EvaluateCode(code, 3, record, result);
    // EXPECT, since the ASSERT macros return without a value and cannot be used in a function that
    // returns a status.
    EXPECT_TRUE(kEvaluateStatuses.count(status)) << status << " for " << what;
    if (status != 0) {
      EXPECT_EQ(result, "") << what;
    }
    return status;
  }
};

TEST_F(RandomTest, WellFormedTextCompilesToItsType) {
  Generator gen(20261222);
  std::string record = testing::PeopleRecord({});
  for (int i = 0; i < 3000; ++i) {
    char type = "CNL"[gen.Below(3)];
    std::string source = gen.Expression(type, 1 + gen.Below(5));
    std::string code;
    std::string result_type;
    // ASSERT stops at the first refusal, as there would be no sound code to evaluate; the printed
    // source is enough to repeat the case.
    ASSERT_EQ(CompileWithFields(testing::PeopleFields(), source, code, result_type), 0) << source;
    EXPECT_EQ(result_type, std::string(1, type)) << source;
    // The status need not be 0: compiling settles types, not values, so only the three statuses
    // below are ruled out.
    std::int16_t status = CheckEvaluation(code, record, source);
    // Code the compiler wrote never underflows, is never damaged, and reads
    // only fields of the record.
    EXPECT_NE(status, 130) << source;
    EXPECT_NE(status, 139) << source;
    EXPECT_NE(status, 114) << source;
    // A full record is 59 bytes (flag plus 58 of fields), so Below(60) cuts it to anything from
    // empty to complete. Only the general check applies to a cut record.
    CheckEvaluation(code, record.substr(0, static_cast<std::size_t>(gen.Below(60))), source);
  }
}

TEST_F(RandomTest, IllFormedTextEndsWithACompileStatus) {
  Generator gen(7);
  for (int i = 0; i < 20000; ++i) {
    std::string source = gen.Chance(70) ? gen.Soup() : gen.Bytes(40);
    // Code and type start with a marker, so the checks below show that a failed compile really
    // overwrote both.
    std::string code = "x";
    std::string type = "x";
    std::int16_t status = CompileWithFields(testing::PeopleFields(), source, code, type);
    ASSERT_TRUE(kCompileStatuses.count(status)) << status << " for " << source;
    if (status != 0) {
      EXPECT_EQ(type, "E") << source;
      // back() on an empty string is undefined, so this must stop the test first.
      ASSERT_FALSE(code.empty());
      EXPECT_EQ(code.back(), '\0') << source;
      // Code from a failed compile can still be handed to the evaluator, which must refuse it with
      // 139.
      EXPECT_EQ(CheckEvaluation(code, testing::PeopleRecord({}), source), 139) << source;
    } else {
      EXPECT_NE(std::string("CNLO").find(type), std::string::npos) << source;
      // Up to 70 random bytes: the record may be shorter or longer than the 59 the fields need.
      CheckEvaluation(code, gen.Bytes(70), source);
    }
  }
}

TEST_F(RandomTest, DamagedCodeEndsWithAnEvaluationStatus) {
  Generator gen(99);
  for (int i = 0; i < 20000; ++i) {
    std::string code;
    std::string type;
    std::string source = gen.Expression("CNL"[gen.Below(3)], 1 + gen.Below(4));
    // The status is not checked because the first test covers this generator's text. The code must
    // not be empty, though, or Below(0) would follow.
    CompileWithFields(testing::PeopleFields(), source, code, type);
    int flips = 1 + gen.Below(4);
    for (int f = 0; f < flips; ++f) {
      std::size_t at = static_cast<std::size_t>(gen.Below(static_cast<int>(code.size())));
      // The new byte may equal the old one, so the code can survive intact and 0 remains a valid
      // outcome.
      code[at] = static_cast<char>(gen.Below(256));
    }
    // Cutting comes after the overwrites, which need at least one byte; the cut itself may leave
    // none.
    if (gen.Chance(20)) code.resize(static_cast<std::size_t>(gen.Below(static_cast<int>(code.size()) + 1)));
    CheckEvaluation(code, gen.Bytes(70), source);
    CheckEvaluation(gen.Bytes(64), gen.Bytes(70), "random bytes");
  }
}

}  // namespace
}  // namespace engine
