/*
 * Tests the dialogue of `create`, its key check and its argument reader against files held in
 * memory, with answers given as strings. A typical test parses arguments, runs the dialogue, then
 * compares the exit code, the text shown and the files left behind, often reading a written file
 * back through the engine. The fixture makes its own file system the engine's current one, so
 * helpers that read files depend on that global setting. Two helpers at file level make the data
 * for the `--index` tests and walk the finished index. Injected faults and held locks cover the
 * paths where nothing may be written or left over.
 */
#include "tools/create_dialogue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/index_build.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "tools/new_database.h"

namespace tools {
namespace {

// googletest builds a new fixture object for each test, so `files` starts out empty every time.
// Within one test it lives on across several calls of Run, which is why the loops below restore or
// remove files themselves.
class CreateTest : public ::testing::Test {
 protected:
  // The engine keeps a bare pointer to `files`, so the fixture has to outlive everything the
  // engine does in the test.
  void SetUp() override {
    engine::pool::ResetPoolForTests();
    engine::SetFiles(&files);
  }
  // The pool is reset while `files` is still the current file system. The pointer is cleared after
  // that, before the fixture and the member it points to are destroyed.
  void TearDown() override {
    engine::pool::ResetPoolForTests();
    engine::SetFiles(nullptr);
  }

  // Runs the dialogue on `args` with the answers `input`; the exit code.
  int Run(const std::vector<std::string>& args, const std::string& input) {
    // A new request for each call keeps arguments of an earlier run from answering questions in
    // this one. Once `input` is used up the dialogue meets the end of its input, so an empty
    // string also proves that a successful run asked nothing.
    CreateRequest request;
    std::string problem;
    EXPECT_TRUE(ReadArguments(args, request, problem)) << problem;
    std::istringstream in(input);
    // Emptied before each run: a test that calls Run in a loop sees the text of the latest run
    // alone.
    output.str("");
    return RunCreate(request, in, output);
  }

  // The key expression and key length stored in an index file.
  void ReadIndex(const std::string& name, std::string& expression, std::int16_t& keylen, std::int16_t& keytype) {
    // The results come back through references because ASSERT_EQ needs a function returning void.
    // When it fails it leaves this helper and not the test, which then compares the values it
    // initialised itself.
    std::int16_t index = 0, status = 0, layout = 0, unique = 0;
    engine::OpenIndex(index, status, name, layout, unique, expression, keylen, keytype, 0);
    ASSERT_EQ(status, 0);
    engine::CloseIndex(index, status);
  }

  engine::MemoryFiles files;
  std::ostringstream output;
};

// One field of each type, given as name, type, width and decimals. A record takes 1 + 20 + 10 + 8
// + 1 + 10 = 50 bytes, the first being the deletion mark; the dialogue test below expects the same
// sum.
const std::vector<engine::NewField> kOneOfEach = {
    {"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"NOTES", 'M', 10, 0}};

TEST(SampleRecordTest, EachTypeGetsItsTypicalValue) {
  // The parts in order: a blank deletion mark, 20 X's, 1.00 right-aligned in 10 places, the date
  // 19800101, N for the logical field and 10 blanks for the memo field.
  EXPECT_EQ(SampleRecord(kOneOfEach), " " + std::string(20, 'X') + "      1.0019800101N          ");
}

// A character key is as long as its parts together: NAME and BORN give 20 + 8 = 28,
// STR(AMOUNT,10,2)+NAME gives 10 + 20 = 30. A numeric key has length 8 whatever the width of its
// field. A memo field may stand inside a condition, as in the IIF case, but not supply the key
// itself.
TEST_F(CreateTest, KeyShapes) {
  struct Case {
    const char* key;
    bool ok;
    char type;
    int length;
    // A part of the expected message, looked for only when the key is refused; the accepted cases
    // leave it empty.
    const char* problem;
  };
  for (const Case& c : {
           Case{"NAME", true, 'C', 20, ""},
           Case{"upper(name)+born", true, 'C', 28, ""},
           Case{"LEFT(NAME,5)", true, 'C', 5, ""},
           Case{"AMOUNT", true, 'N', 8, ""},
           Case{"BORN", true, 'C', 8, ""},
           Case{"OK", false, 'C', 0, "Index expression must result in character or numeric data."},
           Case{"NAME = 'X'", false, 'C', 0, "Index expression must result in character or numeric data."},
           Case{"NAMES", false, 'C', 0, "does not compile: Error in field name (106)"},
           Case{"UPPER(NAME", false, 'C', 0, "does not compile"},
           Case{"NAME+NAME+NAME+NAME+NAME+NAME", false, 'C', 0, "this one gives 120"},
           Case{"   ", false, 'C', 0, "needs a key expression"},
           Case{"NOTES", false, 'C', 0, "A key cannot use a memo field"},
           Case{"AMOUNT+NOTES", false, 'C', 0, "A key cannot use a memo field"},
           Case{"IIF(NOTES>0,NAME,NAME)", true, 'C', 20, ""},
           Case{"TRIM(NAME)", false, 'C', 0, "The key must be equally long for every record"},
           Case{"TRIM(NAME)+BORN", false, 'C', 0, "The key must be equally long for every record"},
           Case{"STR(AMOUNT,10,2)+NAME", true, 'C', 30, ""},
       }) {
    // Values no accepted key has. A refused key must leave the shape alone, so the length is still
    // -1 afterwards.
    KeyShape shape{'?', -1};
    std::string problem;
    EXPECT_EQ(CheckKey(kOneOfEach, c.key, shape, problem), c.ok) << c.key << ": " << problem;
    if (c.ok) {
      EXPECT_EQ(shape.type, c.type) << c.key;
      EXPECT_EQ(shape.length, c.length) << c.key;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.key << ": " << problem;
      EXPECT_EQ(shape.length, -1) << c.key;
    }
  }
  // Checking a key must leave no data file behind in the current file system and no file open, for
  // accepted and refused expressions alike.
  EXPECT_FALSE(files.Has("SCRATCH.DBF"));
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(CreateTest, DialogueAsksForEverythingAndWritesTheDatabase) {
  // The answers in order: the name, a field, a second field, a duplicate that is refused, then
  // three types that need no width, an empty line to end the list, a logical field refused as key,
  // and NAME. Each refusal uses up one line, so the lines after it still meet the right question.
  const int code = Run({}, "demo\nNAME,C,20\nAMOUNT,N,10,2\nAMOUNT,N,3\nBORN,D\nOK,L\nNOTES,M\n\nOK\nNAME\n");
  EXPECT_EQ(code, 0) << output.str();
  EXPECT_NE(output.str().find("There is a field named AMOUNT already."), std::string::npos);
  EXPECT_NE(output.str().find("Index expression must result in character or numeric data."), std::string::npos);
  EXPECT_NE(output.str().find("Created DEMO.DBF, DEMO.DBT and DEMO.NDX: 5 fields, 50 bytes a record"),
            std::string::npos)
      << output.str();
  ASSERT_TRUE(files.Has("DEMO.DBF") && files.Has("DEMO.DBT") && files.Has("DEMO.NDX"));

  std::int16_t data = 0, status = 0, type = 0, memo = 0, fields = 0, reclen = 0;
  // Starts at -1 so that the 0 expected below must have come from the file's header.
  double count = -1;
  std::string date;
  engine::OpenData(data, status, "DEMO", type, 0);
  ASSERT_EQ(status, 0);
  engine::GetDataInfo(data, status, type, memo, count, fields, reclen, date);
  EXPECT_EQ(fields, 5);
  EXPECT_EQ(reclen, 50);
  // Set because NOTES is a memo field, which is also why DEMO.DBT was created.
  EXPECT_EQ(memo, 1);
  EXPECT_EQ(count, 0);
  engine::CloseData(data, status, 0);

  std::string expression;
  std::int16_t keylen = 0, keytype = 0;
  ReadIndex("DEMO", expression, keylen, keytype);
  EXPECT_EQ(expression, "NAME");
  EXPECT_EQ(keylen, 20);
  EXPECT_EQ(keytype, 0);
}

// With no memo field among the arguments, no memo file is made. The key length is 8 although NUM
// is 6 wide, and the key type differs from the 0 of a character key.
TEST_F(CreateTest, CommandLineNeedsNoQuestions) {
  EXPECT_EQ(Run({"parts", "NUM,N,6", "DESC,C,30", "--key", "NUM"}, ""), 0) << output.str();
  EXPECT_FALSE(files.Has("PARTS.DBT"));
  std::string expression;
  std::int16_t keylen = 0, keytype = 0;
  ReadIndex("PARTS", expression, keylen, keytype);
  EXPECT_EQ(expression, "NUM");
  EXPECT_EQ(keylen, 8);
  EXPECT_NE(keytype, 0);
}

TEST_F(CreateTest, AKeyOnTheCommandLineThatFailsWritesNothing) {
  // The input holds a key that would be accepted. Exit code 1 shows that a wrong key from the
  // command line ends the run and is not asked for again.
  EXPECT_EQ(Run({"parts", "NUM,N,6", "--key", "NUMBER"}, "NUM\n"), 1);
  EXPECT_NE(output.str().find("Nothing was written."), std::string::npos);
  EXPECT_FALSE(files.Has("PARTS.DBF"));
  EXPECT_FALSE(files.Has("PARTS.NDX"));
}

TEST_F(CreateTest, ExistingFilesAreReplacedOnlyWhenTheUserSaysSo) {
  files.Put("PARTS.DBF", std::string("old data"));
  struct Case {
    std::string answers;
    int code;
    bool replaced;
  };
  // Anything but a yes counts as no, the end of the input included. The yes comes last because it
  // leaves PARTS.NDX behind, which the rounds before it expect to be absent.
  for (const Case& c : {Case{"n\n", 1, false}, Case{"", 1, false}, Case{"whatever\n", 1, false},
                        Case{"y\n", 0, true}}) {
    // Put back for each round, so the comparison below tells whether this round replaced the file.
    files.Put("PARTS.DBF", std::string("old data"));
    EXPECT_EQ(Run({"parts", "NUM,N,6", "--key", "NUM"}, c.answers), c.code) << c.answers;
    EXPECT_NE(output.str().find("PARTS.DBF exists. Replace (y/n)? "), std::string::npos) << output.str();
    const auto& bytes = files.Get("PARTS.DBF");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()) != "old data", c.replaced) << c.answers;
    EXPECT_EQ(files.Has("PARTS.NDX"), c.replaced) << c.answers;
  }
}

// A database that ravel has open (the data file's lock) is never replaced:
// create says why before asking anything, and WriteDatabase refuses too.
TEST_F(CreateTest, ADatabaseInUseIsLeftAlone) {
  files.Put("PARTS.DBF", std::string("old data"));
  files.Put("PARTS.NDX", std::string("old index"));
  int ravel = -1;
  ASSERT_EQ(files.Open("PARTS.DBF", ravel), 0);
  // The handle stays open and locked to the end of the test, standing for the other program.
  ASSERT_EQ(files.Lock(ravel), 0);
  EXPECT_EQ(Run({"parts", "NUM,N,6", "--key", "NUM"}, "y\n"), 1);
  // The whole output is compared: a question about replacing would show here, even though a "y" is
  // waiting in the input.
  EXPECT_EQ(output.str(), "PARTS.DBF is in use by another program (is ravel running on it?).\nNothing was written.\n");
  KeyShape shape;
  std::string problem;
  ASSERT_TRUE(CheckKey({{"NUM", 'N', 6, 0}}, "NUM", shape, problem)) << problem;
  // Called directly, past the dialogue's own look at the lock. The status 32 is both returned and
  // named in the message.
  EXPECT_EQ(WriteDatabase("parts", {{"NUM", 'N', 6, 0}}, "NUM", shape, true, problem), 32);
  EXPECT_EQ(problem, "The data file cannot be written: File is in use by another program (32).");
  const auto& data = files.Get("PARTS.DBF");
  const auto& index = files.Get("PARTS.NDX");
  EXPECT_EQ(std::string(data.begin(), data.end()), "old data");
  EXPECT_EQ(std::string(index.begin(), index.end()), "old index");
  // The refused attempts must have closed what they opened.
  EXPECT_EQ(files.OpenCount(), 1);  // ravel's
}

TEST_F(CreateTest, AnIndexThatCannotBeWrittenTakesTheNewDataFilesAlong) {
  KeyShape shape;
  std::string problem;
  ASSERT_TRUE(CheckKey(kOneOfEach, "NAME", shape, problem)) << problem;
  // The count relies on the order in which the files are created: the index comes third, when the
  // data and memo files exist already and have to be removed again. A further file created before
  // the index would need another number here.
  files.FailNth(3, 29, engine::MemoryFiles::Call::kCreate);  // data file, memo file, index
  EXPECT_EQ(WriteDatabase("DEMO", kOneOfEach, "NAME", shape, false, problem), 29);
  EXPECT_NE(problem.find("The index cannot be written"), std::string::npos) << problem;
  EXPECT_FALSE(files.Has("DEMO.DBF"));
  EXPECT_FALSE(files.Has("DEMO.DBT"));
  EXPECT_FALSE(files.Has("DEMO.NDX"));
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(CreateTest, InputEndingEarlyWritesNothing) {
  // The input ends at the name, at the first field and in the middle of the field list. A field
  // entered before the end is not enough to write anything.
  for (const char* input : {"", "demo\n", "demo\nNAME,C,10\n"}) {
    EXPECT_EQ(Run({}, input), 1) << input;
    EXPECT_NE(output.str().find("Nothing was written."), std::string::npos) << input;
    EXPECT_FALSE(files.Has("DEMO.DBF")) << input;
  }
}

TEST_F(CreateTest, BadNamesAndEmptyListsAreAskedAgain) {
  // The answers in order: a bad name, a good one, an empty line while there is no field yet, ? for
  // the help, one field, the empty line that ends the list, and the key.
  EXPECT_EQ(Run({}, "much/too/long\nok\n\n?\nV,C,4\n\nV\n"), 0) << output.str();
  const std::string help = "Enter the fields, one a line";
  // The second search starts one character past the first match, so the help has to appear twice.
  // When it is missing altogether, npos + 1 wraps to 0 and the search fails again, as it should.
  EXPECT_NE(output.str().find(help, output.str().find(help) + 1), std::string::npos) << "? shows the help again";
  EXPECT_NE(output.str().find("A database name is 1 to 8 letters"), std::string::npos);
  EXPECT_NE(output.str().find("A database needs at least one field."), std::string::npos);
  EXPECT_TRUE(files.Has("OK.DBF"));
}

TEST_F(CreateTest, EveryBrokenLimitIsExplainedAndTheFieldAskedAgain) {
  struct Case {
    const char* lines;  // the refused field, after the first field NAME,C,10
    const char* explanation;
  };
  // Each refused line breaks one limit. With a width of 5, for example, 3 decimals leave room for
  // the point and one digit, so 4 are too many; and `name` collides with NAME because names are
  // compared without regard to case.
  for (const Case& c : {
           Case{"LONGERTHAN10,C,5", "too long: at most 10 characters"},
           Case{"2ND,C,5", "must begin with a letter"},
           Case{"A B,C,5", "only letters, digits"},
           Case{"WHAT,X,5", "the type must be C (character), N (numeric), D (date), L (logical) or M (memo)"},
           Case{"WHAT,C", "needs a width"},
           Case{"WHAT,C,255", "a character field is 1 to 254 characters wide"},
           Case{"WHAT,N,20", "a numeric field is 1 to 19 characters wide"},
           Case{"WHAT,N,5,4", "at most 3 decimals fit a width of 5"},
           Case{"name,N,5", "There is a field named NAME already."},
       }) {
    // Removes the DEMO files of the round before, which would otherwise bring up the question
    // about replacing and shift the answers. Assigning keeps the object at its address, so the
    // engine's pointer to it stays valid.
    files = engine::MemoryFiles{};
    const std::string input = std::string("demo\nNAME,C,10\n") + c.lines + "\nV,C,4\n\nNAME\n";
    EXPECT_EQ(Run({}, input), 0) << c.lines << "\n" << output.str();
    const std::string text = output.str();
    const auto refused = text.find(c.explanation);
    ASSERT_NE(refused, std::string::npos) << c.lines << "\n" << text;
    // Searched from the refusal onwards, since the prompt for field 2 was already shown once
    // before it.
    EXPECT_NE(text.find("Field 2: ", refused), std::string::npos) << c.lines << ": field 2 is asked again";
    // The refused field leaves no trace in the sum: 1 + 10 + 4 = 15 bytes.
    EXPECT_NE(text.find("Created DEMO.DBF and DEMO.NDX: 2 fields, 15 bytes a record"), std::string::npos)
        << c.lines << "\n" << text;
  }
}

TEST_F(CreateTest, TheLargestDataFileTheFormatAllows) {
  // 128 fields: the list ends by itself and the header takes 32 + 128 * 32 + 1 bytes.
  std::string input = "wide\nF1,C,1\n";
  // 127 logical fields of one byte each; with F1 and the deletion mark the record takes 129 bytes.
  for (int i = 2; i <= 128; ++i) input += "F" + std::to_string(i) + ",L\n";
  // No empty line follows the last field here. If the list did not end by itself, F2 would be
  // taken as a field and not as the logical key that is refused before F1.
  EXPECT_EQ(Run({}, input + "F2\nF1\n"), 0) << output.str();
  EXPECT_NE(output.str().find("That is the largest number of fields a data file holds."), std::string::npos);
  EXPECT_NE(output.str().find("Index expression must result in character or numeric data."), std::string::npos);

  // A record of 4096 bytes: one more byte is refused with the sum it would reach.
  input = "long\n";
  // 16 fields of 254 bytes and the deletion mark take 4065 bytes. LAST with a width of 32 would
  // make 4097 and is refused, with 31 it makes exactly 4096.
  for (int i = 1; i <= 16; ++i) input += "T" + std::to_string(i) + ",C,254\n";
  EXPECT_EQ(Run({}, input + "LAST,C,32\nLAST,C,31\n\nLAST\n"), 0) << output.str();
  EXPECT_NE(output.str().find("A record holds at most 4096 bytes; with LAST it would take 4097."), std::string::npos)
      << output.str();

  // Reads both files back, so the limits are checked in the stored headers and not just in what
  // the dialogue said.
  for (const auto& [name, fields, reclen] : {std::tuple{"WIDE", 128, 129}, std::tuple{"LONG", 17, 4096}}) {
    std::int16_t data = 0, status = 0, type = 0, memo = 0, count = 0, length = 0;
    double records = -1;
    std::string date;
    engine::OpenData(data, status, name, type, 0);
    ASSERT_EQ(status, 0) << name;
    engine::GetDataInfo(data, status, type, memo, records, count, length, date);
    EXPECT_EQ(count, fields) << name;
    EXPECT_EQ(length, reclen) << name;
    engine::CloseData(data, status, 0);
  }
}

// A data file as other programs write them: lower-case names, a real number
// as N 24.15, and records (name, area) in that order.
engine::MemoryFiles::Bytes ForeignFile(const std::vector<std::pair<std::string, std::string>>& records) {
  // The engine creates the file in a file system of its own, and the one in use before is put back
  // afterwards, so nothing of this appears in the test's `files`. A name may be at most 10
  // characters and an area at most 24: the paddings below are unsigned subtractions.
  engine::MemoryFiles scratch;
  engine::FileSystem* previous = &engine::Files();
  engine::SetFiles(&scratch);
  // AREA is created as a character field because a new numeric field is at most 19 wide. Its type
  // and decimals are changed in the bytes afterwards.
  EXPECT_EQ(engine::CreateDataFile("WORLD", {{"NAME", 'C', 10, 0}, {"AREA", 'C', 24, 0}}), 0);
  engine::SetFiles(previous);
  engine::MemoryFiles::Bytes bytes = scratch.Get("WORLD.DBF");
  // The header's first 32 bytes are followed by 32 bytes for each field, so NAME is described from
  // 32 and AREA from 64. Within a description the type is at 11 and the number of decimals at 17.
  std::copy_n("name", 4, bytes.begin() + 32);
  std::copy_n("area", 4, bytes.begin() + 64);
  bytes[64 + 11] = 'N';
  bytes[64 + 17] = 15;
  // Records must follow the header directly, so the end byte comes off here and is added again
  // after the last of them.
  bytes.pop_back();  // the end byte
  for (const auto& [name, area] : records) {
    // Text is padded on the right and numbers on the left, as the fields store them. With the
    // deletion mark a record is 1 + 10 + 24 = 35 bytes.
    const std::string record = " " + name + std::string(10 - name.size(), ' ') + std::string(24 - area.size(), ' ') + area;
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.push_back(0x1A);
  // The record count is four bytes from offset 4, lowest first: 3000 is stored as B8 0B 00 00.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(records.size() >> (8 * i));
  return bytes;
}

// The index's entries in key order: key and record number.
std::vector<std::pair<std::string, double>> IndexEntries(const std::string& name) {
  std::int16_t index = 0, status = 0, layout = 0, unique = 0, keylen = 0, keytype = 0;
  std::string expression;
  engine::OpenIndex(index, status, name, layout, unique, expression, keylen, keytype, 0);
  EXPECT_EQ(status, 0);
  std::vector<std::pair<std::string, double>> entries;
  std::string key;
  double recno = 0;
  // The first seek goes to the first entry with -2, the later ones go on to the next with 1. A
  // status other than 0 ends the walk, so callers compare the entries or their number with what
  // they expect.
  for (std::int16_t op = -2;; op = 1) {
    engine::SeekIndex(index, status, key, recno, op);
    if (status != 0) break;
    entries.emplace_back(key, recno);
  }
  engine::CloseIndex(index, status);
  return entries;
}

TEST_F(CreateTest, IndexForAnExistingDataFileOneKeyPerRecordInKeyOrder) {
  const auto world = ForeignFile({{"Norway", "323802.000000000000000"}, {"Chad", "1284000.5"}, {"Peru", "0.1"}});
  files.Put("WORLD.DBF", world);
  // Lower-case names in the file are found in upper case.
  EXPECT_EQ(Run({"--index", "world", "--key", "UPPER(NAME)"}, ""), 0);
  EXPECT_EQ(output.str(), "Built WORLD.NDX for WORLD.DBF: 3 keys for 3 records, index key UPPER(NAME).\n");
  // Keys keep the full width of the field, hence the blanks up to 10 characters. The number beside
  // each is the record's place in the data file, which does not change with the sorting.
  const std::vector<std::pair<std::string, double>> by_name = {{"CHAD      ", 2}, {"NORWAY    ", 1}, {"PERU      ", 3}};
  EXPECT_EQ(IndexEntries("WORLD"), by_name);
  // A numeric key on the wide number, into another index.
  EXPECT_EQ(Run({"--index", "WORLD.DBF", "--key", "area", "--output", "byarea"}, ""), 0);
  // This order tells numbers from text: by value it is 0.1, 323802, 1284000.5, thus records 3, 1,
  // 2. Compared as right-aligned text, Chad's shorter number with more leading blanks would come
  // before Norway's.
  std::vector<double> order;
  for (const auto& entry : IndexEntries("BYAREA")) order.push_back(entry.second);
  EXPECT_EQ(order, (std::vector<double>{3, 1, 2}));
  EXPECT_EQ(files.Get("WORLD.DBF"), world);  // only read
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(CreateTest, IndexForAnExistingDataFileReplacesAnIndexOnlyWhenTheUserSaysSo) {
  files.Put("WORLD.DBF", ForeignFile({{"Peru", "1"}}));
  ASSERT_EQ(Run({"--index", "world", "--key", "UPPER(NAME)"}, ""), 0);
  // Built with UPPER(NAME) while the rounds below ask for NAME. The expression is stored in the
  // index, so a replaced file is sure to differ from this one.
  const engine::MemoryFiles::Bytes old_index = files.Get("WORLD.NDX");
  for (const char* answers : {"n\n", "", "y\n"}) {
    files.Put("WORLD.NDX", old_index);
    const bool yes = answers[0] == 'y';
    EXPECT_EQ(Run({"--index", "world", "--key", "NAME"}, answers), yes ? 0 : 1) << answers;
    EXPECT_NE(output.str().find("WORLD.NDX exists. Replace (y/n)? "), std::string::npos) << output.str();
    EXPECT_EQ(files.Get("WORLD.NDX") != old_index, yes) << answers;
  }
}

// The output of create --index is never written over when it holds no
// index, whatever is answered: a data file (the one indexed too), a memo
// file, text, an empty file. One line says so, without asking.
TEST_F(CreateTest, IndexNeverWritesOverAFileThatHoldsNoIndex) {
  const auto world = ForeignFile({{"Peru", "1"}});
  files.Put("WORLD.DBF", world);
  files.Put("OTHER.DBF", ForeignFile({{"Chad", "2"}}));
  // A small memo file in blocks of 512 bytes: the first holds the number of the next free block,
  // 2, and the second a text of one character with its end mark.
  engine::MemoryFiles::Bytes memo(1024, 0);
  memo[0] = 2;
  memo[512] = 'x';
  memo[513] = 0x1A;
  files.Put("WORLD.DBT", memo);
  files.Put("NOTES.NDX", std::string("old index"));
  files.Put("EMPTY.NDX", std::string());
  struct Case {
    const char* output;  // as given; the file it names
    const char* file;
    const char* line;
  };
  // A name given without extension means an .NDX file, one with an extension is taken as it is.
  // That is how the output can name a data or memo file at all.
  for (const Case& c : {
           Case{"WORLD.DBF", "WORLD.DBF", "WORLD.DBF is a data file: create --index never writes over it.\n"},
           Case{"other.dbf", "OTHER.DBF", "OTHER.DBF is a data file: create --index never writes over it.\n"},
           Case{"WORLD.DBT", "WORLD.DBT", "WORLD.DBT holds no index: create --index never writes over it.\n"},
           Case{"NOTES", "NOTES.NDX", "NOTES.NDX holds no index: create --index never writes over it.\n"},
           Case{"EMPTY", "EMPTY.NDX", "EMPTY.NDX holds no index: create --index never writes over it.\n"},
       }) {
    SCOPED_TRACE(c.output);
    const engine::MemoryFiles::Bytes before = files.Get(c.file);
    EXPECT_EQ(Run({"--index", "world", "--key", "NAME", "--output", c.output}, "y\ny\n"), 1);
    // Compared as a whole: with two yeses waiting in the input, a question would still show up as
    // extra text.
    EXPECT_EQ(output.str(), c.line);
    EXPECT_EQ(files.Get(c.file), before);
  }
  EXPECT_EQ(files.Get("WORLD.DBF"), world);
  // The list is complete, so it also shows that no temporary file remains.
  EXPECT_EQ(files.Names(), (std::vector<std::string>{"EMPTY.NDX", "NOTES.NDX", "OTHER.DBF", "WORLD.DBF", "WORLD.DBT"}));
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(CreateTest, IndexForAFileThatCannotBeUsedSaysWhyAndWritesNothing) {
  auto typed = ForeignFile({{"Peru", "1"}});
  typed[64 + 11] = 'G';  // a type dBASE III does not hold
  files.Put("FYLK.DBF", typed);
  files.Put("WORLD.DBF", ForeignFile({{"Peru", "1"}}));
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // The first two cases fail on the data file itself, the last two on the key. The field is
  // reported as `area`, in the file's own lower case.
  for (const Case& c : {
           Case{{"--index", "fylk", "--key", "name"}, "ERROR: FYLK.DBF: field area has type G\n"},
           Case{{"--index", "none", "--key", "name"}, "ERROR: NONE.DBF: 2 File not found\n"},
           Case{{"--index", "world", "--key", "TRIM(NAME)"}, "The key must be equally long for every record"},
           Case{{"--index", "world", "--key", "POP"}, "The key expression does not compile: Error in field name (106)."},
       }) {
    EXPECT_EQ(Run(c.args, ""), 1) << c.said;
    EXPECT_NE(output.str().find(c.said), std::string::npos) << output.str();
    EXPECT_NE(output.str().find("Nothing was written."), std::string::npos) << output.str();
  }
  EXPECT_FALSE(files.Has("FYLK.NDX"));
  EXPECT_FALSE(files.Has("WORLD.NDX"));
  EXPECT_FALSE(files.Has("NONE.NDX"));
  EXPECT_EQ(files.Get("FYLK.DBF"), typed);
}

TEST_F(CreateTest, AnIndexThatCannotBeFilledIsRemovedOrLeavesTheOldOne) {
  files.Put("WORLD.DBF", ForeignFile({{"Peru", "1"}, {"Chad", "2"}}));
  // The next write fails with 29. The fault is spent in the run below, since the later run with
  // UPPER(NAME) succeeds without its being cleared.
  files.FailNth(1, 29, engine::MemoryFiles::Call::kWrite);
  EXPECT_EQ(Run({"--index", "world", "--key", "NAME"}, ""), 1);
  EXPECT_NE(output.str().find("The index cannot be written: Write fault (29)."), std::string::npos) << output.str();
  EXPECT_FALSE(files.Has("WORLD.NDX"));
  EXPECT_EQ(files.OpenCount(), 0);
  // An index it was to replace stays as it was, and nothing else is left.
  ASSERT_EQ(Run({"--index", "world", "--key", "UPPER(NAME)"}, ""), 0);
  const engine::MemoryFiles::Bytes old_index = files.Get("WORLD.NDX");
  files.FailNth(1, 29, engine::MemoryFiles::Call::kWrite);
  EXPECT_EQ(Run({"--index", "world", "--key", "NAME"}, "y\n"), 1);
  EXPECT_EQ(files.Get("WORLD.NDX"), old_index);
  // The new index must not have been written in place, and whatever it was written to must be gone
  // as well.
  EXPECT_EQ(files.Names(), (std::vector<std::string>{"WORLD.DBF", "WORLD.NDX"}));
  EXPECT_EQ(files.OpenCount(), 0);
}

// Every create, write, sync and rename of a build whose keys go to runs in
// a scratch file fails in turn, as a full disk fails them (29) and as a
// system refusing the user fails a create or a rename (5): no temporary
// file is left, and the index is either not there or whole (when only the
// folder's sync after its rename failed).
TEST_F(CreateTest, AFailedBuildLeavesNoTemporaryFile) {
  std::vector<std::pair<std::string, std::string>> records;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "N";
    // 7919 has no factor in common with 3000, so each number from 0 to 2999 comes up once, in
    // scattered order: 0, 1919, 838 and so on. The keys are distinct and arrive unsorted.
    name += std::to_string((i * 7919) % 3000);
    records.emplace_back(name, "1");
  }
  files.Put("WORLD.DBF", ForeignFile(records));
  // The keys alone take 3000 * 10 = 30000 bytes. The lowered limit is what sends them to runs in
  // the scratch file, which adds the creates and writes this test is after.
  engine::SetIndexBuildMemoryForTests(20000);
  using Call = engine::MemoryFiles::Call;
  const std::pair<Call, std::int16_t> faults[] = {{Call::kCreate, 29}, {Call::kWrite, 29}, {Call::kSync, 29},
                                                  {Call::kRename, 29}, {Call::kCreate, 5},  {Call::kRename, 5}};
  for (const auto& [call, fault] : faults) {
    // Moves the fault one call further each time. Once a build makes fewer than `nth` calls of
    // this kind the fault is not reached, the run returns 0 and the loop goes on to the next kind.
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(call)) + " (" + std::to_string(fault) + ") at " +
                   std::to_string(nth));
      files.FailNth(nth, fault, call);
      const int code = Run({"--index", "world", "--key", "NAME"}, "");
      // Disarmed before the checks, as they use the same file system and a fault not reached would
      // still be waiting.
      files.FailNth(0, 0);
      const std::vector<std::string> names = files.Names();
      // Decided by the file and not by the exit code: after a failed sync of the folder the run
      // returns 1 although the whole index is in place.
      if (files.Has("WORLD.NDX")) {
        EXPECT_EQ(names, (std::vector<std::string>{"WORLD.DBF", "WORLD.NDX"}));
        EXPECT_EQ(IndexEntries("WORLD").size(), records.size()) << output.str();
        // Left there, the next run would ask about replacing it, find no answer and return 1 each
        // time, so the loop would not reach its end.
        files.Remove("WORLD.NDX");
      } else {
        EXPECT_EQ(names, (std::vector<std::string>{"WORLD.DBF"}));
      }
      EXPECT_EQ(files.OpenCount(), 0);
      if (code == 0) break;
      EXPECT_NE(output.str().find("The index cannot be written: "), std::string::npos) << output.str();
      EXPECT_NE(output.str().find(" (" + std::to_string(fault) + ").\nNothing was written."), std::string::npos)
          << output.str();
      // Bounds the loop in case a build keeps failing for a reason other than the injected fault.
      ASSERT_LT(nth, 100);
    }
  }
  // The limit belongs to the engine and not to the fixture, so it would carry over into later
  // tests.
  engine::SetIndexBuildMemoryForTests(0);
}

TEST_F(CreateTest, RecordsWhoseKeyCannotBeComputedAreLeftOutAndCounted) {
  // 100/AREA divides by zero for records 1 and 3 and gives 25 for record 2. Leaving records out is
  // no failure: the exit code stays 0 and a second line counts them.
  files.Put("WORLD.DBF", ForeignFile({{"Peru", "0"}, {"Chad", "4"}, {"Oslo", "0"}}));
  EXPECT_EQ(Run({"--index", "world", "--key", "100/AREA"}, ""), 0);
  EXPECT_EQ(output.str(),
            "Built WORLD.NDX for WORLD.DBF: 1 key for 3 records, index key 100/AREA.\n"
            "2 records have no key: the key expression cannot be computed for them.\n");
  // A numeric key is handed back as text, here with a leading blank, and record 2 keeps its number
  // although record 1 has no key.
  const std::vector<std::pair<std::string, double>> chad = {{" 25", 2}};
  EXPECT_EQ(IndexEntries("WORLD"), chad);
}

TEST(ReadArgumentsTest, Refusals) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  // Some refusals come after good arguments: `demo` and A,C,3 are fine before the duplicate a,N,3
  // is met. An expression of blanks counts as none.
  for (const Case& c : {
           Case{{"--key"}, "--key needs a key expression."},
           Case{{"demo", "--key", " "}, "--key needs a key expression."},
           Case{{"--replace"}, "Unknown option --replace."},
           Case{{"demo/x"}, "A database name is"},
           Case{{"demo", "A,C,300"}, "1 to 254 characters wide"},
           Case{{"demo", "A,C,3", "a,N,3"}, "There is a field named A already."},
           Case{{"--index"}, "--index needs the name of a data file."},
           Case{{"--output", "other"}, "--output names the index that --index builds."},
           Case{{"--index", "world", "NAME,C,3"}, "--index builds an index for a data file that exists"},
       }) {
    CreateRequest request;
    // Set beforehand to show that a refusal leaves the request's name as it was, even when a valid
    // name came before the wrong argument.
    request.name = "KEPT";
    std::string problem;
    EXPECT_FALSE(ReadArguments(c.args, request, problem)) << c.problem;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_EQ(request.name, "KEPT");
  }
}

}  // namespace
}  // namespace tools
