// CompileExpression and EvaluateExpression through a real data file: the
// field layout comes from the open file, and the code runs on the records
// ReadRecord returns.
#include <gtest/gtest.h>

#include <string>

#include "engine/clock.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/expression.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"

namespace engine {
namespace {

// Each test gets a new CUSTOMER file in memory with three records, already open under `handle_`.
// Calls report through `status_`, which each one overwrites, so it has to be checked before the
// next call.
class ExpressionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::ResetPoolForTests();
    ResetExpressionState();
    // The engine works on `files_` through this pointer from here on, so it must be set before the
    // file is created.
    SetFiles(&files_);
    SetClock([] { return DateTime{1989, 1, 5, 9, 0, 0}; });
    ASSERT_EQ(CreateDataFile("CUSTOMER", {{"NAME", 'C', 12, 0}, {"CITY", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2},
                                          {"SINCE", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}}),
              0);
    std::int16_t type = 0;
    // OpenData reports through `status_`, so the comma expression makes the call first and then
    // hands the status to the assertion. The lower-case name must find the file created as
    // "CUSTOMER".
    ASSERT_EQ((OpenData(handle_, status_, "customer", type, 0), status_), 0);
    // The text must fill the field widths exactly, 12 + 10 + 8 + 8 + 1 = 39 characters, or later
    // fields would shift.
    Append("Jones       Boston    12345.50" "19880229" "y");
    Append("Smith       Bostonia     99.00" "19890105" "N");
    Append("Brown       Chicago     250.00" "19870704" "T");
  }
  void TearDown() override {
    // The handle is still 0 if SetUp stopped before the open. Closing comes first, while the pool
    // and the files it may need are still in place.
    if (handle_ != 0) CloseData(handle_, status_, 0);
    pool::ResetPoolForTests();
    SetFiles(nullptr);
    SetClock(nullptr);
  }

  void Append(const std::string& fields) {
    double recno = 0;
    // The blank in front is the record's deletion flag, and record number 0 adds a new record at
    // the end.
    WriteRecord(handle_, status_, recno, " " + fields);
    ASSERT_EQ(status_, 0);
  }

  // The expression's value on each record, joined by "|".
  std::string Values(const std::string& source, std::string expected_type) {
    // The code is compiled once and run on all three records, so it cannot depend on the record at
    // hand.
    std::string code;
    std::string type;
    CompileExpression(handle_, status_, source, code, type);
    EXPECT_EQ(status_, 0) << source;
    EXPECT_EQ(type, expected_type) << source;
    std::string joined;
    for (double recno = 1; recno <= 3; ++recno) {
      std::string record;
      ReadRecord(handle_, status_, recno, record);
      EXPECT_EQ(status_, 0);
      std::string result;
      EvaluateExpression(status_, code, recno, record, result);
      EXPECT_EQ(status_, 0) << source;
      joined += (recno > 1 ? "|" : "") + result;
    }
    return joined;
  }

  MemoryFiles files_;
  std::int16_t handle_ = 0;
  std::int16_t status_ = 0;
};

TEST_F(ExpressionFileTest, FieldsComeFromTheOpenFile) {
  // "Bostonia" also matches on six characters, so the second record fails only because 99 is not
  // above 100.
  EXPECT_EQ(Values("MID$(CITY,1,6).EQ.\"BOSTON\".AND.AMOUNT>100", "L"), "T|F|F");
  EXPECT_EQ(Values("ACTIVE", "L"), "y|N|T");
  EXPECT_EQ(Values("TRIM(NAME) + ' ' + DATE('A1', SINCE)", "C"),
            "Jones February 29, 1988|Smith January 5, 1989|Brown July 4, 1987");
  EXPECT_EQ(Values("AMOUNT * 2", "N"), " 24691| 198| 500");
  EXPECT_EQ(Values("STR(RECNO(), 3) + UPPER(LEFT(NAME, 3))", "C"), "  1JON|  2SMI|  3BRO");
}

TEST_F(ExpressionFileTest, NamesOutsideTheFileAndBadHandles) {
  std::string code = "kept";
  std::string type = "kept";
  CompileExpression(handle_, status_, "AGE > 3", code, type);
  EXPECT_EQ(status_, 106);
  EXPECT_EQ(type, "E");
  const std::int16_t none = 0;
  CompileExpression(none, status_, "NAME", code, type);
  // Handle 0 stands for no file: a field name is unknown there, but an expression without fields
  // compiles.
  EXPECT_EQ(status_, 106);
  CompileExpression(none, status_, "LEN('abc')", code, type);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(type, "N");
  const std::int16_t bad = 99;
  code = "kept";
  type = "kept";
  CompileExpression(bad, status_, "NAME", code, type);
  // A bad handle is refused before the outputs are touched, whereas an unknown name sets the type
  // to "E".
  EXPECT_EQ(status_, 104);
  EXPECT_EQ(code, "kept");
  EXPECT_EQ(type, "kept");
}

TEST_F(ExpressionFileTest, FailedEvaluationEmptiesTheResult) {
  std::string code;
  std::string type;
  // The divisor becomes zero only when a record is read, so compilation succeeds and the
  // evaluation fails.
  CompileExpression(handle_, status_, "AMOUNT / (AMOUNT - AMOUNT)", code, type);
  ASSERT_EQ(status_, 0);
  std::string record;
  ReadRecord(handle_, status_, 1, record);
  std::string result = "old";
  EvaluateExpression(status_, code, 1, record, result);
  EXPECT_EQ(status_, 141);
  EXPECT_EQ(result, "");
  // AMOUNT starts after 1 + 12 + 10 = 23 bytes, so 20 bytes do not reach it.
  EvaluateExpression(status_, code, 1, record.substr(0, 20), result);
  EXPECT_EQ(status_, 114);
}

}  // namespace
}  // namespace engine
