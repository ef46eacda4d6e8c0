// Damaged indexes: each a status code, never a hang or a crash, and nothing
// written to the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/index_test_support.h"

namespace engine::testing_index {
namespace {

using Bytes = MemoryFiles::Bytes;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class IndexDamageTest : public IndexTest {
 protected:
  // A sound two-level index of 100 ten-byte keys 1..100 (record numbers
  // equal to the numbers), as bytes.
  Bytes BuildSound() {
    std::int16_t h = Create("sound", 10);
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(Add(h, Key10(i), i), kOk);
    EXPECT_EQ(Close(h), kOk);
    return files_.Get("SOUND.NDX");
  }

  static std::uint32_t Root(const Bytes& b) { return Get32(b, 0); }
  static std::size_t NodeAt(std::uint32_t block) { return block * 512u; }
};

TEST_F(IndexDamageTest, BadHeadersAreRefusedWith120) {
  const Bytes sound = BuildSound();
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"key length 0", [](Bytes& b) { Put16(b, 12, 0); }},
      {"key length 102", [](Bytes& b) { Put16(b, 12, 102); }},
      {"keys per node", [](Bytes& b) { Put16(b, 14, 24); }},
      {"entry size below key length + 8", [](Bytes& b) { Put16(b, 18, 17); }},
      {"entry size above key length + 11", [](Bytes& b) { Put16(b, 18, 22); }},
      {"root equal to next free", [](Bytes& b) { Put32(b, 0, Get32(b, 4)); }},
      {"root 0", [](Bytes& b) { Put32(b, 0, 0); }},
      {"expression without terminator", [](Bytes& b) { std::fill(b.begin() + 24, b.begin() + 125, 'X'); }},
      {"numeric key of 10 bytes", [](Bytes& b) { Put16(b, 16, 1); }},
      {"next free beyond the file", [](Bytes& b) { Put32(b, 4, Get32(b, 4) + 1); }},
      {"file cut short", [](Bytes& b) { b.resize(b.size() - 512); }},
      {"file cut inside a block", [](Bytes& b) { b.resize(b.size() - 100); }},
      {"header only", [](Bytes& b) { b.resize(512); }},
      {"half a header", [](Bytes& b) { b.resize(300); }},
      {"empty file", [](Bytes& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    Bytes b = sound;
    c.damage(b);
    files_.Put("BAD.NDX", b);
    for (std::int16_t mode : {0, 3, 4, 7}) {
      std::int16_t status = 0;
      const std::int16_t h = Open("bad", mode, &status);
      EXPECT_EQ(status, kNotNdx) << c.what << " mode " << mode;
      EXPECT_EQ(h, 0) << c.what;
    }
    EXPECT_EQ(files_.Get("BAD.NDX"), b) << c.what;
    EXPECT_EQ(files_.OpenCount(), 0) << c.what;
  }
}

// The open looks at the root alone: children outside the file, the root
// itself or one child twice, or more keys than fit, are found there (the
// index opens all the same); damage further down is not.
TEST_F(IndexDamageTest, TheOpenChecksTheRootsChildren) {
  const Bytes sound = BuildSound();
  const std::uint32_t root = Root(sound);
  const std::size_t entry = 20;  // ten-byte keys
  const auto child = [&](int i) { return NodeAt(root) + 4 + static_cast<std::size_t>(i) * entry; };
  const std::uint32_t firstLeaf = Get32(sound, child(0));
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool found;
  };
  const Case cases[] = {
      {"sound", [](Bytes&) {}, false},
      {"a child is the root", [&](Bytes& b) { Put32(b, child(0), root); }, true},
      {"every child is one block",
       [&](Bytes& b) {
         for (int i = 0; i <= b[NodeAt(root)]; ++i) Put32(b, child(i), firstLeaf);
       },
       true},
      {"the last child past the end", [&](Bytes& b) { Put32(b, child(b[NodeAt(root)]), 1000); }, true},
      {"a child 0 after the first", [&](Bytes& b) { Put32(b, child(1), 0); }, true},
      {"too many keys", [&](Bytes& b) { b[NodeAt(root)] = 26; }, true},
      {"a leaf's key count too large", [&](Bytes& b) { b[NodeAt(firstLeaf)] = 200; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = sound;
    c.damage(b);
    files_.Put("BAD.NDX", b);
    ResetIndexesForTests();
    std::int16_t h = Open("bad", 4);
    ASSERT_NE(h, 0);
    bool damaged = !c.found;
    EXPECT_EQ(IndexLooksDamaged(h, damaged), kOk);
    EXPECT_EQ(damaged, c.found);
    ASSERT_EQ(Close(h), kOk);
    EXPECT_EQ(files_.Get("BAD.NDX"), b);
  }
}

// Runs every operation on a damaged index: each ends with a status, none
// with success where the damage lies on its way, and the file is unchanged.
struct WalkCase {
  const char* what;
  std::function<void(Bytes&)> damage;
  std::int16_t status;  // what a search through the damage gives
};

TEST_F(IndexDamageTest, DamagedTreesEndWithAStatusAndStayUnwritten) {
  const Bytes sound = BuildSound();
  const std::uint32_t root = Root(sound);
  const std::uint32_t firstLeaf = Get32(sound, NodeAt(root) + 4);
  const WalkCase cases[] = {
      {"root's child is the root", [&](Bytes& b) { Put32(b, NodeAt(root) + 4, root); }, kPoolDepleted},
      {"every child of the root is the root",
       [&](Bytes& b) {
         for (int i = 0; i <= b[NodeAt(root)]; ++i) Put32(b, NodeAt(root) + 4 + static_cast<std::size_t>(i) * 20, root);
       },
       kPoolDepleted},
      {"child past the end", [&](Bytes& b) { Put32(b, NodeAt(root) + 4, 1000); }, kNotNdx},
      {"root's key count too large", [&](Bytes& b) { b[NodeAt(root)] = 26; }, kNotNdx},
      {"leaf's key count too large", [&](Bytes& b) { b[NodeAt(firstLeaf)] = 200; }, kNotNdx},
  };
  for (const WalkCase& c : cases) {
    Bytes b = sound;
    c.damage(b);
    files_.Put("BAD.NDX", b);
    ResetIndexesForTests();
    std::int16_t h = Open("bad", 4);
    ASSERT_NE(h, 0) << c.what;
    std::string key;
    double recno = 0;
    EXPECT_EQ(SeekEntry(h, "", -2).first, c.status) << c.what;
    EXPECT_EQ(SeekEntry(h, Key10(1), 0).first, c.status) << c.what;
    EXPECT_EQ(SeekEntry(h, Key10(1), 3).first, c.status) << c.what;
    EXPECT_EQ(Add(h, Key10(0), 1000), c.status) << c.what;
    EXPECT_EQ(Delete(h, Key10(1), 1), c.status) << c.what;
    // Stepping through the whole index ends too, one way or the other.
    for (std::int16_t op : {-2, 2}) {
      std::int16_t status = Seek(h, key, recno, op);
      for (int steps = 0; status == kOk && steps < 100000; ++steps) status = Seek(h, key, recno, op == -2 ? 1 : -1);
      EXPECT_NE(status, kOk) << c.what;
    }
    EXPECT_NE(LastIndexDamage(), nullptr) << c.what;
    std::string problem;
    TreeShape shape;
    EXPECT_NE(CheckIndexTree(h, problem, shape), kOk) << c.what;
    EXPECT_NE(problem, "") << c.what;
    ASSERT_EQ(Close(h), kOk) << c.what;
    EXPECT_EQ(files_.Get("BAD.NDX"), b) << c.what;
    // The pool is left whole: another index still works.
    std::int16_t other = Create("other", 10);
    for (int i = 1; i <= 60; ++i) ASSERT_EQ(Add(other, Key10(i), i), kOk) << c.what;
    EXPECT_EQ(Walk(other).size(), 60u) << c.what;
    ASSERT_EQ(Close(other), kOk);
  }
}

TEST_F(IndexDamageTest, CircleInALargeFileRunsThePoolDryWith101) {
  ::setenv("DBPOOL", "8", 1);
  ResetEngine();
  // A root whose only child is itself, in a file with room for 20000 nodes:
  // the path fills every free pool buffer before it gets that deep.
  Bytes b(20000 * 512, 0);
  Put32(b, 0, 1);
  Put32(b, 4, 20000);
  Put16(b, 12, 10);
  Put16(b, 14, 25);
  Put16(b, 18, 20);
  Put32(b, 512 + 4, 1);
  files_.Put("LOOP.NDX", b);
  std::int16_t h = Open("loop", 4);
  EXPECT_EQ(SeekEntry(h, "", -2).first, kPoolDepleted);
  EXPECT_EQ(SeekEntry(h, "A", 0).first, kPoolDepleted);
  EXPECT_EQ(Add(h, Key10(1), 1), kPoolDepleted);
  // The path buffers are given back: the pool serves other files again.
  std::int16_t other = Create("other", 10);
  for (int i = 1; i <= 200; ++i) ASSERT_EQ(Add(other, Key10(i), i), kOk);
  EXPECT_EQ(Walk(other).size(), 200u);
  ASSERT_EQ(Close(other), kOk);
  ASSERT_EQ(Close(h), kOk);
  EXPECT_EQ(files_.Get("LOOP.NDX"), b);
}

TEST_F(IndexDamageTest, UnsortedNodesGiveWrongAnswersButNoCrash) {
  Bytes b = BuildSound();
  // Scramble every key byte of the first leaf.
  const std::uint32_t leaf = Get32(b, NodeAt(Root(b)) + 4);
  for (int i = 0; i < b[NodeAt(leaf)]; ++i) b[NodeAt(leaf) + 4 + static_cast<std::size_t>(i) * 20 + 8] ^= static_cast<std::uint8_t>(i * 37);
  files_.Put("MIXED.NDX", b);
  std::int16_t h = Open("mixed", 4);
  EXPECT_EQ(Walk(h).size(), 100u);
  for (int i = 0; i <= 101; ++i) SeekEntry(h, Key10(i), 0);
  EXPECT_EQ(Add(h, Key10(3), 500), kOk);
  Delete(h, Key10(4), 4);
  EXPECT_EQ(Close(h), kOk);
}

TEST_F(IndexDamageTest, RandomlyDamagedTreesNeverHangOrCrash) {
  // Three-level trees, character and numeric, each damaged many times at a
  // few random bytes; every operation must end with some status, and a
  // file refused at open is left as it was.
  struct Tree {
    const char* name;
    std::int16_t keylen;
    std::int16_t keytype;
  };
  std::uint32_t seed = 1966;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (const Tree& tree : {Tree{"chars", 10, 0}, Tree{"numbers", 10, -1}}) {
    std::int16_t h = Create(tree.name, tree.keylen, tree.keytype);
    for (int i = 1; i <= 900; ++i) {
      const int n = static_cast<int>(next(400));
      ASSERT_EQ(Add(h, tree.keytype == 0 ? Key10(n) : std::to_string(n), i), kOk);
    }
    TreeShape shape;
    ExpectSound(h, &shape);
    EXPECT_EQ(shape.levels, 3) << tree.name;
    ASSERT_EQ(Close(h), kOk);
    const std::string file = std::string(tree.name) == "chars" ? "CHARS.NDX" : "NUMBERS.NDX";
    const Bytes sound = files_.Get(file);
    for (int round = 0; round < 300; ++round) {
      Bytes b = sound;
      const int flips = 1 + static_cast<int>(next(4));
      for (int k = 0; k < flips; ++k) {
        // Header fields and key counts are where damage matters most: aim
        // there often, anywhere otherwise.
        const auto blocks = static_cast<std::uint32_t>(b.size() / 512);
        std::size_t at = next(static_cast<std::uint32_t>(b.size()));
        if (next(3) == 0) at = next(32);
        if (next(4) == 0) at = next(blocks) * 512;
        b[at] = static_cast<std::uint8_t>(next(256));
      }
      files_.Put(file, b);
      ResetEngine();
      std::int16_t status = 0;
      h = Open(tree.name, round % 2 == 0 ? 4 : 0, &status);
      if (status != kOk) {
        EXPECT_EQ(files_.Get(file), b) << round;
        EXPECT_EQ(files_.OpenCount(), 0) << round;
        continue;
      }
      std::string key;
      double recno = 0;
      for (std::int16_t op : {-2, 2}) {
        status = Seek(h, key, recno, op);
        for (int steps = 0; status == kOk && steps < 5000; ++steps) status = Seek(h, key, recno, op == -2 ? 1 : -1);
        EXPECT_NE(status, kOk) << round;  // every walk comes to an end
      }
      for (int k = 0; k < 20; ++k) {
        const int n = static_cast<int>(next(400));
        const std::string text = tree.keytype == 0 ? Key10(n) : std::to_string(n);
        SeekEntry(h, text, static_cast<std::int16_t>(next(2) == 0 ? 0 : 3));
        Add(h, text, 1000 + k);
        Delete(h, text, static_cast<double>(next(900) + 1));
      }
      std::string problem;
      TreeShape shape;
      CheckIndexTree(h, problem, shape);
      Close(h);
    }
  }
}

}  // namespace
}  // namespace engine::testing_index
