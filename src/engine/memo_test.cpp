/*
 * Tests opening, reading and closing memo files against a NOTES.DBT built in memory. The fixture
 * resets the pool and installs the files before each test, and its Read helper passes the shared
 * handle and status to ReadMemo. The tests cover where a text ends, which block numbers are
 * refused, caching, read errors, and what a failed open does to the handle.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/data.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {
namespace {

using Bytes = MemoryFiles::Bytes;
using Call = MemoryFiles::Call;

// NOTES.DBT: block 1 "short", blocks 2-3 a text of exactly 512 bytes whose
// 0x1A opens block 3, blocks 4-6 a text of 1100 bytes, block 7 a text
// without 0x1A running to the end of the file (300 bytes).
std::string Text(std::size_t length, char first) {
  std::string text;
  // Starting from 'a', 'A' or 'k', none of the 26 values is 0x1A, so a text cannot end early by
  // itself.
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(first + i % 26));
  return text;
}

Bytes NotesFile() {
  // Blocks 0 to 6 take 3584 bytes, so the 300 bytes appended below start block 7 exactly. The
  // file's 3884 bytes round up to 8 blocks, the same number the header names as next free.
  Bytes bytes(512 * 7, 0);
  dbf::Put32(bytes.data(), 8);
  auto put = [&bytes](std::size_t block, const std::string& text, bool end) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(block * 512));
    if (end) {
      // For the 512-byte text in block 2 this index is the first byte of block 3, so a reader must
      // go on into that block to find the end.
      bytes[block * 512 + text.size()] = dbf::kEndOfFile;
      bytes[block * 512 + text.size() + 1] = dbf::kEndOfFile;
    }
  };
  put(1, "short", true);
  put(2, Text(512, 'a'), true);
  put(4, Text(1100, 'A'), true);
  const std::string last = Text(300, 'k');
  bytes.insert(bytes.end(), last.begin(), last.end());
  return bytes;
}

class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::ResetPoolForTests();
    SetFiles(&files_);
    files_.Put("NOTES.DBT", NotesFile());
  }
  void TearDown() override {
    pool::ResetPoolForTests();
    SetFiles(nullptr);
  }
  std::int16_t Read(const std::string& block, std::string& text) {
    ReadMemo(memo_, status_, block, text);
    return status_;
  }

  MemoryFiles files_;
  std::int16_t memo_ = 0;
  std::int16_t status_ = 0;
};

TEST_F(MemoTest, MemosReadUpToTheirEndByte) {
  // The two modes both open the existing file and differ only in the slot's caching flag, so the
  // texts must be the same.
  for (const std::int16_t mode : {0, 4}) {
    OpenMemo(memo_, status_, "notes", mode);
    ASSERT_EQ(status_, kOk);
    struct Case {
      std::string block;
      std::string text;
    };
    // Numbers may be padded on either side or with zeros. Block 3 begins with the end byte, so it
    // reads as an empty text and replaces "previous".
    for (const Case& c : {Case{"         1", "short"}, Case{"         2", Text(512, 'a')},
                          Case{"4         ", Text(1100, 'A')}, Case{"0000000007", Text(300, 'k')},
                          Case{"         3", ""}}) {
      std::string text = "previous";
      ASSERT_EQ(Read(c.block, text), kOk) << c.block;
      EXPECT_EQ(text, c.text) << c.block;
    }
    CloseMemo(memo_, status_, 0);
    ASSERT_EQ(status_, kOk);
    EXPECT_EQ(memo_, 0);
  }
  EXPECT_EQ(files_.Get("NOTES.DBT"), NotesFile());
}

TEST_F(MemoTest, BadBlockNumbers) {
  OpenMemo(memo_, status_, "NOTES.DBT", 0);
  ASSERT_EQ(status_, kOk);
  // Blank, zero-byte and empty fields count as block 0, the header; 8 is the first number past the
  // file's blocks 0 to 7.
  for (const std::string& block : {std::string(10, ' '), std::string(10, '\0'), std::string("         8"),
                                   std::string("     99999"), std::string("        -1"), std::string("")}) {
    std::string text = "kept";
    EXPECT_EQ(Read(block, text), kBadRecordNumber) << block;
    EXPECT_EQ(text, "kept");
  }
}

TEST_F(MemoTest, MemosAreReadThroughTheCache) {
  OpenMemo(memo_, status_, "notes", 0);
  ASSERT_EQ(status_, kOk);
  std::string text;
  ASSERT_EQ(Read("4", text), kOk);
  const int reads = files_.Calls(Call::kRead);
  ASSERT_EQ(Read("4", text), kOk);
  EXPECT_EQ(files_.Calls(Call::kRead), reads);
  EXPECT_EQ(text.size(), 1100u);
}

TEST_F(MemoTest, ReadErrorsAreReported) {
  OpenMemo(memo_, status_, "notes", 0);
  ASSERT_EQ(status_, kOk);
  // Planned after the open, so the read of block 1 is the call that fails. ReadMemo assigns the
  // text only once the whole memo is read, hence "kept" survives.
  files_.FailNth(1, kReadFault, Call::kRead);
  std::string text = "kept";
  EXPECT_EQ(Read("1", text), kReadFault);
  EXPECT_EQ(text, "kept");
}

TEST_F(MemoTest, OpenModes) {
  OpenMemo(memo_, status_, "missing", 0);
  EXPECT_EQ(status_, kFileNotFound);
  EXPECT_EQ(memo_, 0);

  // A bad mode is refused before a slot is taken, so the handle keeps its 4. The refused create
  // below has already taken one, and its cleanup sets the handle to 0.
  memo_ = 4;
  OpenMemo(memo_, status_, "notes", 7);
  EXPECT_EQ(status_, kBadMode);
  EXPECT_EQ(memo_, 4);

  OpenMemo(memo_, status_, "notes", 1);
  EXPECT_EQ(status_, kFileExists);
  EXPECT_EQ(memo_, 0);
  EXPECT_EQ(files_.Get("NOTES.DBT"), NotesFile());

  OpenMemo(memo_, status_, "fresh", 1);
  ASSERT_EQ(status_, kOk);
  const Bytes& fresh = files_.Get("FRESH.DBT");
  ASSERT_EQ(fresh.size(), 512u);
  EXPECT_EQ(dbf::Get32(fresh.data()), 1u);
  std::string text;
  // The new file is one block long, so block 1 is already past its end.
  EXPECT_EQ(Read("1", text), kBadRecordNumber);
  CloseMemo(memo_, status_, 0);
  EXPECT_EQ(status_, kOk);
  EXPECT_EQ(files_.OpenCount(), 0);
}

}  // namespace
}  // namespace engine
