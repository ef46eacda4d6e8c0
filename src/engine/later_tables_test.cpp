// The later members of the dBASE family: dBASE IV, FoxPro and Visual
// FoxPro tables built from their published layouts, their memo files, and
// what the engine lets be changed of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/data.h"
#include "engine/data_rewrite.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
#include "engine/memo_write.h"
#include "engine/pool.h"
#include "engine/status.h"
#include "engine/write_access.h"

namespace engine {
namespace {

using Bytes = MemoryFiles::Bytes;

struct Field {
  const char* name;
  char type;
  int width;
  int decimals;
  std::uint8_t flags;
};

// Writes the low `bytes` bytes of `value` at offset `at`, lowest byte first: 328 in two bytes
// becomes 0x48 0x01. The buffer is not grown, so the range has to exist already.
void PutLittle(Bytes& b, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A table of `version` with `fields` and records given as their bytes
// (deletion flag included); `area` bytes of zeros after the field list.
Bytes Table(std::uint8_t version, const std::vector<Field>& fields, const std::vector<Bytes>& records,
            std::size_t area, std::uint8_t flags28 = 0) {
  // The fixed part, 32 bytes per field, one terminator byte and the area: one field and no area
  // give 65, the offset at which the first record starts.
  const std::size_t header = 32 + 32 * fields.size() + 1 + area;
  std::size_t length = 1;
  for (const Field& f : fields) length += static_cast<std::size_t>(f.width);
  Bytes b(header, 0);
  b[0] = version;
  // Last change on 2 January 2024, the year counted from 1900. Tests that save a record expect
  // 126, 12, 22 here afterwards, so an untouched date can be told from one taken from the
  // fixture's clock.
  b[1] = 124;
  b[2] = 1;
  b[3] = 2;
  PutLittle(b, 4, records.size(), 4);
  PutLittle(b, 8, header, 2);
  PutLittle(b, 10, length, 2);
  b[28] = flags28;
  std::size_t offset = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::uint8_t* d = b.data() + 32 + 32 * i;
    std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
    d[11] = static_cast<std::uint8_t>(fields[i].type);
    PutLittle(b, 32 + 32 * i + 12, offset, 4);
    d[16] = static_cast<std::uint8_t>(fields[i].width);
    d[17] = static_cast<std::uint8_t>(fields[i].decimals);
    d[18] = fields[i].flags;
    offset += static_cast<std::size_t>(fields[i].width);
  }
  b[32 + 32 * fields.size()] = dbf::kTerminator;
  for (const Bytes& r : records) {
    EXPECT_EQ(r.size(), length);
    b.insert(b.end(), r.begin(), r.end());
  }
  b.push_back(dbf::kEndOfFile);
  return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Little(std::uint64_t value, int bytes) {
  Bytes b(static_cast<std::size_t>(bytes));
  PutLittle(b, 0, value, bytes);
  return b;
}

Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Runs the engine on files in memory with a fixed clock, so that whole files can be compared byte
// for byte after a save. The tests share one handle and one status, which the helpers overwrite:
// Open sets both, and Shown sets the status.
class LaterTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::ResetPoolForTests();
    SetFiles(&files_);
    SetClock([] { return DateTime{2026, 12, 22, 10, 30, 0}; });
  }
  void TearDown() override {
    // The pool is reset while the memory files are still installed. The engine then lets go of
    // `files_`, which is destroyed with the fixture.
    pool::ResetPoolForTests();
    SetFiles(nullptr);
    SetClock(nullptr);
  }

  std::int16_t Open(const std::string& name) {
    std::int16_t type = 0;
    OpenData(handle_, status_, name, type, 4);
    return status_;
  }
  // Every field the callers see: name=value as GetField hands it out.
  std::vector<std::string> Shown(double recno) {
    std::string record;
    ReadRecord(handle_, status_, recno, record);
    EXPECT_EQ(status_, kOk);
    std::vector<std::string> shown;
    // Field numbers start at 1, and the loop runs until GetFieldInfo refuses one. It thus leaves
    // `status_` non-zero, so a test that needs the status must make another call first.
    for (std::int16_t n = 1;; ++n) {
      std::int16_t field = n, width = 0, decimals = 0;
      std::string name, type, value;
      GetFieldInfo(handle_, status_, field, name, type, width, decimals);
      if (status_ != kOk) break;
      GetField(handle_, status_, field, name, value, record);
      EXPECT_EQ(value.size(), static_cast<std::size_t>(width)) << name;
      shown.push_back(name + ":" + type + "=" + value);
    }
    return shown;
  }
  std::string ReadOnly() {
    std::string why = "?";
    EXPECT_EQ(DataReadOnly(handle_, why), kOk);
    return why;
  }

  MemoryFiles files_;
  std::int16_t handle_ = 0;
  std::int16_t status_ = 0;
};

// A Visual FoxPro table with every binary type, a null flag and its
// 263-byte area, whose .CDX makes it read-only: the fields read as text, the
// hidden field left out, the file refuses every change and is left as it was.
TEST_F(LaterTablesTest, VisualFoxProBinaryTypesReadAsTextAndTheFileStaysAsItWas) {
  double rate = 3.25;
  std::uint64_t bits = 0;
  // Little takes whole numbers, so the 8 bytes of the double are copied into an integer of the
  // same size and written from there unchanged.
  std::memcpy(&bits, &rate, sizeof bits);
  // The flag byte, then the fields in order, 42 bytes in all. The price is stored times 10000, so
  // 123456789 reads as 12345.6789. The time is a Julian day number, 2460315 for 5 January 2024,
  // followed by the milliseconds since midnight, 37805000 for 10:30:05. Bit 0 of the last byte
  // belongs to NICK.
  const Bytes record = Joined({Text(" Oslo  "), Little(42, 4), Little(bits, 8),
                               Little(static_cast<std::uint64_t>(123456789), 8),
                               Little(2460315, 4), Little((10 * 3600 + 30 * 60 + 5) * 1000, 4), Little(7, 4),
                               Text("  "), Bytes{0x01}});
  const Bytes file = Table(0x30,
                           {{"NAME", 'C', 6, 0, 0}, {"CNT", 'I', 4, 0, 0}, {"RATE", 'B', 8, 2, 0},
                            {"PRICE", 'Y', 8, 4, 0}, {"WHEN", 'T', 8, 0, 0}, {"NOTE", 'M', 4, 0, 0},
                            {"NICK", 'C', 2, 0, dbf::kNullableField},
                            {"_NullFlags", '0', 1, 0, dbf::kSystemField}},
                           {record}, dbf::kFoxArea, dbf::kFoxMemoBit | dbf::kProductionIndexBit);
  files_.Put("FOX.DBF", file);
  ASSERT_EQ(Open("FOX"), kOk);
  EXPECT_EQ(Shown(1), (std::vector<std::string>{"NAME:C=Oslo  ", "CNT:I=         42",
                                                  "RATE:B=                3.25", "PRICE:Y=           12345.6789",
                                                  "WHEN:T=01/05/2024 10:30:05", "NOTE:M=         7", "NICK:C=  "}));
  EXPECT_EQ(ReadOnly(), "a production index (.CDX) would go stale");
  std::int16_t type = 0, memo = 0, fields = 0, reclen = 0;
  double count = 0;
  std::string date, extension;
  GetDataInfo(handle_, status_, type, memo, count, fields, reclen, date);
  EXPECT_EQ(memo, 1);
  // Eight fields are stored, but _NullFlags carries the system flag and is not counted.
  EXPECT_EQ(fields, 7);
  EXPECT_EQ(MemoExtensionOf(handle_, extension), kOk);
  EXPECT_EQ(extension, ".FPT");
  std::string buffer;
  ReadRecord(handle_, status_, 1, buffer);
  double recno = 0;
  WriteRecord(handle_, status_, recno, buffer);
  EXPECT_EQ(status_, kAccessDenied);
  SetRecordCount(handle_, status_, 0);
  EXPECT_EQ(status_, kAccessDenied);
  // A field shown as text takes back only its own text.
  std::int16_t field = 2;
  std::string name;
  PutField(handle_, status_, field, name, "         42", buffer);
  EXPECT_EQ(status_, kOk);
  // The text has the right 11 characters, yet it differs from the stored 42 and is refused. The
  // buffer has to keep its bytes, since CNT + 1 below must still give 43.
  PutField(handle_, status_, field, name, "         43", buffer);
  EXPECT_EQ(status_, kBadFieldLength);
  // Binary fields compile as the numbers or the text they are shown as.
  struct Expression {
    const char* source;
    const char* type;
    std::string result;
  };
  for (const Expression& e : {Expression{"CNT + 1", "N", " 43"}, Expression{"RATE * 2", "N", " 6.5"},
                              Expression{"PRICE", "N", " 12345.6789"}, Expression{"NOTE", "N", " 7"},
                              Expression{"WHEN", "C", "01/05/2024 10:30:05"},
                              Expression{"CNT = 42 .AND. RATE > 3", "L", "T"}}) {
    std::string code, result_type, result;
    CompileExpression(handle_, status_, e.source, code, result_type);
    ASSERT_EQ(result_type, e.type) << e.source;
    EvaluateExpression(status_, code, 1, buffer, result);
    EXPECT_EQ(status_, kOk) << e.source;
    EXPECT_EQ(result, e.result) << e.source;
  }
  CloseData(handle_, status_, 0);
  ASSERT_EQ(status_, kOk);
  // Compared after the close, so that a change made while closing, such as a new date in the
  // header, would show as well.
  EXPECT_EQ(files_.Get("FOX.DBF"), file);
}

// Both records store the same text and differ in the null byte alone. With bit 0 set the field
// shows three blanks, with it clear the stored abc. The text under a set flag stays in the record,
// merely not shown.
TEST_F(LaterTablesTest, AFieldWhoseNullFlagIsSetShowsBlank) {
  const Bytes file = Table(0x30, {{"NICK", 'C', 3, 0, dbf::kNullableField}, {"_NullFlags", '0', 1, 0, 1}},
                           {Joined({Text(" abc"), Bytes{0x01}}), Joined({Text(" abc"), Bytes{0x00}})}, dbf::kFoxArea);
  files_.Put("NULLS.DBF", file);
  ASSERT_EQ(Open("NULLS"), kOk);
  EXPECT_EQ(Shown(1), std::vector<std::string>{"NICK:C=   "});
  EXPECT_EQ(Shown(2), std::vector<std::string>{"NICK:C=abc"});
  EXPECT_EQ(ReadOnly(), "");
  // The blank it shows goes back as it was, null; a typed value is no longer null.
  std::string record;
  ReadRecord(handle_, status_, 1, record);
  std::int16_t field = 1;
  std::string name;
  PutField(handle_, status_, field, name, "   ", record);
  EXPECT_EQ(status_, kOk);
  EXPECT_EQ(Joined({Bytes(record.begin(), record.end())}), Joined({Text(" abc"), Bytes{0x01}}));
  PutField(handle_, status_, field, name, "xy ", record);
  EXPECT_EQ(status_, kOk);
  EXPECT_EQ(Joined({Bytes(record.begin(), record.end())}), Joined({Text(" xy "), Bytes{0x00}}));
  PutField(handle_, status_, field, name, "xy", record);
  EXPECT_EQ(status_, kBadFieldLength);
}

// A Visual FoxPro table of binary fields beside text ones is edited: the
// binary fields are not editable and keep their bytes, a new record gets
// them empty (zero bytes, no null flag set), as Visual FoxPro adds one.
TEST_F(LaterTablesTest, BinaryFieldsKeepTheirBytesAndANewRecordGetsThemEmpty) {
  const std::vector<Field> fields = {{"NAME", 'C', 4, 0, 0}, {"CNT", 'I', 4, 0, 0}, {"WHEN", 'T', 8, 0, 0},
                                     {"NOTE", 'M', 4, 0, 0}, {"NICK", 'C', 2, 0, dbf::kNullableField},
                                     {"_NullFlags", '0', 1, 0, dbf::kSystemField}};
  const Bytes old = Joined({Text(" Oslo"), Little(42, 4), Little(2460315, 4), Little(1000, 4), Little(7, 4),
                            Text("Os"), Bytes{0x01}});
  const Bytes file = Table(0x30, fields, {old}, dbf::kFoxArea, dbf::kFoxMemoBit);
  files_.Put("FOX.DBF", file);
  ASSERT_EQ(Open("FOX"), kOk);
  EXPECT_EQ(ReadOnly(), "");
  std::vector<bool> editable;
  for (std::int16_t n = 1; n <= 5; ++n) {
    bool can = false;
    EXPECT_EQ(FieldEditable(handle_, n, can), kOk);
    editable.push_back(can);
  }
  EXPECT_EQ(editable, (std::vector<bool>{true, false, false, false, true}));
  bool can = false;
  EXPECT_EQ(FieldEditable(handle_, 6, can), kFieldNotFound);
  std::string blank;
  ASSERT_EQ(BlankRecordOf(handle_, blank), kOk);
  // The 16 zero bytes are CNT with 4, WHEN with 8 and NOTE with 4. The deletion flag and the text
  // fields are spaces and the null byte is clear, so NICK in a new record is empty but not null.
  EXPECT_EQ(Bytes(blank.begin(), blank.end()), Joined({Text("     "), Bytes(16, 0), Text("  "), Bytes{0x00}}));
  // Modify: NAME changes, every other byte stays.
  std::string record;
  ReadRecord(handle_, status_, 1, record);
  std::int16_t field = 1;
  std::string name;
  PutField(handle_, status_, field, name, "Roma", record);
  ASSERT_EQ(status_, kOk);
  double recno = 1;
  WriteRecord(handle_, status_, recno, record);
  ASSERT_EQ(status_, kOk);
  // Add: the blank record with NAME typed.
  field = 1;
  PutField(handle_, status_, field, name, "Pisa", blank);
  recno = 0;
  WriteRecord(handle_, status_, recno, blank);
  ASSERT_EQ(status_, kOk);
  // Zero bytes show differently by type: CNT as the number 0, WHEN and NOTE as blanks of their
  // full width, 19 and 10.
  EXPECT_EQ(Shown(2), (std::vector<std::string>{"NAME:C=Pisa", "CNT:I=          0", "WHEN:T=" + std::string(19, ' '),
                                                  "NOTE:M=          ", "NICK:C=  "}));
  CloseData(handle_, status_, 0);
  ASSERT_EQ(status_, kOk);
  // The expected file is the original with the new date, a record count of 2 and the old end mark
  // taken off. The buffer then ends with the old record of 24 bytes, so its size less 24 plus 1 is
  // where NAME starts, past the deletion flag. The added record brings the new end mark.
  Bytes expected = file;
  expected[1] = 126;
  expected[2] = 12;
  expected[3] = 22;
  expected[4] = 2;
  expected.pop_back();
  std::memcpy(expected.data() + expected.size() - old.size() + 1, "Roma", 4);
  const Bytes added = Joined({Text(" Pisa"), Bytes(16, 0), Text("  "), Bytes{0x00}, Bytes{dbf::kEndOfFile}});
  expected.insert(expected.end(), added.begin(), added.end());
  EXPECT_EQ(files_.Get("FOX.DBF"), expected);
}

// A new record that would need a value the form cannot give makes the
// file read-only, with the reason.
TEST_F(LaterTablesTest, ANewRecordThatWouldNeedAValueMakesTheFileReadOnly) {
  struct Case {
    std::vector<Field> fields;
    std::string why;
  };
  const std::vector<Case> cases = {
      {{{"NAME", 'C', 4, 0, 0}, {"LONG", 'V', 10, 0, 0}}, "type V of field LONG cannot be edited"},
      {{{"NAME", 'C', 4, 0, 0}, {"ID", 'I', 4, 0, 0x0C}}, "field ID is numbered by the file"},
      {{{"NAME", 'C', 4, 0, 0}, {"_HIDDEN", 'C', 2, 0, dbf::kSystemField}}, "hidden system fields cannot be filled"},
      {{{"CNT", 'I', 4, 0, 0}, {"WHEN", 'T', 8, 0, 0}}, "none of its fields can be edited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::size_t length = 1;
    for (const Field& f : c.fields) length += static_cast<std::size_t>(f.width);
    files_.Put("KIND.DBF", Table(0x30, c.fields, {Bytes(length, ' ')}, dbf::kFoxArea));
    ASSERT_EQ(Open("KIND"), kOk);
    EXPECT_EQ(ReadOnly(), c.why);
    CloseData(handle_, status_, 0);
  }
}

// Sets the mark and nothing else. The record bytes stay plain, which is why the test below can
// still compare them as text.
Bytes Encrypted(Bytes file) {
  file[dbf::kEncryptedMark] = 1;
  return file;
}

// Which kinds may be changed: the plain ones are edited as dBASE III
// files are; the others say why not.
TEST_F(LaterTablesTest, WhatMayBeChangedAndWhyNot) {
  const std::vector<Field> plain = {{"NAME", 'C', 4, 0, 0}, {"AREA", 'F', 8, 2, 0}};
  const Bytes row = Text(" Oslo  454.03");
  struct Case {
    const char* what;
    Bytes file;
    std::string why;
  };
  // Byte 28 counts by version: with the same value 1 the 0x8B table is held back by its .MDX and
  // the 0x30 table by its .CDX, while the 0x03 table stays changeable.
  const std::vector<Case> cases = {
      {"dBASE III with type F", Table(0x03, plain, {row}, 0), ""},
      {"dBASE IV", Table(0x8B, plain, {row}, 0), ""},
      {"FoxPro 2.x", Table(0xF5, plain, {row}, dbf::kFoxArea), ""},
      {"Visual FoxPro of text fields", Table(0x30, plain, {row}, dbf::kFoxArea), ""},
      {"dBASE IV with its production index", Table(0x8B, plain, {row}, 0, 1),
       "a production index (.MDX) would go stale"},
      {"Visual FoxPro with its .CDX", Table(0x30, plain, {row}, dbf::kFoxArea, 1),
       "a production index (.CDX) would go stale"},
      {"dBASE IV SQL table", Table(0x43, plain, {row}, 0),
       "a dBASE IV SQL table is only read here"},
      {"dBASE III with byte 28 set", Table(0x03, plain, {row}, 0, 1), ""},
      {"dBASE IV encrypted", Encrypted(Table(0x8B, plain, {row}, 0)), "its records are encrypted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.Put("KIND.DBF", c.file);
    ASSERT_EQ(Open("KIND"), kOk);
    EXPECT_EQ(ReadOnly(), c.why);
    EXPECT_EQ(Shown(1), (std::vector<std::string>{"NAME:C=Oslo", "AREA:N=  454.03"}));
    std::string record;
    ReadRecord(handle_, status_, 1, record);
    // The flag and the four bytes of NAME come first, so AREA starts at 5; the new text has its
    // width of 8.
    record.replace(5, 8, "   12.50");
    double recno = 1;
    WriteRecord(handle_, status_, recno, record);
    EXPECT_EQ(status_, c.why.empty() ? kOk : kAccessDenied);
    CloseData(handle_, status_, 0);
    ASSERT_EQ(status_, kOk);
    Bytes expected = c.file;
    // A refused file has to stay identical, its date included. In an accepted one the last 9 bytes
    // are the 8 of AREA and the end mark, so the new value goes in at the size less 9.
    if (c.why.empty()) {
      std::memcpy(expected.data() + expected.size() - 9, "   12.50", 8);
      expected[1] = 126;
      expected[2] = 12;
      expected[3] = 22;
    }
    EXPECT_EQ(files_.Get("KIND.DBF"), expected);
  }
}

// The field list may end with any byte exactly where the header length
// says, before Visual FoxPro's area too.
TEST_F(LaterTablesTest, AFieldListEndingInAnotherByteAtTheHeaderLengthOpens) {
  Bytes fox = Table(0x30, {{"NAME", 'C', 4, 0, 0}}, {Text(" Oslo")}, dbf::kFoxArea);
  // Offset 64 is the byte after the single descriptor, where Table put the terminator. Here the
  // area follows it; in the second file the first record does.
  fox[32 + 32] = 0x0A;
  Bytes plain = Table(0xF5, {{"NAME", 'C', 4, 0, 0}}, {Text(" Oslo")}, 0);
  plain[32 + 32] = 0x0A;
  for (const Bytes& file : {fox, plain}) {
    files_.Put("END.DBF", file);
    ASSERT_EQ(Open("END"), kOk);
    EXPECT_EQ(Shown(1), std::vector<std::string>{"NAME:C=Oslo"});
    CloseData(handle_, status_, 0);
  }
}

// Bytes after the last record that are no whole record stay after it at
// every save, an append included.
TEST_F(LaterTablesTest, APartialRecordAfterTheLastIsKeptByEverySave) {
  Bytes file = Table(0x03, {{"NAME", 'C', 4, 0, 0}}, {Text(" Oslo")}, 0);
  const Bytes tail = {'*', 'R', 'o'};
  file.insert(file.end(), tail.begin(), tail.end());
  files_.Put("TAIL.DBF", file);
  ASSERT_EQ(Open("TAIL"), kOk);
  double recno = 1;
  WriteRecord(handle_, status_, recno, " Rome");
  ASSERT_EQ(status_, kOk);
  recno = 0;
  WriteRecord(handle_, status_, recno, " Pisa");
  ASSERT_EQ(status_, kOk);
  CloseData(handle_, status_, 0);
  ASSERT_EQ(status_, kOk);
  const Bytes after = files_.Get("TAIL.DBF");
  const std::size_t header = 32 + 32 + 1;
  // The append moves the end mark and the tail back by five bytes instead of writing over them.
  EXPECT_EQ(Bytes(after.begin() + header, after.end()), Joined({Text(" Rome Pisa\x1A"), tail}));
  // A rewrite of the file (Purge) keeps it after the records it keeps.
  ASSERT_EQ(Open("TAIL"), kOk);
  StartDataRewrite(status_, handle_, "TAIL");
  ASSERT_EQ(status_, kOk);
  // Just Pisa is handed over, so Rome is gone from the result. Records are added between the start
  // and the finish of the rewrite.
  AddRewriteRecord(status_, " Pisa");
  FinishDataRewrite(status_, 0);
  ASSERT_EQ(status_, kOk);
  CloseData(handle_, status_, 0);
  const Bytes purged = files_.Get("TAIL.DBF");
  EXPECT_EQ(Bytes(purged.begin() + header, purged.end()), Joined({Text(" Pisa\x1A"), tail}));
}

// ---- Memo files -----------------------------------------------------------

class LaterMemoTest : public LaterTablesTest {
 protected:
  // Reads the memo at `block` of memo file `name` and returns its text. The block number is given
  // as text, the way a memo field shows it. Whether the file may be written is asked before the
  // close, while the handle is still valid, and comes back in `writable`.
  std::string Memo(const std::string& name, const std::string& block, bool& writable) {
    std::int16_t memo = 0;
    OpenMemo(memo, status_, name, 0);
    EXPECT_EQ(status_, kOk);
    std::string text;
    ReadMemo(memo, status_, block, text);
    EXPECT_EQ(status_, kOk) << block;
    MemoWritable(memo, status_, writable);
    EXPECT_EQ(status_, kOk);
    CloseMemo(memo, status_, 0);
    return text;
  }
};

TEST_F(LaterMemoTest, FoxProMemosWithTheirBlockSizeAndLengths) {
  // A 512-byte header and room for three blocks of 64. Blocks are counted from the start of the
  // file, so block 8 begins at 8 * 64 = 512, right after the header.
  Bytes fpt(512 + 3 * 64, 0);
  fpt[3] = 11;  // next free block, big-endian
  fpt[7] = 64;  // block size 64
  const std::string long_text(100, 'x');
  // Writes one memo: the type, 1 for text, and the length, both as four bytes with the highest
  // first, then the text. The length leaves out these 8 bytes.
  auto put = [&fpt](std::size_t block, const std::string& text) {
    const std::size_t at = block * 64;
    if (fpt.size() < at + 8 + text.size()) fpt.resize(at + 8 + text.size(), 0);
    fpt[at + 3] = 1;
    fpt[at + 4] = static_cast<std::uint8_t>(text.size() >> 24);
    fpt[at + 5] = static_cast<std::uint8_t>(text.size() >> 16);
    fpt[at + 6] = static_cast<std::uint8_t>(text.size() >> 8);
    fpt[at + 7] = static_cast<std::uint8_t>(text.size());
    std::memcpy(fpt.data() + at + 8, text.data(), text.size());
  };
  put(8, "a fox memo");
  // With its 8 leading bytes this memo takes 108, from 576 to 684, so it runs through blocks 9 and
  // 10 and makes 11 the next free one. Reading must not stop at the block's end.
  put(9, long_text);
  files_.Put("FOX.FPT", fpt);
  bool writable = true;
  EXPECT_EQ(Memo("FOX.FPT", "         8", writable), "a fox memo");
  EXPECT_FALSE(writable);
  EXPECT_EQ(Memo("FOX.FPT", "9", writable), long_text);
  const Bytes before = fpt;
  EXPECT_EQ(files_.Get("FOX.FPT"), before);
}

TEST_F(LaterMemoTest, DbaseFourMemosWithTheirOwnLength) {
  Bytes dbt(512 * 3, 0);
  dbt[0] = 3;
  PutLittle(dbt, 20, 512, 2);
  const std::string text = "a dBASE IV memo";
  std::memcpy(dbt.data() + 512, "\xFF\xFF\x08\x00", 4);
  // Here the length includes the 8 bytes before the text: 8 + 15 = 23, unlike in the .FPT file
  // above. Taken for the text alone, it would return 8 bytes too many.
  PutLittle(dbt, 516, 8 + text.size(), 4);
  std::memcpy(dbt.data() + 520, text.data(), text.size());
  // This byte lies just past the counted length and must not appear in the text read.
  dbt[520 + text.size()] = 0x1F;
  files_.Put("DB4.DBT", dbt);
  bool writable = true;
  EXPECT_EQ(Memo("DB4.DBT", "         1", writable), text);
  EXPECT_FALSE(writable);
  // A dBASE III memo file is the one that may be written.
  Bytes old(512 * 2, 0);
  old[0] = 2;
  // No length is stored here; the text runs up to the end marks, which are not part of what comes
  // back.
  std::memcpy(old.data() + 512, "old memo\x1A\x1A", 10);
  files_.Put("OLD.DBT", old);
  EXPECT_EQ(Memo("OLD.DBT", "1", writable), "old memo");
  EXPECT_TRUE(writable);
}

}  // namespace
}  // namespace engine
