/*
 * Checks the two byte formats made here, the editor's text and the settings record, and then whole
 * databases written into memory. Each database test parses a small list, writes it with
 * WriteCustomerDatabase and opens the result again through the engine. One follows the index to
 * the records and on to their memos; the other shows that a copy without NOTES works with no memo
 * file. A fixture gives each database test its own in-memory file system.
 */
#include "sample/sample_files.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/language_driver.h"
#include "engine/memfiles.h"
#include "engine/pool.h"

namespace sample {
namespace {

TEST(EditorTextTest, EveryLineEndsWithTheParagraphMark) {
  // The empty line in the middle gets its mark too, while the closing line feed adds no fourth
  // line.
  EXPECT_EQ(EditorText("Dear *#FIRST#*,\n\nThanks.\n"), "Dear *#FIRST#*,\xFF\r\n\xFF\r\nThanks.\xFF\r\n");
  EXPECT_EQ(EditorText("no line end"), "no line end\xFF\r\n");
  EXPECT_EQ(EditorText(""), "");
}

TEST(DefaultSettingsTest, TwentyBytesOfLittleEndianWords) {
  // The length of 20 is given because the text begins with a zero byte and would otherwise count
  // as empty. 0x50 is 80 and 0x19 is 25.
  const std::string expected("\0\0\0\0\0\0\0\0" "\x50\0" "\x03\0" "\x19\0" "\x02\0" "\x50\0" "\0\0", 20);
  EXPECT_EQ(DefaultSettings(), expected);
}

class CustomerDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::pool::ResetPoolForTests();
    engine::SetFiles(&files);
  }
  void TearDown() override {
    // The engine is detached here, before the member files is destroyed.
    engine::SetFiles(nullptr);
    engine::pool::ResetPoolForTests();
  }
  engine::MemoryFiles files;
};

TEST_F(CustomerDatabaseTest, RecordsMemosAndIndexAgree) {
  // The two Smiths test equal keys, and John has no notes so that one record carries a blank memo
  // field.
  std::istringstream list(
      "Mary|Young|||||||10.00|19940101|Y|Note for Young.\n"
      "John|Smith|||||||20.00|19940202|N|\n"
      "Anne|Adams|||||||30.00||Y|First line.~Second line.\n"
      "Bill|Smith|||||||40.00|19940404|Y|Second Smith.\n");
  std::vector<Customer> customers;
  std::string problem;
  ASSERT_TRUE(ReadCustomers(list, customers, problem)) << problem;
  ASSERT_TRUE(WriteCustomerDatabase(customers, MemoField::kKept, problem)) << problem;
  EXPECT_EQ(files.Get("CUSTOMER.BAK"), files.Get("CUSTOMER.DBF"));
  // The customer list is ASCII, declared CP437 in the language driver byte.
  EXPECT_EQ(files.Get("CUSTOMER.DBF")[engine::kLanguageDriverOffset], engine::kCp437Driver);

  std::int16_t data = 0, index = 0, memo = 0, status = 0, type = 0;
  engine::OpenData(data, status, "CUSTOMER", type, 0);
  ASSERT_EQ(status, 0);
  std::int16_t layout = 0, unique = 0, keylen = 0, keytype = 0;
  std::string expression;
  engine::OpenIndex(index, status, "CUSTOMER", layout, unique, expression, keylen, keytype, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(expression, "LAST");
  EXPECT_EQ(keylen, 15);
  engine::OpenMemo(memo, status, "CUSTOMER", 0);
  ASSERT_EQ(status, 0);

  // Index order: Adams, Smith (John, added first), Smith (Bill), Young.
  const std::pair<double, const char*> expected[] = {
      {3, "First line.\r\nSecond line."}, {2, ""}, {4, "Second Smith."}, {1, "Note for Young."}};
  std::string key;
  double recno = 0;
  // The first seek uses -2 and reaches the lowest key; the later ones use 1 and move on one key at
  // a time.
  for (std::int16_t op = -2; const auto& [wanted, text] : expected) {
    engine::SeekIndex(index, status, key, recno, op);
    op = 1;
    ASSERT_EQ(status, 0);
    EXPECT_EQ(recno, wanted);
    std::string record, field, name, notes = "unread";
    engine::ReadRecord(data, status, recno, record);
    // NOTES is the twelfth field, counting from 1.
    std::int16_t number = 12;
    engine::GetField(data, status, number, name, field, record);
    ASSERT_EQ(status, 0);
    engine::ReadMemo(memo, status, field, notes);
    // A blank memo field is answered with status 113, so the text is compared only for records
    // that have notes.
    EXPECT_EQ(status, *text == '\0' ? 113 : 0) << recno;
    if (*text != '\0') {
      EXPECT_EQ(notes, text);
    }
  }
  // One step past the last key gives 123, so the index holds exactly the four keys.
  engine::SeekIndex(index, status, key, recno, 1);
  EXPECT_EQ(status, 123);
  engine::CloseMemo(memo, status, 0);
  engine::CloseIndex(index, status);
  engine::CloseData(data, status, 0);
}

TEST_F(CustomerDatabaseTest, CopyWithoutMemoFieldOpensWithoutMemoFile) {
  std::istringstream list("Anne|Adams|||||||30.00||Y|First line.~Second line.\n");
  std::vector<Customer> customers;
  std::string problem;
  ASSERT_TRUE(ReadCustomers(list, customers, problem)) << problem;
  ASSERT_TRUE(WriteCustomerDatabase(customers, MemoField::kLeftOut, problem)) << problem;
  EXPECT_FALSE(files.Has("CUSTOMER.DBT"));

  // memo starts at 1 so that the 0 expected below must come from GetDataInfo.
  std::int16_t data = 0, status = 0, type = 0, memo = 1, fields = 0, reclen = 0;
  double count = 0;
  std::string date, record;
  engine::OpenData(data, status, "CUSTOMER", type, 0);
  ASSERT_EQ(status, 0);
  engine::GetDataInfo(data, status, type, memo, count, fields, reclen, date);
  EXPECT_EQ(memo, 0);
  EXPECT_EQ(fields, 11);
  EXPECT_EQ(count, 1);
  engine::ReadRecord(data, status, 1, record);
  EXPECT_EQ(record.substr(1, 4), "Anne");
  // The length of a record includes the deletion flag, which is also why the first name starts at
  // position 1.
  EXPECT_EQ(static_cast<int>(record.size()), reclen);
  engine::CloseData(data, status, 0);
}

}  // namespace
}  // namespace sample
