// Indexes the engine builds, read by an independent reader: Perl's
// XBase::Index (Debian's libdbd-xbase-perl), driven by
// testdata/ndx_peer_read.pl. The reader must see the engine's key order and
// find by exact and prefix seek what the engine finds. On trees of three or
// more levels that reader also hands out some separator keys a second time
// when it climbs back out of a subtree; such repeats are dropped before the
// comparison.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/index_build.h"
#include "engine/index_test_support.h"
#include "engine/number_text.h"

namespace engine::testing_index {
namespace {

// Keys travel to and from the reader in hex because they may hold blanks, which would blur its
// space-separated lines. "AB" becomes 4142. The unsigned loop variable keeps bytes above 7F from
// giving a negative subscript.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Each test builds an index, closes it so that its bytes are complete, reopens it and calls
// CompareWithReader, which exports the file through RunReader and checks the output against the
// engine's own walk and seeks.
class PerlReaderTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char pattern[] = "/tmp/ravel_ndx_perl_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // Stored before the check for Perl: TearDown also runs for a skipped test and removes the
    // directory by this name.
    dir_ = pattern;
    if (std::system("perl -MXBase::Index -e 1 2>/dev/null") != 0) GTEST_SKIP() << "perl lacks XBase::Index";
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    IndexTest::TearDown();
  }

  // Writes the engine's file out and runs the reader on it with `commands`;
  // the reader's output lines.
  std::vector<std::string> RunReader(const std::string& name, const std::vector<std::string>& commands) {
    const std::string file = dir_ + "/" + name;
    const auto& bytes = files_.Get(name);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Perl opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    std::ofstream input(dir_ + "/commands");
    for (const std::string& c : commands) input << c << "\n";
    // Closed explicitly, since `input` would otherwise live to the end of the function and the
    // reader could find the commands still unwritten.
    input.close();
    const std::string command = "perl '" RAVEL_TEST_DATA "/ndx_peer_read.pl' '" + file + "' < '" + dir_ + "/commands'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<std::string> lines;
    if (pipe == nullptr) {
      ADD_FAILURE() << "cannot run perl";
      return lines;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    // pclose returns the command's exit status, so a reader that dies halfway fails the test even
    // if its lines look right.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return lines;
  }

  // The reader's line for an entry: character keys in hex, numbers as %.17g.
  static std::string ReaderForm(const Entry& e, bool numeric) {
    if (!numeric) return Hex(e.first) + " " + std::to_string(static_cast<long>(e.second));
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // keys.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", TextToNumber(e.first));
    return std::string(text) + " " + std::to_string(static_cast<long>(e.second));
  }

  // Compares the reader's order with the engine's walk, and its seeks with
  // the first entry not less than each probe.
  void CompareWithReader(const std::string& name, std::int16_t h, bool numeric, const std::vector<std::string>& probes,
                         bool allowRepeats) {
    const Entries walk = Walk(h);
    // The reader answers in the order of its commands: the dump's entries, a line "end", then one
    // line for each probe.
    std::vector<std::string> commands = {"dump"};
    for (const std::string& p : probes) commands.push_back(numeric ? "seekn " + p : "seek " + Hex(p));
    const std::vector<std::string> lines = RunReader(name, commands);
    std::vector<std::string> order;
    std::set<std::string> seen;
    std::size_t at = 0;
    int repeats = 0;
    for (; at < lines.size() && lines[at] != "end"; ++at) {
      // A line includes the record number, so equal keys of different records are distinct lines;
      // only the same entry handed out again counts as a repeat.
      if (seen.insert(lines[at]).second) {
        order.push_back(lines[at]);
      } else {
        ++repeats;
      }
    }
    ASSERT_LT(at, lines.size()) << "no end of dump";
    if (!allowRepeats) {
      EXPECT_EQ(repeats, 0);
    }
    std::vector<std::string> expected;
    for (const Entry& e : walk) expected.push_back(ReaderForm(e, numeric));
    EXPECT_EQ(order, expected);
    // Must hold before the loop below, which takes the answer to probe i from line at + 1 + i.
    ASSERT_EQ(lines.size(), at + 1 + probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
      const std::string& probe = probes[i];
      const double value = TextToNumber(probe);
      std::size_t k = 0;
      // A plain linear search gives the reference answer, independent of both B-tree readers: the
      // first entry not less than the probe, or walk.size() when there is none.
      while (k < walk.size() &&
             (numeric ? TextToNumber(walk[k].first) < value : walk[k].first.compare(0, std::string::npos, probe) < 0)) {
        ++k;
      }
      EXPECT_EQ(lines[at + 1 + i], k < walk.size() ? ReaderForm(walk[k], numeric) : "none") << probe;
      // A character probe counts as found when the entry begins with it, a numeric one only when
      // the values are equal.
      const bool found = k < walk.size() && (numeric ? TextToNumber(walk[k].first) == value : walk[k].first.starts_with(probe));
      const auto [status, entry] = SeekEntry(h, probe, 0);
      // A miss has two outcomes. With keys made of the letters A to E, the probe "F" lies past
      // them all and gives kEndOfIndex; a probe with a greater key behind it gives kKeyNotFound.
      EXPECT_EQ(status, found ? kOk : (k < walk.size() ? kKeyNotFound : kEndOfIndex)) << probe;
      if (found) {
        EXPECT_EQ(entry, walk[k]) << probe;
      }
    }
  }

  std::string dir_;
};

TEST_F(PerlReaderTest, ReadsATwoLevelCharacterIndex) {
  std::int16_t h = Create("two.ndx", 10);
  // Multiplying by 37 scatters the insertion order. Records 1 and 121 get the same key, as do the
  // other pairs 120 apart, so there are 80 duplicates.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Add(h, Key10((i * 37) % 120, 'A' + i % 3), i + 1), kOk);
  TreeShape shape;
  ExpectSound(h, &shape);
  // Exactly two levels, because the comparison below tolerates no repeated lines.
  ASSERT_EQ(shape.levels, 2);
  ASSERT_EQ(Close(h), kOk);
  h = Open("two.ndx");
  CompareWithReader("TWO.NDX", h, false, {Key10(5, 'A'), Key10(5, 'B'), "C00", "B", "A000000119", "D", "0"}, false);
}

TEST_F(PerlReaderTest, ReadsAThreeLevelIndexWithDuplicatesAfterDeletions) {
  std::int16_t h = Create("three.ndx", 10);
  std::mt19937 random(11);
  Entries added;
  for (int i = 0; i < 4000; ++i) {
    std::string key(10, ' ');
    // Five letters in four places make 625 possible keys for 4000 records, so long runs of equal
    // keys are certain. The fixed seed makes each run the same.
    for (std::size_t c = 0; c < 4; ++c) key[c] = static_cast<char>('A' + random() % 5);
    ASSERT_EQ(Add(h, key, i + 1), kOk);
    added.emplace_back(key, i + 1);
  }
  // Leaves 2666 entries. added[5] is not among those deleted, so as a probe below it is sure to be
  // found.
  for (std::size_t i = 0; i < added.size(); i += 3) ASSERT_EQ(Delete(h, added[i].first, added[i].second), kOk);
  TreeShape shape;
  ExpectSound(h, &shape);
  ASSERT_GE(shape.levels, 3);
  ASSERT_EQ(Close(h), kOk);
  h = Open("three.ndx");
  CompareWithReader("THREE.NDX", h, false, {"AAAA", "ABCD", "EEEE", "EEEF", "C", "BB", "DAE", added[5].first, "F"},
                    true);
}

TEST_F(PerlReaderTest, ReadsANumericIndex) {
  std::int16_t h = Create("num.ndx", 10, -1);
  for (int i = 0; i < 600; ++i) {
    std::string text;
    // Ninety-seven values from -100 to 140 in steps of 2.5. Of the probes, -1 and 3 fall between
    // two keys and 1000 lies past the last.
    NumberToText((i % 97) * 2.5 - 100, text);
    ASSERT_EQ(Add(h, text, i + 1), kOk);
  }
  for (int i = 0; i < 600; i += 4) {
    std::string text;
    // Has to repeat the formula of the loop above, since a delete names both key and record
    // number.
    NumberToText((i % 97) * 2.5 - 100, text);
    ASSERT_EQ(Delete(h, text, i + 1), kOk);
  }
  ASSERT_EQ(Close(h), kOk);
  h = Open("num.ndx");
  CompareWithReader("NUM.NDX", h, true, {"-100", "-1", "0", "2.5", "3", "140", "1000"}, true);
}

// The bulk builder's full nodes, three levels deep, equal keys included, and
// a numeric index built the same way.
TEST_F(PerlReaderTest, ReadsIndexesBuiltInOnePass) {
  std::mt19937 random(17);
  for (const std::int16_t type : {0, -1}) {
    SCOPED_TRACE(type);
    std::int16_t keytype = type;
    std::int16_t status = -1;
    std::int16_t layout = 3;
    std::int16_t unique = 0;
    std::string expr = "KEY";
    std::int16_t keylen = 10;
    StartIndexBuild(status, "bulk.ndx", layout, unique, expr, keylen, keytype, 2);
    ASSERT_EQ(status, kOk);
    for (int i = 0; i < 3000; ++i) {
      std::string key(10, ' ');
      if (keytype == 0) {
        for (std::size_t c = 0; c < 4; ++c) key[c] = static_cast<char>('A' + random() % 8);
      } else {
        // Quarters from -300 to 949.75, which a double holds exactly; the probes below include
        // both ends of that range.
        NumberToText(static_cast<double>(random() % 5000) / 4 - 300, key);
      }
      // The keys arrive in random order, so the sorted walk checked below is the builder's work.
      AddBuildKey(status, key, i + 1);
      ASSERT_EQ(status, kOk);
    }
    FinishIndexBuild(status);
    ASSERT_EQ(status, kOk);
    std::int16_t h = Open("bulk.ndx");
    TreeShape shape;
    ExpectSound(h, &shape);
    // Guards the purpose of the test: with fewer levels the comparison would still pass but would
    // no longer cover a deep tree.
    ASSERT_GE(shape.levels, 3);
    if (keytype == 0) {
      CompareWithReader("BULK.NDX", h, false, {"AAAA", "ABCD", "HHHH", "HHHI", "C", "BB", "DAE", "I"}, true);
    } else {
      CompareWithReader("BULK.NDX", h, true, {"-300", "-1", "0", "2.5", "3", "949.75", "1000"}, true);
    }
    ASSERT_EQ(Close(h), kOk);
  }
}

}  // namespace
}  // namespace engine::testing_index
