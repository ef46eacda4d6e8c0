// Files shared with independent dBASE tools: python3-dbf writes, the engine
// reads; the engine writes, python3-dbfread reads. Each side's view of the
// records is printed in one line format (testdata/storage/peer_read.py) and
// compared.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// RAVEL_TEST_DATA is a string macro supplied by the build. The same folder holds the scripts and
// the customer files that one test copies.
const std::string kScripts = std::string(RAVEL_TEST_DATA) + "/storage";
// Exit code with which a script says its Python library is absent. Tests skip the comparison then,
// instead of failing.
constexpr int kToolMissing = 77;

// Runs a script of testdata/storage with /usr/bin/python3; `output`
// receives what it prints. The exit code, or -1 when it could not run.
int RunScript(const std::string& script, const std::string& argument, std::string& output) {
  const std::string command = "/usr/bin/python3 '" + kScripts + "/" + script + "' '" + argument + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  output.clear();
  char chunk[4096];
  // Everything is read before pclose, so a script with much output is not stuck on a full pipe and
  // does not lose its reader midway.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  const int status = ::pclose(pipe);
  // A script ended by a signal gives -1. A missing interpreter does not: the shell starts anyway
  // and exits with 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Besides unprintable bytes, the backslash and the '|' are written as hex, because '|' separates
// fields and a line break would split a record: "a|b" becomes "a\x7cb".
std::string Escaped(const std::string& s) {
  std::string out;
  for (const char c : s) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '|') {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    }
  }
  return out;
}

// Cuts blanks and zero bytes from the end and, with `left`, blanks from the front: "  12 " gives
// "12" with it and "  12" without.
std::string Trimmed(const std::string& s, bool left) {
  const auto end = s.find_last_not_of(std::string(" \0", 2));
  if (end == std::string::npos) return "";
  const auto start = left ? s.find_first_not_of(' ') : 0;
  return s.substr(start, end + 1 - start);
}

// Works in a real temporary folder, as the Python scripts are separate processes and cannot see
// files held in memory. Each test gets its own folder, and the fixed clock makes the date stored
// in headers predictable.
class InteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/ravel-storage-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    files_ = std::make_unique<FolderFiles>(folder_.string());
    pool::ResetPoolForTests();
    SetFiles(files_.get());
    SetClock([] { return DateTime{2031, 5, 6, 8, 0, 0}; });
  }
  void TearDown() override {
    pool::ResetPoolForTests();
    SetFiles(nullptr);
    SetClock(nullptr);
    fs::remove_all(folder_);
  }

  // PEER.DBF and PEER.DBT written by python3-dbf (see peer_write.py).
  bool WritePeerFiles() {
    std::string output;
    // False covers both a missing library and a script that failed. In the second case the failure
    // is already recorded, so the caller's skip does not hide it.
    const int code = RunScript("peer_write.py", folder_.string(), output);
    if (code == kToolMissing) return false;
    EXPECT_EQ(code, 0) << output;
    return code == 0;
  }

  // What python3-dbfread finds in `name`, or "" with `missing` set.
  std::string DbfreadView(const std::string& name, bool& missing) {
    std::string output;
    const int code = RunScript("peer_read.py", (folder_ / name).string(), output);
    missing = code == kToolMissing;
    EXPECT_TRUE(code == 0 || missing) << output;
    return output;
  }

  // The same view through the engine, the data file open as `data` and its
  // memo file (if any) as `memo`.
  std::string EngineView(std::int16_t data, std::int16_t memo) {
    std::int16_t status = 0, type = 0, memoFlag = 0, fields = 0, reclen = 0;
    double count = 0;
    std::string date;
    GetDataInfo(data, status, type, memoFlag, count, fields, reclen, date);
    EXPECT_EQ(status, kOk);
    // Live and deleted records are gathered apart and joined at the end, live first, because the
    // text compared with this one has that order and must match line for line.
    std::string live, deleted;
    for (int n = 1; n <= count; ++n) {
      std::string record;
      ReadRecord(data, status, n, record);
      EXPECT_EQ(status, kOk) << n;
      std::string line = record[0] == '*' ? "deleted" : "live";
      for (std::int16_t f = 1; f <= fields; ++f) line += "|" + FieldText(data, memo, f, record);
      (record[0] == '*' ? deleted : live) += line + "\n";
    }
    return live + deleted;
  }

  // A field number above 0 selects the field, and the type letter found decides how the raw bytes
  // become text. Values written differently but equal in meaning must come out alike.
  static std::string FieldText(std::int16_t data, std::int16_t memo, std::int16_t number, const std::string& record) {
    std::int16_t status = 0, field = number, width = 0, decimals = 0;
    std::string name, type, value;
    GetFieldInfo(data, status, field, name, type, width, decimals);
    GetField(data, status, field, name, value, record);
    switch (type[0]) {
      case 'N': {
        const std::string number = Trimmed(value, true);
        // An empty number stays empty; strtod would turn it into 0.00 and hide the difference.
        if (number.empty()) return "";
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", std::strtod(number.c_str(), nullptr));
        return text;
      }
      case 'L':
        // Anything but the eight letters, such as '?' or a blank, counts as undecided.
        return std::string("TtYy").find(value[0]) != std::string::npos   ? "T"
               : std::string("FfNn").find(value[0]) != std::string::npos ? "F"
                                                                         : "?";
      case 'M': {
        // A blank block number means no memo, so there is nothing to ask ReadMemo for.
        if (Trimmed(value, true).empty()) return "";
        std::string text;
        ReadMemo(memo, status, value, text);
        EXPECT_EQ(status, kOk) << value;
        return Escaped(text);
      }
      default:
        // Leading blanks belong to the text and are kept; only the padding at the end goes.
        return Escaped(Trimmed(value, false));
    }
  }

  static std::string HeaderLine(const std::string& dbfBytes) {
    const auto* h = reinterpret_cast<const unsigned char*>(dbfBytes.data());
    // The count is stored low byte first in bytes 4 to 7. The last byte is made unsigned before
    // the shift by 24, which could otherwise reach the sign bit of an int. The string must hold at
    // least eight bytes.
    const unsigned count = h[4] | h[5] << 8 | h[6] << 16 | static_cast<unsigned>(h[7]) << 24;
    // The year byte counts from 1900, so 2031 prints as 131.
    return "count=" + std::to_string(count) + " date=" + std::to_string(h[1]) + "-" + std::to_string(h[2]) + "-" +
           std::to_string(h[3]) + "\n";
  }

  fs::path folder_;
  std::unique_ptr<FolderFiles> files_;
};

// The memo of record i as peer_write.py writes it.
std::string PeerMemo(int i) {
  // Many of the lengths lie around one and two memo blocks of 512 bytes, where end handling is
  // most easily wrong. The index is i - 1, so i must be from 1 to 12.
  constexpr int kLengths[] = {0, 1, 100, 511, 512, 513, 1023, 1024, 1025, 2000, 5, 3000};
  std::string text;
  // The alphabet starts one letter later for each record, so text taken from another record's memo
  // would not match.
  for (int j = 0; j < kLengths[i - 1]; ++j) text.push_back(static_cast<char>('a' + (i + j) % 26));
  return text;
}

TEST_F(InteropTest, FilesWrittenByPythonDbfReadBackByteForByte) {
  if (!WritePeerFiles()) GTEST_SKIP() << "python3-dbf is not installed";
  const std::string bytes = FileBytes(folder_ / "PEER.DBF");
  for (const std::int16_t mode : {0, 4}) {
    std::int16_t data = 0, memo = 0, status = 0, type = 0;
    OpenData(data, status, "peer", type, mode);
    ASSERT_EQ(status, kOk);
    OpenMemo(memo, status, "peer", 0);
    ASSERT_EQ(status, kOk);
    std::int16_t memoFlag = 0, fields = 0, reclen = 0;
    double count = 0;
    std::string date;
    GetDataInfo(data, status, type, memoFlag, count, fields, reclen, date);
    EXPECT_EQ(memoFlag, 1);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(fields, 5);
    EXPECT_EQ(reclen, 1 + 20 + 10 + 8 + 1 + 10);
    // Bytes 8 and 9 hold the header length, low byte first. The casts stop a byte above 127 from
    // turning negative and spoiling the sum.
    const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    for (int n = 1; n <= 12; ++n) {
      std::string record;
      ReadRecord(data, status, n, record);
      ASSERT_EQ(status, kOk);
      EXPECT_EQ(record, bytes.substr(headerLength + (n - 1) * static_cast<std::size_t>(reclen), reclen)) << n;
      EXPECT_EQ(record[0], n % 4 == 0 ? '*' : ' ') << n;
      // With the number 0 the field is looked up by name, given in lower case here.
      std::int16_t field = 0;
      std::string name = "notes", value, text = "none";
      GetField(data, status, field, name, value, record);
      ASSERT_EQ(status, kOk);
      ReadMemo(memo, status, value, text);
      // An empty memo may be written as a blank field or as an empty block.
      if (PeerMemo(n).empty() && status == kBadRecordNumber) continue;
      ASSERT_EQ(status, kOk) << n;
      EXPECT_EQ(text, PeerMemo(n)) << n;
    }
    bool missing = false;
    const std::string dbfread = DbfreadView("PEER.DBF", missing);
    if (!missing) {
      EXPECT_EQ(HeaderLine(bytes) + EngineView(data, memo), dbfread);
    }
    CloseData(data, status, 0);
    EXPECT_EQ(status, kOk);
    CloseMemo(memo, status, 0);
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(FileBytes(folder_ / "PEER.DBF"), bytes);  // only read: untouched
  }
}

TEST_F(InteropTest, FilesChangedByTheEngineReadBackInDbfread) {
  if (!WritePeerFiles()) GTEST_SKIP() << "python3-dbf is not installed";
  std::int16_t data = 0, memo = 0, status = 0, type = 0;
  OpenData(data, status, "peer", type, 4);
  ASSERT_EQ(status, kOk);
  OpenMemo(memo, status, "peer", 0);
  ASSERT_EQ(status, kOk);

  // Rename record 1 and delete it, undelete record 4.
  std::string record;
  ReadRecord(data, status, 1, record);
  std::int16_t field = 0;
  std::string name = "NAME";
  // Changes only the string; the file changes at WriteRecord. The value is padded to the field's
  // 20 bytes.
  PutField(data, status, field, name, "Renamed             ", record);
  ASSERT_EQ(status, kOk);
  record[0] = '*';
  double recno = 1;
  WriteRecord(data, status, recno, record);
  ASSERT_EQ(status, kOk);
  ReadRecord(data, status, 4, record);
  record[0] = ' ';
  recno = 4;
  WriteRecord(data, status, recno, record);
  ASSERT_EQ(status, kOk);
  // Append three records, then cut the last one off again.
  const std::string blankMemo(10, ' ');
  // Raw records of 50 bytes: one for the delete mark, then 20, 10, 8, 1 and 10 for the fields.
  for (const std::string& r : {std::string(" Added13               -1234.5020310506T") + blankMemo,
                               std::string(" Added14                   0.00        ?") + blankMemo,
                               std::string(" Added15                   9.99        F") + blankMemo}) {
    // Record number 0 asks for an append, and the call replaces it with the new number. Without
    // the reset, the second record would overwrite the first appended one.
    recno = 0;
    WriteRecord(data, status, recno, r);
    ASSERT_EQ(status, kOk);
  }
  EXPECT_EQ(recno, 15);
  SetRecordCount(data, status, 14);
  ASSERT_EQ(status, kOk);
  CloseData(data, status, 0);
  ASSERT_EQ(status, kOk);

  const std::string bytes = FileBytes(folder_ / "PEER.DBF");
  const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  // 14 records of 50 bytes and one end mark: the file itself has been shortened, not just its
  // count.
  EXPECT_EQ(bytes.size(), headerLength + 14 * 50 + 1);
  EXPECT_EQ(bytes.back(), '\x1a');
  bool missing = false;
  const std::string dbfread = DbfreadView("PEER.DBF", missing);
  if (missing) GTEST_SKIP() << "python3-dbfread is not installed";
  EXPECT_EQ(dbfread.substr(0, dbfread.find('\n') + 1), "count=14 date=131-5-6\n");
  EXPECT_NE(dbfread.find("\nlive|Name4|10.00|19940404|F|"), std::string::npos);
  EXPECT_NE(dbfread.find("\ndeleted|Renamed|-27.50|19910101|T|\n"), std::string::npos);
  EXPECT_NE(dbfread.find("\nlive|Added13|-1234.50|20310506|T|\n"), std::string::npos);
  EXPECT_NE(dbfread.find("\nlive|Added14|0.00||?|\n"), std::string::npos);
  EXPECT_EQ(dbfread.find("Added15"), std::string::npos);

  OpenData(data, status, "peer", type, 0);
  ASSERT_EQ(status, kOk);
  EXPECT_EQ(HeaderLine(bytes) + EngineView(data, memo), dbfread);
}

TEST_F(InteropTest, NewFilesReadInDbfread) {
  ASSERT_EQ(CreateDataFile("fresh", {{"NAME", 'C', 4, 0}, {"QTY", 'N', 5, 2}, {"DAY", 'D', 8, 0},
                                     {"OK", 'L', 1, 0}, {"NOTES", 'M', 10, 0}}),
            kOk);
  bool missing = false;
  EXPECT_EQ(DbfreadView("FRESH.DBF", missing), missing ? "" : "count=0 date=131-5-6\n");
  std::int16_t data = 0, status = 0, type = 0;
  OpenData(data, status, "fresh", type, 0);
  ASSERT_EQ(status, kOk);
  const std::string blankMemo(10, ' ');
  // The second record is marked deleted and leaves number, date and memo blank, which the view
  // shows as empty fields.
  for (const std::string& r : {" A   " + std::string(" 1.50") + "20310506" + "T" + blankMemo,
                               "*B   " + std::string(5 + 8, ' ') + "?" + blankMemo}) {
    double recno = 0;
    WriteRecord(data, status, recno, r);
    ASSERT_EQ(status, kOk);
  }
  CloseData(data, status, 0);
  ASSERT_EQ(status, kOk);
  const std::string view = DbfreadView("FRESH.DBF", missing);
  if (missing) GTEST_SKIP() << "python3-dbfread is not installed";
  EXPECT_EQ(view, "count=2 date=131-5-6\nlive|A|1.50|20310506|T|\ndeleted|B|||?|\n");
}

TEST_F(InteropTest, TheCustomerFilesOfAnotherWriterReadAsDbfreadReadsThem) {
  // The test works on copies, since mode 4, in which another test writes, could otherwise touch
  // the shared test data.
  for (const char* name : {"CUSTOMER.DBF", "CUSTOMER.DBT"}) fs::copy_file(kScripts + "/" + name, folder_ / name);
  std::int16_t data = 0, memo = 0, status = 0, type = 0;
  OpenData(data, status, "customer", type, 4);
  ASSERT_EQ(status, kOk);
  OpenMemo(memo, status, "customer", 0);
  ASSERT_EQ(status, kOk);
  struct Field {
    const char* name;
    const char* type;
    std::int16_t width;
    std::int16_t decimals;
  };
  const Field expected[] = {{"FIRST", "C", 15, 0}, {"LAST", "C", 20, 0}, {"ADDRESS", "C", 30, 0},
                            {"CITY", "C", 20, 0},  {"STATE", "C", 2, 0}, {"ZIP", "C", 10, 0},
                            {"AMOUNT", "N", 10, 2}, {"DUE", "D", 8, 0},  {"ACTIVE", "L", 1, 0},
                            {"NOTES", "M", 10, 0}};
  for (std::int16_t i = 1; i <= 10; ++i) {
    std::int16_t field = i, width = 0, decimals = 0;
    std::string name, letter;
    GetFieldInfo(data, status, field, name, letter, width, decimals);
    ASSERT_EQ(status, kOk);
    EXPECT_EQ(name, expected[i - 1].name);
    EXPECT_EQ(letter, expected[i - 1].type);
    EXPECT_EQ(width, expected[i - 1].width);
    EXPECT_EQ(decimals, expected[i - 1].decimals);
  }
  const std::string view = EngineView(data, memo);
  std::size_t deleted = 0;
  for (std::size_t at = 0; (at = view.find("deleted|", at)) != std::string::npos; ++at) ++deleted;
  EXPECT_EQ(deleted, 2u);
  bool missing = false;
  const std::string dbfread = DbfreadView("CUSTOMER.DBF", missing);
  // Placed after the checks that need only the engine, so those run even where dbfread is absent.
  if (missing) GTEST_SKIP() << "python3-dbfread is not installed";
  EXPECT_EQ(HeaderLine(FileBytes(folder_ / "CUSTOMER.DBF")) + view, dbfread);
}

}  // namespace
}  // namespace engine
