/*
 * Runs the command line reader and the whole export against files held in memory, and compares the
 * exact CSV, the count and the problem text. The fixture builds a small PEOPLE database before
 * each test, and its Export() takes a command line through ReadExportArguments and ExportRecords
 * into a sink that gathers the bytes. Columns decide the path taken: with the memo field NOTES the
 * rows are made as the records are read, without it they may be made on helper threads. The
 * engine's file system and block pool are shared by the whole process, so each fixture test must
 * set them up and put them back.
 */
#include "tools/export_csv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"

namespace tools {
namespace {

// Record() and kHeader follow this order, so a field added or moved here changes them and every
// expected row. It must stay above kRecords, whose initializer calls Record(): globals of one
// source file are initialized in the order they are defined.
const std::vector<engine::NewField> kPeople = {{"NAME", 'C', 10, 0}, {"CITY", 'C', 12, 0}, {"AMOUNT", 'N', 8, 2},
                                              {"BORN", 'D', 8, 0},  {"MEMBER", 'L', 1, 0}, {"NOTES", 'M', 10, 0}};

// A record of PEOPLE.DBF: the deletion flag, then each value padded to its
// field's width (numbers and memo blocks on the left).
std::string Record(char flag, const std::vector<std::string>& values) {
  std::string record(1, flag);
  for (std::size_t n = 0; n < kPeople.size(); ++n) {
    // Each value must fit its field, since the subtraction is unsigned. "150.25" in the 8 bytes of
    // AMOUNT gets two spaces before it.
    const auto pad = static_cast<std::size_t>(kPeople[n].width) - values[n].size();
    const bool right = kPeople[n].type == 'N' || kPeople[n].type == 'M';
    record += right ? std::string(pad, ' ') + values[n] : values[n] + std::string(pad, ' ');
  }
  return record;
}

// Record 3 is marked for deletion, record 2 has a memo of two lines,
// record 4 one with quotes.
const std::vector<std::string> kRecords = {
    Record(' ', {"Smith", "Boston", "150.25", "19890105", "Y", ""}),
    Record(' ', {"adams", "Worcester", "-3.00", "", "N", "1"}),
    Record('*', {"Baker", "Boston", "0.00", "20000229", "Y", ""}),
    Record(' ', {"Cole", "Salem, MA", "7.50", "19700101", "?", "2"}),
};

// The rows kRecords should give with every field. Stored Y and N come out as T and F and "?" as an
// empty cell, a blank date or memo is empty too, and a cell with a comma, a quote or a line end is
// quoted, its own quotes doubled.
const char* const kHeader = "NAME,CITY,AMOUNT,BORN,MEMBER,NOTES\r\n";
const char* const kSmith = "Smith,Boston,150.25,1989-01-05,T,\r\n";
const char* const kAdams = "adams,Worcester,-3.00,,F,\"Likes tea.\r\nCalls on Mondays.\"\r\n";
const char* const kBaker = "Baker,Boston,0.00,2000-02-29,T,\r\n";
const char* const kCole = "Cole,\"Salem, MA\",7.50,1970-01-01,,\"Says \"\"hi\"\"\"\r\n";

// A dBASE III memo file holding `texts` from block 1 on, one block each.
std::string MemoFile(const std::vector<std::string>& texts) {
  // Block 0 is the header, which starts with the number of the next free block: 3 for two texts.
  // Only its low byte is set, enough for the few texts used here.
  std::string bytes(512, '\0');
  bytes[0] = static_cast<char>(texts.size() + 1);
  for (const std::string& text : texts) {
    std::string block = text + "\x1A\x1A";
    // A text and its two end marks must fit in 512 bytes, as resize would cut a longer one. The
    // fixed size is what makes the nth text block n.
    block.resize(512, '\0');
    bytes += block;
  }
  return bytes;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::pool::ResetPoolForTests();
    // The engine keeps a pointer to this member, so TearDown takes it back before the fixture is
    // destroyed.
    engine::SetFiles(&files);
    ASSERT_EQ(engine::CreateDataFile("PEOPLE", kPeople), 0);
    // The memo fields of records 2 and 4 hold "1" and "2", the blocks these two texts land in.
    files.Put("PEOPLE.DBT", MemoFile({"Likes tea.\r\nCalls on Mondays.", "Says \"hi\""}));
    std::int16_t data = 0, status = 0, type = 0;
    engine::OpenData(data, status, "PEOPLE", type, 0);
    ASSERT_EQ(status, 0);
    for (const std::string& record : kRecords) {
      // Record number 0 adds the record at the end, so kRecords become records 1 to 4, the numbers
      // the index entries and RECNO() tests use.
      double recno = 0;
      engine::WriteRecord(data, status, recno, record);
      ASSERT_EQ(status, 0);
    }
    engine::CloseData(data, status, 0);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    engine::pool::ResetPoolForTests();
    engine::SetFiles(nullptr);
  }

  // An index of PEOPLE on `key` (a character key of `length` bytes) holding
  // `entries`.
  void WriteIndex(const std::string& name, const std::string& key, std::int16_t length,
                  const std::vector<std::pair<std::string, double>>& entries) {
    // The entries go in just as given and no key is worked out from the records, so the caller
    // pads each text to `length` and gives the right record number. A failed ASSERT here leaves
    // only this helper, not the test that called it.
    std::int16_t index = 0, status = 0, layout = 3, unique = 0, key_type = 0;
    std::string expression = key;
    engine::OpenIndex(index, status, name, layout, unique, expression, length, key_type, 1);
    ASSERT_EQ(status, 0);
    for (const auto& [text, recno] : entries) {
      engine::AddKey(index, status, text, recno);
      ASSERT_EQ(status, 0);
    }
    engine::CloseIndex(index, status);
  }

  // Exports with the command line `args`; the exit code, the CSV in `csv`.
  int Export(const std::vector<std::string>& args) {
    ExportRequest request;
    // This local takes the argument reader's problem and hides the member of the same name; the
    // export's own problem goes to this->problem, which the tests read.
    std::string problem;
    EXPECT_TRUE(ReadExportArguments(args, request, problem)) << problem;
    csv.clear();
    pieces = 0;
    // The sink may be called from a helper thread, but by one at a time and in order, so plain
    // members are enough. The helpers have ended when ExportRecords returns.
    const CsvSink sink = [this](std::string_view bytes, std::string&) {
      csv += bytes;
      ++pieces;
      return true;
    };
    this->problem.clear();
    return ExportRecords(request, sink, exported, this->problem);
  }

  engine::MemoryFiles files;
  std::string csv;
  std::string problem;
  // Calls of the sink, the header's included.
  int pieces = 0;
  double exported = 0;
};

TEST_F(ExportTest, EveryRecordNotDeletedInRecordOrder) {
  ASSERT_EQ(Export({"PEOPLE"}), 0) << problem;
  EXPECT_EQ(csv, std::string(kHeader) + kSmith + kAdams + kCole);
  EXPECT_EQ(exported, 3);
  ASSERT_EQ(Export({"people.dbf", "--deleted"}), 0) << problem;
  EXPECT_EQ(csv, std::string(kHeader) + kSmith + kAdams + kBaker + kCole);
}

// The space before "name" is trimmed, case is ignored, and a field named twice gives two columns.
TEST_F(ExportTest, TheFieldsAskedForInTheirOrder) {
  ASSERT_EQ(Export({"PEOPLE", "--fields", "city, name,city"}), 0) << problem;
  EXPECT_EQ(csv, "CITY,NAME,CITY\r\nBoston,Smith,Boston\r\nWorcester,adams,Worcester\r\n\"Salem, MA\",Cole,\"Salem, MA\"\r\n");
}

// The keys are added out of order and come back as ADAMS, BAKER, COLE, SMITH, which is records 2,
// 3, 4, 1. Record 3 is marked for deletion, so three rows remain.
TEST_F(ExportTest, InTheOrderOfAnIndex) {
  WriteIndex("PEOPLE.NDX", "UPPER(NAME)", 10,
             {{"SMITH     ", 1}, {"ADAMS     ", 2}, {"BAKER     ", 3}, {"COLE      ", 4}});
  ASSERT_EQ(Export({"PEOPLE", "--index", "people"}), 0) << problem;
  EXPECT_EQ(csv, std::string(kHeader) + kAdams + kCole + kSmith);
}

TEST_F(ExportTest, TheRecordsTheExpressionIsTrueFor) {
  struct Case {
    const char* where;
    std::string rows;
  };
  // The selection's own semantics: .EQ. ignores case; a logical field is
  // true only when stored as T, so the criteria compare IIF(...) instead.
  const Case cases[] = {
      {"MID$(CITY,1,6).EQ.\"BOSTON\"", kSmith},
      {"IIF(MEMBER,\"T\",\"F\").EQ.\"F\" .OR. AMOUNT > 100", std::string(kSmith) + kAdams + kCole},
      {"MID$(NAME,1,5) = \"Adams\"", ""},
      {"MID$(NAME,1,5).EQ.\"Adams\"", kAdams},
      {"RECNO() > 3", kCole},
      {"AMOUNT / 0 > 1", ""},  // fails for every record: none passes
  };
  // An expression that fails on a record only leaves that record out: the export still returns 0,
  // and with no record passing the CSV is the header alone.
  for (const Case& c : cases) {
    ASSERT_EQ(Export({"PEOPLE", "--where", c.where}), 0) << c.where << ": " << problem;
    EXPECT_EQ(csv, kHeader + c.rows) << c.where;
  }
}

TEST_F(ExportTest, RefusalsSayWhyAndGiveNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  const Case cases[] = {
      {{"NOSUCH"}, "NOSUCH.DBF: 2 File not found."},
      {{"PEOPLE", "--fields", "NAME,AGE"}, "PEOPLE.DBF has no field AGE."},
      {{"PEOPLE", "--where", "NAME = 'x' .AND. AGE > 3"},
       "The expression NAME = 'x' .AND. AGE > 3 does not compile at position 18: 106 Error in field name."},
      {{"PEOPLE", "--where", "AMOUNT + 1"}, "Select expression must return a logical result."},
      {{"PEOPLE", "--index", "NONE"}, "NONE.NDX: 2 File not found."},
  };
  // Only the start of the problem is compared. No piece may reach the sink, because Run makes the
  // header only after the files, fields and expression have been accepted. Position 18 counts from
  // 1: AGE follows the 17 characters of "NAME = 'x' .AND. ".
  for (const Case& c : cases) {
    EXPECT_EQ(Export(c.args), 1) << c.args.back();
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem << " / " << c.problem;
    EXPECT_EQ(pieces, 0) << c.args.back();
  }
}

TEST_F(ExportTest, AnIndexOfAnotherFileIsRefused) {
  WriteIndex("OTHER.NDX", "ZIP", 5, {{"01234", 1}});
  EXPECT_EQ(Export({"PEOPLE", "--index", "OTHER"}), 1);
  EXPECT_EQ(problem, "OTHER.NDX is not an index of PEOPLE.DBF: its key ZIP names what the data file lacks.");
}

TEST_F(ExportTest, ADamagedMemoPointerStopsTheExport) {
  // The file now has a header and one block, 1024 bytes in all, so block 2 would start right at
  // its end. Record 2 still reads its memo from block 1, and the export fails only at record 4.
  files.Put("PEOPLE.DBT", MemoFile({"only one"}));  // record 4 points at block 2
  EXPECT_EQ(Export({"PEOPLE"}), 1);
  EXPECT_EQ(problem.rfind("The memo NOTES of record 4 cannot be read: ", 0), 0u) << problem;
  // Without the memo field the memo file is not needed.
  files.Remove("PEOPLE.DBT");
  EXPECT_EQ(Export({"PEOPLE", "--fields", "NAME"}), 0) << problem;
}

// A FoxPro table keeps its memos in an .FPT: block size and big-endian
// lengths in its own layout.
TEST_F(ExportTest, AFoxProTableGivesTheMemosOfItsFpt) {
  std::vector<std::uint8_t> dbf = files.Get("PEOPLE.DBF");
  // The first byte of the data file tells its type; with this one the engine names .FPT as the
  // memo file's extension.
  dbf[0] = 0xF5;
  files.Put("PEOPLE.DBF", dbf);
  files.Remove("PEOPLE.DBT");
  std::string fpt(512, '\0');
  fpt[3] = 3;          // next free block
  // The block size is a big-endian number in bytes 6 and 7, so 2 in the high byte is 2 * 256 =
  // 512.
  fpt[6] = 2;          // block size 512
  for (const std::string& text : std::vector<std::string>{"Likes tea.\r\nCalls on Mondays.", "Says \"hi\""}) {
    std::string block(8, '\0');
    block[3] = 1;  // a text
    // The low byte of a big-endian length, so a text must be shorter than 256 bytes; the first one
    // is 29. An .FPT text is ended by this length, not by end marks.
    block[7] = static_cast<char>(text.size());
    block += text;
    block.resize(512, '\0');
    fpt += block;
  }
  files.Put("PEOPLE.FPT", fpt);
  ASSERT_EQ(Export({"PEOPLE"}), 0) << problem;
  EXPECT_EQ(csv, std::string(kHeader) + kSmith + kAdams + kCole);
  files.Remove("PEOPLE.FPT");
  EXPECT_EQ(Export({"PEOPLE"}), 1);
  EXPECT_EQ(problem.rfind("PEOPLE.FPT: ", 0), 0u) << problem;
}

TEST_F(ExportTest, TheDataFileIsOnlyRead) {
  const std::vector<std::uint8_t> before = files.Get("PEOPLE.DBF");
  ASSERT_EQ(Export({"PEOPLE"}), 0);
  EXPECT_EQ(files.Get("PEOPLE.DBF"), before);
}

TEST_F(ExportTest, ManyRecordsGoOutInPiecesInRecordOrder) {
  std::int16_t data = 0, status = 0, type = 0;
  engine::OpenData(data, status, "PEOPLE", type, 4);
  std::string expected = "NAME,CITY,AMOUNT,BORN\r\nSmith,Boston,150.25,1989-01-05\r\n"
                         "adams,Worcester,-3.00,\r\nCole,\"Salem, MA\",7.50,1970-01-01\r\n";
  // Every seventh record from n = 0 on is marked for deletion, 14286 of the 100000, hence the
  // count below. Byte 0x81 is the u with umlaut of the DOS code page and becomes two bytes in
  // UTF-8.
  for (int n = 0; n < 100000; ++n) {  // more than a megabyte of records: several pieces
    double recno = 0;
    const std::string name = std::to_string(n);
    engine::WriteRecord(data, status, recno, Record(n % 7 == 0 ? '*' : ' ', {name, "Z\x81rich", "1.00", "", "T", ""}));
    if (n % 7 != 0) expected += name + ",Z\xC3\xBCrich,1.00,\r\n";
  }
  engine::CloseData(data, status, 0);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(Export({"PEOPLE", "--fields", "NAME,CITY,AMOUNT,BORN"}), 0);
  EXPECT_EQ(exported, 3 + 100000 - 14286);
  // The header goes out as a piece of its own when there is no memo column, so more than two means
  // the rows were split as well.
  EXPECT_GT(pieces, 2);
  EXPECT_TRUE(csv == expected);  // too long to show
  // Four records come first, so n is record n + 5 and RECNO() > 100000 begins at n = 99996. Here
  // the expression is evaluated along with the batches, and the rows must still come in record
  // order.
  ASSERT_EQ(Export({"PEOPLE", "--fields", "NAME", "--where", "RECNO() > 100000 .OR. MID$(NAME,1,5).EQ.\"Adams\""}), 0)
      << problem;
  EXPECT_EQ(csv, "NAME\r\nadams\r\n99996\r\n99997\r\n99998\r\n99999\r\n");
  EXPECT_EQ(exported, 5);
}

TEST_F(ExportTest, ASinkThatRefusesStopsTheExport) {
  std::int16_t data = 0, status = 0, type = 0;
  engine::OpenData(data, status, "PEOPLE", type, 4);
  for (int n = 0; n < 100000; ++n) {
    double recno = 0;
    engine::WriteRecord(data, status, recno, kRecords[0]);
  }
  engine::CloseData(data, status, 0);
  ASSERT_EQ(status, 0);
  ExportRequest request;
  ASSERT_TRUE(ReadExportArguments({"PEOPLE", "--fields", "NAME,CITY"}, request, problem));
  int calls = 0;
  const CsvSink refusing = [&calls](std::string_view, std::string& why) {
    why = "No space left on device.";
    // Takes the first piece, the header, and refuses the second, the first rows. A final count of
    // 2 shows that nothing more is offered after a refusal.
    return ++calls < 2;
  };
  EXPECT_EQ(ExportRecords(request, refusing, exported, problem), 1);
  EXPECT_EQ(problem, "No space left on device.");
  EXPECT_EQ(calls, 2);
}

TEST(ExportArgumentsTest, WhatTheCommandLineSays) {
  ExportRequest request;
  std::string problem;
  ASSERT_TRUE(ReadExportArguments({"club", "--index", "BYNAME", "--where", "A > 1", "--fields", "A,B", "--output",
                                   "out.csv", "--deleted"},
                                  request, problem));
  EXPECT_EQ(request.name, "club");
  EXPECT_EQ(request.index, "BYNAME");
  EXPECT_EQ(request.where, "A > 1");
  EXPECT_EQ(request.fields, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(request.output, "out.csv");
  EXPECT_TRUE(request.deleted);
  // The request is replaced as a whole, so nothing of the first command line remains, and
  // --version needs no database name.
  ASSERT_TRUE(ReadExportArguments({"--version"}, request, problem));
  EXPECT_TRUE(request.version);
}

TEST(ExportArgumentsTest, WrongCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  const Case cases[] = {
      {{}, "Which database? Name its data file."},
      {{"A", "B"}, "One database at a time: B is one too many."},
      {{"A", "--where"}, "--where needs an expression."},
      {{"A", "--where", "  "}, "--where needs an expression."},
      {{"A", "--index"}, "--index needs a file name."},
      {{"A", "--fields", "X,,Y"}, "--fields takes field names separated by commas."},
      {{"A", "--sort"}, "Unknown option --sort."},
  };
  // A value of spaces counts as missing, and the empty name in "X,,Y" is found only once all
  // arguments are read.
  for (const Case& c : cases) {
    ExportRequest request;
    std::string problem;
    EXPECT_FALSE(ReadExportArguments(c.args, request, problem));
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(ExportUsageTest, NamesTheProgramItWasStartedBy) {
  const std::string text = ExportUsageText("ravel-export");
  EXPECT_EQ(text.rfind("Usage: ravel-export NAME [--index INDEX]", 0), 0u) << text;
  // The second line is indented by the program name's length plus 8, for "Usage: " and a space: 12
  // + 8 = 20 here.
  EXPECT_NE(text.find("\n                    [--output FILE] [--deleted]\n       ravel-export --help"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tools
