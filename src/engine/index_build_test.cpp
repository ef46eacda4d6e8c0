// The bulk index builder: the tree it writes is sound, full, and holds the
// keys in the order AddKey would give them (equal keys in the order they
// came); a unique index refuses a key met again; the runs that go to the
// scratch file beyond the memory budget merge into the same index; and a
// failure or a crash at any call leaves the old index in place.
#include "engine/index_build.h"

#include <algorithm>
#include <random>
#include <set>

#include "engine/index_test_support.h"
#include "engine/number_text.h"

namespace engine::testing_index {
namespace {

class IndexBuildTest : public IndexTest {
 protected:
  void TearDown() override {
    AbandonIndexBuild();
    SetIndexBuildMemoryForTests(0);
    SetIndexBuildCoresForTests(0);
    IndexTest::TearDown();
  }

  static std::int16_t Start(const std::string& name, std::int16_t keylen, std::int16_t keytype = 0,
                            std::int16_t unique = 0, std::int16_t mode = 2) {
    std::int16_t status = -1;
    std::int16_t layout = 3;
    std::string expr = "KEY";
    StartIndexBuild(status, name, layout, unique, expr, keylen, keytype, mode);
    return status;
  }

  // What a rebuild (mode 0) reads from the old index.
  struct OldIndex {
    std::int16_t layout = 0;
    std::int16_t unique = 0;
    std::string expression;
    std::int16_t keylen = 0;
    std::int16_t keytype = 0;
  };

  static std::int16_t StartRebuild(const std::string& name, OldIndex& old) {
    std::int16_t status = -1;
    StartIndexBuild(status, name, old.layout, old.unique, old.expression, old.keylen, old.keytype, 0);
    return status;
  }

  static std::int16_t AddBuilt(const std::string& key, double recno) {
    std::int16_t status = -1;
    AddBuildKey(status, key, recno);
    return status;
  }

  static std::int16_t Finish() {
    std::int16_t status = -1;
    FinishIndexBuild(status);
    return status;
  }

  // Builds `name` from `keys` (record numbers 1, 2, ...) and returns what
  // went in: every key, or in a unique index the first of each.
  Entries Build(const std::string& name, const std::vector<std::string>& keys, std::int16_t keytype = 0,
                std::int16_t unique = 0) {
    const auto keylen = static_cast<std::int16_t>(keytype != 0 ? 10 : keys.empty() ? 10 : keys[0].size());
    EXPECT_EQ(Start(name, keylen, keytype, unique), kOk);
    Entries taken;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const bool again = unique != 0 && !seen.insert(keys[i]).second;
      EXPECT_EQ(AddBuilt(keys[i], static_cast<double>(i + 1)), again ? kDuplicateKey : kOk) << i;
      if (!again) taken.emplace_back(keys[i], static_cast<double>(i + 1));
    }
    EXPECT_EQ(Finish(), kOk);
    return taken;
  }

  // The order AddKey gives: by key (numerically for a numeric index), equal
  // keys in the order they were added, numeric keys in their text form.
  static Entries InIndexOrder(Entries entries, bool numeric) {
    std::stable_sort(entries.begin(), entries.end(), [numeric](const Entry& a, const Entry& b) {
      return numeric ? TextToNumber(a.first) < TextToNumber(b.first) : a.first < b.first;
    });
    if (numeric) {
      for (Entry& e : entries) NumberToText(TextToNumber(e.first), e.first);
    }
    return entries;
  }

  // Opens the built index, checks its tree and returns its walk.
  Entries OpenAndWalk(const std::string& name, TreeShape* shape = nullptr) {
    std::int16_t h = Open(name);
    ExpectSound(h, shape);
    Entries walk = Walk(h);
    EXPECT_EQ(Close(h), kOk);
    return walk;
  }

  static std::vector<std::string> RandomKeys(std::size_t count, int letters, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> keys(count, std::string(10, ' '));
    for (std::string& k : keys) {
      for (int c = 0; c < letters; ++c) k[static_cast<std::size_t>(c)] = static_cast<char>('A' + random() % 6);
    }
    return keys;
  }

  bool OnlyIndexFiles(const std::string& name) const {
    for (const std::string& file : files_.Names()) {
      if (file != name && file.rfind(name, 0) == 0) return false;
    }
    return true;
  }
};

TEST_F(IndexBuildTest, WritesFullNodesInKeyOrderWithEqualKeysInArrivalOrder) {
  struct Case {
    std::size_t keys;
    int letters;  // fewer letters: more equal keys
    std::size_t budget;
  };
  // In memory, and with a budget so small that the keys go to many runs.
  for (const Case c : {Case{1000, 3, 0}, Case{1000, 10, 0}, Case{5000, 3, 20000}, Case{5000, 10, 20000}}) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys, budget " + std::to_string(c.budget));
    SetIndexBuildMemoryForTests(c.budget);
    const std::vector<std::string> keys = RandomKeys(c.keys, c.letters, 5);
    const Entries taken = Build("built.ndx", keys);
    TreeShape shape;
    EXPECT_EQ(OpenAndWalk("built.ndx", &shape), InIndexOrder(taken, false));
    // 25 keys a leaf, 26 children an interior node.
    const std::uint32_t leaves = (static_cast<std::uint32_t>(c.keys) + 24) / 25;
    const std::uint32_t above = (leaves + 25) / 26;
    EXPECT_EQ(shape.nodes, leaves + above + (above > 1 ? (above + 25) / 26 : 0));
    EXPECT_EQ(shape.entries, c.keys);
    EXPECT_TRUE(OnlyIndexFiles("BUILT.NDX"));
  }
}

TEST_F(IndexBuildTest, CharacterKeysOfEveryLengthInTheOrderOfAllTheirBytes) {
  // Keys alike in their first bytes and apart in a later one, the last one
  // included, on both sides of the eight bytes compared first.
  for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17, 100}) {
    for (const std::size_t budget : {std::size_t{0}, std::size_t{20000}}) {
      SCOPED_TRACE(std::to_string(length) + " bytes, budget " + std::to_string(budget));
      SetIndexBuildMemoryForTests(budget);
      std::mt19937 random(static_cast<unsigned>(length));
      std::vector<std::string> keys;
      for (int i = 0; i < 3000; ++i) {
        std::string key(length, 'M');
        const std::size_t at = random() % length;
        key[at] = static_cast<char>('A' + random() % 26);
        if (random() % 2 == 0) key[length - 1] = static_cast<char>('A' + random() % 26);
        keys.push_back(key);
      }
      const Entries taken = Build("long.ndx", keys);
      EXPECT_EQ(OpenAndWalk("long.ndx"), InIndexOrder(taken, false));
    }
  }
}

// The same keys built on one core and on several give the same file: keys
// in memory or in runs, many equal ones, keys alike in their first eight
// bytes, numeric keys.
TEST_F(IndexBuildTest, SeveralCoresWriteTheIndexOneCoreWrites) {
  struct Case {
    std::int16_t length;
    int letters;
    std::int16_t keytype;
    std::size_t budget;
  };
  const std::size_t count = 140000;
  for (const Case c : {Case{10, 10, 0, 0}, Case{10, 2, 0, 0}, Case{16, 10, 0, 0}, Case{10, 10, -1, 0},
                       Case{10, 10, 0, 4u << 20}}) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, " + std::to_string(c.letters) + " letters, budget " +
                 std::to_string(c.budget));
    SetIndexBuildMemoryForTests(c.budget);
    std::vector<std::string> keys = RandomKeys(count, c.letters, 17);
    for (std::string& k : keys) {
      if (c.keytype != 0) k = std::to_string(static_cast<int>(k[0]) * 131 + k[1] - k[2] * 977);
      if (c.keytype == 0 && c.length == 16) k = "ABCDEFGH" + k.substr(0, 8);
    }
    MemoryFiles::Bytes one;
    // Several cores with the number of keys announced (pieces sorted as they
    // fill), announced too low or too high, or not at all.
    for (const auto& [cores, announced] : {std::pair{1u, 0.0}, {3u, 0.0}, {8u, 0.0}, {8u, 1.0 * count},
                                          {4u, 0.6 * count}, {8u, 1.5 * count}, {1u, 1.0 * count}}) {
      SCOPED_TRACE(std::to_string(cores) + " cores, " + std::to_string(announced) + " announced");
      SetIndexBuildCoresForTests(cores);
      ASSERT_EQ(Start("cores.ndx", c.length, c.keytype), kOk);
      ExpectBuildKeys(announced);
      for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(AddBuilt(keys[i], static_cast<double>(i + 1)), kOk);
      ASSERT_EQ(Finish(), kOk);
      if (one.empty()) {
        one = files_.Get("CORES.NDX");
        Entries taken;
        for (std::size_t i = 0; i < keys.size(); ++i) taken.emplace_back(keys[i], static_cast<double>(i + 1));
        EXPECT_EQ(OpenAndWalk("cores.ndx"), InIndexOrder(taken, c.keytype != 0));
      } else {
        EXPECT_TRUE(files_.Get("CORES.NDX") == one);
      }
    }
  }
}

TEST_F(IndexBuildTest, EveryCountOfKeysGivesASoundTree) {
  // Around the sizes where a level fills up and a last node would have one child.
  for (const std::size_t count : {0, 1, 25, 26, 650, 651, 675, 676, 677, 701}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> keys = RandomKeys(count, 10, 7);
    const Entries taken = Build("count.ndx", keys);
    EXPECT_EQ(OpenAndWalk("count.ndx"), InIndexOrder(taken, false));
    std::int16_t h = Open("count.ndx");
    for (std::size_t i = 0; i < keys.size(); i += 37) {
      const auto [status, entry] = SeekEntry(h, keys[i], 0);
      EXPECT_EQ(status, kOk);
      EXPECT_EQ(entry.first, keys[i]);
    }
    ASSERT_EQ(Close(h), kOk);
  }
}

TEST_F(IndexBuildTest, UniqueIndexRefusesAKeyMetAgainAcrossRuns) {
  struct Case {
    std::size_t keys;
    std::size_t budget;
  };
  // The smallest budget holds 1,024 keys a run: the last case makes 20 runs.
  for (const Case c : {Case{4000, 0}, Case{4000, 20000}, Case{20 * 1024, 20000}}) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys, budget " + std::to_string(c.budget));
    SetIndexBuildMemoryForTests(c.budget);
    const std::vector<std::string> keys = RandomKeys(c.keys, 6, 9);
    const Entries taken = Build("unique.ndx", keys, 0, 1);
    EXPECT_LT(taken.size(), keys.size());
    const Entries walk = OpenAndWalk("unique.ndx");
    EXPECT_EQ(walk, InIndexOrder(taken, false));
    EXPECT_EQ(std::adjacent_find(walk.begin(), walk.end(), [](const Entry& a, const Entry& b) {
                return a.first == b.first;
              }), walk.end());
  }
}

TEST_F(IndexBuildTest, NumericKeysInNumericOrder) {
  SetIndexBuildMemoryForTests(20000);
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    NumberToText((i * 7919 % 401) * 1.25 - 250, text);
    keys.push_back(text);
  }
  keys.push_back("-0");
  keys.push_back("0");
  const Entries taken = Build("num.ndx", keys, -1, 0);
  EXPECT_EQ(OpenAndWalk("num.ndx"), InIndexOrder(taken, true));
}

TEST_F(IndexBuildTest, RebuildKeepsTheOldHeaderAndAnIndexOpenedLaterTakesAddKey) {
  std::int16_t h = Create("old.ndx", 10, 0, 1);
  ASSERT_EQ(Add(h, Key10(1), 1), kOk);
  ASSERT_EQ(Close(h), kOk);
  MemoryFiles::Bytes before = files_.Get("OLD.NDX");
  before[8] = 0x5A;  // a reserved byte the rebuilt index keeps
  files_.Put("OLD.NDX", before);

  OldIndex old;
  ASSERT_EQ(StartRebuild("old.ndx", old), kOk);
  EXPECT_EQ(old.layout, 3);
  EXPECT_EQ(old.unique, -1);
  EXPECT_EQ(old.expression, "KEY");
  EXPECT_EQ(old.keylen, 10);
  for (int i = 1; i <= 60; ++i) ASSERT_EQ(AddBuilt(Key10(i * 2), i), kOk);
  ASSERT_EQ(Finish(), kOk);
  EXPECT_EQ(files_.Get("OLD.NDX")[8], 0x5A);

  h = Open("old.ndx");
  EXPECT_EQ(Add(h, Key10(4), 99), kDuplicateKey);
  ASSERT_EQ(Add(h, Key10(5), 99), kOk);
  ExpectSound(h);
  EXPECT_EQ(Walk(h).size(), 61u);
  ASSERT_EQ(Close(h), kOk);
}

TEST_F(IndexBuildTest, RebuildOfADbase2IndexKeepsItsLayout) {
  std::int16_t h = Create("two.ndx", 10, 0, 0, 6, 2);
  ASSERT_EQ(Close(h), kOk);
  OldIndex old;
  ASSERT_EQ(StartRebuild("two.ndx", old), kOk);
  EXPECT_EQ(old.layout, 2);
  const std::vector<std::string> keys = RandomKeys(2000, 4, 13);
  Entries taken;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(AddBuilt(keys[i], i + 1.0), kOk);
    taken.emplace_back(keys[i], i + 1.0);
  }
  // A dBASE II entry holds 16 bits: 65,535 is the highest record number.
  EXPECT_EQ(AddBuilt(keys[0], 65536), kBadRecordNumber);
  EXPECT_EQ(AddBuilt(keys[0], 70000), kBadRecordNumber);
  ASSERT_EQ(AddBuilt(keys[0], 65535), kOk);
  taken.emplace_back(keys[0], 65535);
  ASSERT_EQ(Finish(), kOk);
  TreeShape shape;
  EXPECT_EQ(OpenAndWalk("two.ndx", &shape), InIndexOrder(taken, false));
  EXPECT_GE(shape.levels, 3);
}

TEST_F(IndexBuildTest, RefusedKeysAndCallsWithoutABuild) {
  EXPECT_EQ(AddBuilt(Key10(1), 1), kBadHandle);
  std::int16_t status = -1;
  WriteBuiltIndex(status);
  EXPECT_EQ(status, kBadHandle);
  ASSERT_EQ(Start("keys.ndx", 10), kOk);
  EXPECT_EQ(AddBuilt("SHORT", 1), kBadKeyLength);
  EXPECT_EQ(AddBuilt(Key10(1), -1), kBadRecordNumber);
  EXPECT_EQ(AddBuilt(Key10(1), 1), kOk);
  ASSERT_EQ(Finish(), kOk);
  EXPECT_EQ(OpenAndWalk("keys.ndx"), (Entries{{Key10(1), 1}}));
  EXPECT_EQ(Start("keys.ndx", 10, 0, 0, 1), kFileExists);
  EXPECT_EQ(Start("keys.ndx", 10, 0, 0, 5), kBadMode);
  EXPECT_TRUE(OnlyIndexFiles("KEYS.NDX"));
}

// Every write and every sync of a build over an old index fails in turn,
// and then every call from some point on does nothing (a crash there): the
// index file is the old one or the new one, never anything else, and a
// failure leaves no other file behind.
TEST_F(IndexBuildTest, AFailureOrACrashAtAnyCallLeavesTheOldIndexOrTheNew) {
  using Call = MemoryFiles::Call;
  SetIndexBuildMemoryForTests(20000);
  const std::vector<std::string> keys = RandomKeys(3000, 10, 3);
  Build("safe.ndx", {Key10(1)});
  const MemoryFiles::Bytes old = files_.Get("SAFE.NDX");
  Build("safe.ndx", keys);
  const MemoryFiles::Bytes built = files_.Get("SAFE.NDX");
  struct Plan {
    Call call;  // kAny: a crash
    int count;
  };
  std::vector<Plan> plans;
  for (const Call call : {Call::kWrite, Call::kSync, Call::kAny}) {
    files_.Put("SAFE.NDX", old);
    const int before = files_.Calls(call);
    Build("safe.ndx", keys);
    plans.push_back({call, files_.Calls(call) - before});
  }
  ASSERT_GT(plans[0].count, 3);
  ASSERT_EQ(plans[1].count, 2);  // the new file, then the folder after the rename
  for (const Plan& plan : plans) {
    for (int nth = 1; nth <= plan.count; ++nth) {
      const bool crash = plan.call == Call::kAny;
      SCOPED_TRACE(std::to_string(nth) + (crash ? " crash" : " failure"));
      files_.Put("SAFE.NDX", old);
      if (crash) {
        files_.FreezeAt(nth);
      } else {
        files_.FailNth(nth, kWriteFault, plan.call);
      }
      std::int16_t status = Start("safe.ndx", 10);
      for (std::size_t i = 0; i < keys.size() && status == kOk; ++i) AddBuildKey(status, keys[i], i + 1.0);
      if (status == kOk) FinishIndexBuild(status);
      files_.FreezeAt(0);
      AbandonIndexBuild();
      const MemoryFiles::Bytes& now = files_.Get("SAFE.NDX");
      EXPECT_TRUE(now == old || now == built);
      if (!crash) {
        EXPECT_NE(status, kOk);
        EXPECT_TRUE(OnlyIndexFiles("SAFE.NDX"));
      }
    }
  }
}

}  // namespace
}  // namespace engine::testing_index
