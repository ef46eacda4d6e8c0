// Indexes built by another program's B-tree code (libxbase64), with their
// own split points and interior record numbers: read in key order both ways,
// found by every key, updated. Their data files (written by python3-dbf)
// give the keys each index must hold. The library's own files, which are not
// in the standard layout, are refused where the header shows it and
// otherwise read without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/index_test_support.h"
#include "engine/number_text.h"

namespace engine::testing_index {
namespace {

// One row is one parameter of every test below. `set` is the directory under ndx_peer, `data` and
// `field` name the column the expected keys are computed from, and `index` is both the file to
// open and the suffix of the test name.
struct PeerIndex {
  const char* set;
  const char* index;  // file name without extension
  const char* data;
  const char* field;
  bool unique;
  std::size_t entries;
  std::int16_t originalStatus;  // opening the library's own file
};

// CUSTLAST and CUSTLSTU index the same field; the unique one holds 12 entries instead of 14
// because two records repeat an earlier LAST.
constexpr PeerIndex kPeerIndexes[] = {
    {"customer", "CUSTAMT", "CUSTOMER", "AMOUNT", false, 14, kOk},
    {"customer", "CUSTLAST", "CUSTOMER", "LAST", false, 14, kNotNdx},
    {"customer", "CUSTLSTU", "CUSTOMER", "LAST", true, 12, kNotNdx},
    {"customer", "CUSTZIP", "CUSTOMER", "ZIP", false, 14, kNotNdx},
    {"dups", "DUPSK", "DUPS", "K", false, 60, kNotNdx},
    {"dups", "DUPSV", "DUPS", "V", false, 60, kOk},
    {"dups", "DUPSIK", "DUPSI", "K", false, 60, kNotNdx},
    {"dups", "DUPSIV", "DUPSI", "V", false, 60, kOk},
    {"keys3", "KEYS3K", "KEYS3", "K", false, 350, kNotNdx},
    {"numkeys", "NUMKEYS", "NUMKEYS", "X", false, 16, kOk},
    {"split", "SPLIT25", "SPLIT25", "K", false, 25, kNotNdx},
    {"split", "SPLIT26", "SPLIT26", "K", false, 26, kNotNdx},
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter as customer/CUSTAMT
// instead of as raw bytes.
void PrintTo(const PeerIndex& p, std::ostream* os) { *os << p.set << "/" << p.index; }

std::string ReadTestFile(const std::string& path) {
  std::ifstream in(std::string(RAVEL_TEST_DATA) + "/ndx_peer/" + path, std::ios::binary);
  // EXPECT, since a fatal ASSERT can only be used in a function returning void.
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first: bytes 2C 01 give 300. The casts matter where char is signed, as a byte of 80 hex
// or more would otherwise turn negative and spoil the upper bits.
unsigned Get16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// The value of `field` in every record of a dBASE III data file, with the
// record numbers; numbers in the number-to-text form.
Entries FieldValues(const std::string& dbf, const std::string& field, bool& numeric) {
  const std::size_t headerLength = Get16(dbf, 8);
  const std::size_t recordLength = Get16(dbf, 10);
  const std::size_t count = Get16(dbf, 4) | Get16(dbf, 6) << 16;
  // Byte 0 of each record is the deletion mark, so the first field starts at 1. The mark is not
  // looked at: deleted records yield values too.
  std::size_t offset = 1;
  std::size_t width = 0;
  // Field descriptors are 32 bytes each, from byte 32 up to a 0D terminator. Each one passed over
  // adds its width to the offset of the field sought.
  for (std::size_t at = 32; at + 32 <= headerLength && dbf[at] != '\x0d'; at += 32) {
    // Going through c_str() cuts the name at its first zero byte; with the padding kept it would
    // not equal `field`.
    const std::string name = dbf.substr(at, 11).c_str();
    const std::size_t w = static_cast<unsigned char>(dbf[at + 16]);
    if (name == field) {
      width = w;
      numeric = dbf[at + 11] == 'N';
      break;
    }
    offset += w;
  }
  EXPECT_NE(width, 0u) << field;
  Entries values;
  for (std::size_t r = 0; r < count; ++r) {
    std::string text = dbf.substr(headerLength + r * recordLength + offset, width);
    // Rewritten in the engine's own number form, so that keys read from the index can be compared
    // with these as plain strings.
    if (numeric) NumberToText(TextToNumber(text), text);
    values.emplace_back(text, static_cast<double>(r + 1));
  }
  return values;
}

// Numbers compare by value, because as text "10" would sort before "9".
bool KeyLess(const std::string& a, const std::string& b, bool numeric) {
  return numeric ? TextToNumber(a) < TextToNumber(b) : a < b;
}

class PeerIndexTest : public IndexTest, public ::testing::WithParamInterface<PeerIndex> {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    const PeerIndex& p = GetParam();
    files_.Put(std::string(p.index) + ".NDX", ReadTestFile(std::string(p.set) + "/" + p.index + ".NDX"));
    expected_ = FieldValues(ReadTestFile(std::string(p.set) + "/" + p.data + ".DBF"), p.field, numeric_);
    // A unique index keeps one entry per key, here the one with the lowest record number, since
    // expected_ is still in record order.
    if (p.unique) {
      Entries firsts;
      for (const Entry& e : expected_) {
        if (std::none_of(firsts.begin(), firsts.end(), [&](const Entry& f) { return f.first == e.first; })) {
          firsts.push_back(e);
        }
      }
      expected_ = firsts;
    }
    // The stable sort leaves equal keys in record order.
    std::stable_sort(expected_.begin(), expected_.end(),
                     [&](const Entry& a, const Entry& b) { return KeyLess(a.first, b.first, numeric_); });
  }

  // The walk holds the expected keys in order and the expected entries.
  void ExpectSameEntries(Entries walk, Entries expected) {
    // A size mismatch ends this helper before the loop can index past `expected`; the calling test
    // goes on.
    ASSERT_EQ(walk.size(), expected.size());
    for (std::size_t i = 0; i < walk.size(); ++i) EXPECT_EQ(walk[i].first, expected[i].first) << i;
    // The keys have been compared position by position. Sorting both copies then compares the
    // record numbers while allowing entries with equal keys to stand in a different order.
    std::sort(walk.begin(), walk.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walk, expected);
  }

  Entries expected_;
  bool numeric_ = false;
};

TEST_P(PeerIndexTest, ReadsEveryKeyInOrderBothWays) {
  std::int16_t status = -1, layout = 0, unique = 0, keylen = 0, keytype = 0;
  std::string expr;
  std::int16_t h = 0;
  OpenIndex(h, status, GetParam().index, layout, unique, expr, keylen, keytype, 0);
  ASSERT_EQ(status, kOk);
  EXPECT_EQ(expr, GetParam().field);
  // The unique flag comes back as -1 for true.
  EXPECT_EQ(unique, GetParam().unique ? -1 : 0);
  EXPECT_EQ(keytype != 0, numeric_);
  const Entries forward = Walk(h);
  EXPECT_EQ(forward.size(), GetParam().entries);
  ExpectSameEntries(forward, expected_);
  // Read backwards and reversed, the walk must match the forward one entry for entry, including
  // the order of records within equal keys.
  Entries backward = Walk(h, true);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, forward);
  ExpectSound(h);
}

TEST_P(PeerIndexTest, FindsEveryKeyByExactAndPrefixSeek) {
  std::int16_t h = Open(GetParam().index, 0);
  const Entries walk = Walk(h);
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const std::string& key = walk[i].first;
    const auto first = std::find_if(walk.begin(), walk.end(), [&](const Entry& e) { return e.first == key; });
    // Mode 0 must land on the first of a run of equal keys, and mode 3 on the first entry behind
    // the run. In a walk of A, A, B, seeking A gives the first A and then B.
    EXPECT_EQ(SeekEntry(h, key, 0), std::make_pair(kOk, *first)) << key;
    const auto after = std::find_if(first, walk.end(), [&](const Entry& e) { return e.first != key; });
    if (after == walk.end()) {
      EXPECT_EQ(SeekEntry(h, key, 3).first, kEndOfIndex) << key;
    } else {
      EXPECT_EQ(SeekEntry(h, key, 3), std::make_pair(kOk, *after)) << key;
    }
    if (numeric_) continue;
    // A third of the key, but at least one character: a ten-character key gives three, while a
    // two-character key would give none without the max.
    const std::string prefix = key.substr(0, std::max<std::size_t>(1, key.size() / 3));
    const auto begins = std::find_if(walk.begin(), walk.end(), [&](const Entry& e) { return e.first.starts_with(prefix); });
    EXPECT_EQ(SeekEntry(h, prefix, 0), std::make_pair(kOk, *begins)) << prefix;
    // Unlike with a whole key, mode 3 is expected to skip nothing here and to return the same
    // entry as mode 0.
    EXPECT_EQ(SeekEntry(h, prefix, 3), std::make_pair(kOk, *begins)) << prefix;
  }
}

TEST_P(PeerIndexTest, AddsAndDeletesKeysAndReadsTheOrderBack) {
  std::int16_t h = Open(GetParam().index, 4);
  Entries model = Walk(h);
  // Take out every other entry, then add new keys beside the old ones.
  Entries kept;
  for (std::size_t i = 0; i < model.size(); ++i) {
    // The loop runs over the copy in `model`, so deletions do not shift the positions. Among equal
    // keys the record number says which entry goes.
    if (i % 2 == 0) {
      ASSERT_EQ(Delete(h, model[i].first, model[i].second), kOk) << model[i].first;
    } else {
      kept.push_back(model[i]);
    }
  }
  model = kept;
  const std::size_t keyLength = expected_.front().first.size();
  for (int i = 0; i < 80; ++i) {
    std::string key;
    if (numeric_) {
      // Gives -60 to 216.5 in steps of 3.5.
      NumberToText(i * 3.5 - 60, key);
    } else {
      key = expected_[static_cast<std::size_t>(i * 7) % expected_.size()].first;
      // Every third key stays a copy of an expected one, to provoke duplicates. The others get a
      // digit in one of their last two places: i = 4 puts '4' in the last, i = 5 puts '5' in the
      // one before it.
      if (i % 3 != 0) key[keyLength - 1 - static_cast<std::size_t>(i % 2)] = static_cast<char>('0' + i % 10);
    }
    // Above every record number in the data files, so an added entry cannot be mistaken for an old
    // one.
    const double recno = 1000 + i;
    const std::int16_t status = Add(h, key, recno);
    const bool present = std::any_of(model.begin(), model.end(), [&](const Entry& e) {
      return numeric_ ? TextToNumber(e.first) == TextToNumber(key) : e.first == key;
    });
    if (GetParam().unique && present) {
      EXPECT_EQ(status, kDuplicateKey) << key;
      continue;
    }
    ASSERT_EQ(status, kOk) << key;
    // upper_bound places the new entry behind those with an equal key, which is where the index
    // must have put it for the walks below to match.
    const auto at = std::upper_bound(model.begin(), model.end(), key,
                                     [&](const std::string& k, const Entry& e) { return KeyLess(k, e.first, numeric_); });
    model.insert(at, Entry{numeric_ ? (NumberToText(TextToNumber(key), key), key) : key, recno});
  }
  EXPECT_EQ(Walk(h), model);
  ExpectSound(h);
  ASSERT_EQ(Close(h), kOk);
  // The second comparison, on a reopened index, shows that the changes reached the file and not
  // just the open handle.
  h = Open(GetParam().index, 0);
  EXPECT_EQ(Walk(h), model);
  ExpectSound(h);
}

TEST_P(PeerIndexTest, TheLibrarysOwnFileIsRefusedOrReadWithoutHarm) {
  const PeerIndex& p = GetParam();
  std::int16_t h = Open(p.index, 0);
  const Entries standard = Walk(h);
  ASSERT_EQ(Close(h), kOk);
  const std::string original = ReadTestFile(std::string(p.set) + "/libxbase/" + p.index + ".NDX");
  files_.Put("ORIGINAL.NDX", original);
  std::int16_t status = -1;
  h = Open("original", 4, &status);
  EXPECT_EQ(status, p.originalStatus);
  if (status == kOk) {
    EXPECT_EQ(Walk(h), standard);
    for (const Entry& e : standard) EXPECT_EQ(SeekEntry(h, e.first, 0).first, kOk) << e.first;
    ASSERT_EQ(Close(h), kOk);
  }
  // Checked for refused files as well: neither the attempt to open nor the seeks may change a
  // byte.
  EXPECT_EQ(files_.Get("ORIGINAL.NDX"), MemoryFiles::Bytes(original.begin(), original.end()));
}

// With its keys-per-node value mended, a file whose entries are packed
// closer than its header says opens; reading and changing it gives wrong
// answers but stays within the file's blocks.
TEST_P(PeerIndexTest, MisreadEntriesOfTheLibrarysOwnFileDoNoHarm) {
  const PeerIndex& p = GetParam();
  std::string original = ReadTestFile(std::string(p.set) + "/libxbase/" + p.index + ".NDX");
  const unsigned entrySize = Get16(original, 18);
  // ParseHeader insists that bytes 14 and 15 hold 509 divided by the entry size in bytes 18 and
  // 19; an entry size of 20 needs 25. The quotient fits one byte for each entry size it accepts, 9
  // being the smallest.
  original[14] = static_cast<char>(509 / entrySize);
  original[15] = 0;
  files_.Put("MENDED.NDX", original);
  std::int16_t h = Open("mended", 4);
  ASSERT_NE(h, 0);
  // Whatever is read (a status such as 120 may end the walk early).
  auto readAll = [&](std::int16_t first, std::int16_t step) {
    Entries out;
    std::string key;
    double recno = 0;
    // `first` positions the walk and `step` moves it on: -2 and 1 read forwards, 2 and -1
    // backwards.
    for (std::int16_t status = Seek(h, key, recno, first); status == kOk; status = Seek(h, key, recno, step)) {
      out.emplace_back(key, recno);
    }
    return out;
  };
  const Entries walk = readAll(-2, 1);
  for (const Entry& e : walk) SeekEntry(h, e.first, 0);
  // The statuses of these deletes and adds are ignored on purpose, as misread entries may well
  // make them fail.
  for (std::size_t i = 0; i < walk.size(); i += 3) Delete(h, walk[i].first, walk[i].second);
  for (std::size_t i = 0; i < walk.size(); ++i) Add(h, walk[i].first, 5000.0 + static_cast<double>(i));
  // A loose bound, because the number of entries is unpredictable after such changes; it only
  // catches a walk that goes over the same entries many times.
  EXPECT_LE(readAll(2, -1).size(), 2 * walk.size() + 400);
  EXPECT_EQ(Close(h), kOk);
}

// GoogleTest needs each suffix to be unique and made of letters, digits and underscores, so a new
// row needs an index name not yet in the table.
INSTANTIATE_TEST_SUITE_P(Peer, PeerIndexTest, ::testing::ValuesIn(kPeerIndexes),
                         [](const ::testing::TestParamInfo<PeerIndex>& info) { return std::string(info.param.index); });

}  // namespace
}  // namespace engine::testing_index
