// The bulk index builder: the tree it writes is sound, full, and holds the
// keys in the order AddKey would give them (equal keys in the order they
// came); a unique index refuses a key met again; the runs that go to the
// scratch file beyond the memory budget merge into the same index; and a
// failure or a crash at any call leaves the old index in place.
#include "engine/index_build.h"

#include <algorithm>
#include <random>

#include "engine/index_test_support.h"
#include "engine/number_text.h"

namespace engine::testing_index {
namespace {

class IndexBuildTest : public IndexTest {
 protected:
  void TearDown() override {
    AbandonIndexBuild();
    SetIndexBuildMemoryForTests(0);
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
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const bool again = unique != 0 && std::find(seen.begin(), seen.end(), keys[i]) != seen.end();
      EXPECT_EQ(AddBuilt(keys[i], static_cast<double>(i + 1)), again ? kDuplicateKey : kOk) << i;
      if (!again) taken.emplace_back(keys[i], static_cast<double>(i + 1));
      if (unique != 0) seen.push_back(keys[i]);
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
  for (const std::size_t budget : {std::size_t{0}, std::size_t{20000}}) {
    SCOPED_TRACE(budget);
    SetIndexBuildMemoryForTests(budget);
    const std::vector<std::string> keys = RandomKeys(4000, 5, 9);
    const Entries taken = Build("unique.ndx", keys, 0, 1);
    EXPECT_LT(taken.size(), keys.size());
    EXPECT_EQ(OpenAndWalk("unique.ndx"), InIndexOrder(taken, false));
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
  EXPECT_EQ(AddBuilt(keys[0], 70000), kBadRecordNumber);  // a dBASE II entry holds 16 bits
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
