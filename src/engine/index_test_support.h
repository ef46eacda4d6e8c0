// Shared helpers of the index tests: a fixture with the engine on files in
// memory, short calls for the index operations, and walks that collect the
// whole key order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/index.h"
#include "engine/memfiles.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine::testing_index {

using Entry = std::pair<std::string, double>;  // key text, record number
using Entries = std::vector<Entry>;

inline void ResetEngine() {
  pool::ResetPoolForTests();
  ResetIndexesForTests();
}

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DBPOOL");
    ResetEngine();
    SetFiles(&files_);
  }
  void TearDown() override {
    ResetEngine();
    SetFiles(nullptr);
    ::unsetenv("DBPOOL");
  }

  // Creates an index (mode 6 by default) and returns its handle; fails the
  // test on a non-zero status.
  std::int16_t Create(const std::string& name, std::int16_t keylen, std::int16_t keytype = 0,
                      std::int16_t unique = 0, std::int16_t mode = 6, std::int16_t layout = 3) {
    std::int16_t handle = 0;
    std::int16_t status = -1;
    std::string expr = "KEY";
    OpenIndex(handle, status, name, layout, unique, expr, keylen, keytype, mode);
    EXPECT_EQ(status, kOk) << name;
    return handle;
  }

  std::int16_t Open(const std::string& name, std::int16_t mode = 4, std::int16_t* status_out = nullptr) {
    std::int16_t handle = 0;
    std::int16_t status = -1;
    std::int16_t layout = 0;
    std::int16_t unique = 0;
    std::string expr;
    std::int16_t keylen = 0;
    std::int16_t keytype = 0;
    OpenIndex(handle, status, name, layout, unique, expr, keylen, keytype, mode);
    if (status_out != nullptr) {
      *status_out = status;
    } else {
      EXPECT_EQ(status, kOk) << name;
    }
    return handle;
  }

  static std::int16_t Close(std::int16_t& handle) {
    std::int16_t status = -1;
    CloseIndex(handle, status);
    return status;
  }

  static std::int16_t Add(std::int16_t handle, const std::string& key, double recno) {
    std::int16_t status = -1;
    AddKey(handle, status, key, recno);
    return status;
  }

  static std::int16_t Delete(std::int16_t handle, const std::string& key, double recno) {
    std::int16_t status = -1;
    DeleteKey(handle, status, key, recno);
    return status;
  }

  // One SeekIndex call; `key` is in/out.
  static std::int16_t Seek(std::int16_t handle, std::string& key, double& recno, std::int16_t op) {
    std::int16_t status = -1;
    SeekIndex(handle, status, key, recno, op);
    return status;
  }

  // Seeks `key` with `op` and returns the entry reached with the status.
  static std::pair<std::int16_t, Entry> SeekEntry(std::int16_t handle, const std::string& key, std::int16_t op) {
    std::string k = key;
    double recno = -1;
    const std::int16_t status = Seek(handle, k, recno, op);
    return {status, {k, recno}};
  }

  // Every entry from first to last (op -2 then 1), or from last to first.
  static Entries Walk(std::int16_t handle, bool backward = false) {
    Entries out;
    std::string key;
    double recno = 0;
    std::int16_t status = Seek(handle, key, recno, backward ? 2 : -2);
    while (status == kOk) {
      out.emplace_back(key, recno);
      status = Seek(handle, key, recno, backward ? -1 : 1);
    }
    EXPECT_EQ(status, kEndOfIndex);
    return out;
  }

  static void ExpectSound(std::int16_t handle, TreeShape* shape_out = nullptr) {
    std::string problem;
    TreeShape shape;
    EXPECT_EQ(CheckIndexTree(handle, problem, shape), kOk) << problem;
    EXPECT_EQ(problem, "");
    if (shape_out != nullptr) *shape_out = shape;
  }

  MemoryFiles files_;
};

// A 10-character key made of a letter and a number.
inline std::string Key10(int n, char letter = 'K') {
  std::string digits = std::to_string(n);
  return letter + std::string(9 - digits.size(), '0') + digits;
}

}  // namespace engine::testing_index
