/*
 * Exercises the index engine through its open, add, delete, seek and close calls, with memory
 * standing in for the disk. Results are checked from two sides: through the handle, by seeking and
 * walking the key order, and through the raw 512-byte blocks of the stored file. Tests that
 * inspect bytes mostly close the index first, because with caching on a changed node may still be
 * only in the pool. Seeks share one current position per open index, so a step gives a result that
 * depends on the seek before it, and the order of calls within a test matters. The parameterised
 * test at the end compares the engine with a standard multimap over thousands of random changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/index_test_support.h"
#include "engine/number_text.h"

namespace engine::testing_index {
namespace {

// Reads a little-endian number, so the bytes 70 11 01 00 (hex) give 70000. The top byte is made
// unsigned before the shift, since a value of 0x80 or more shifted by 24 would not fit a signed
// int. There is no bounds check: the caller makes sure that the block exists.
std::uint32_t U32(const MemoryFiles::Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const MemoryFiles::Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The expected numbers follow from the node layout: an entry is a 4-byte child block, a 4-byte
// record number and the key, rounded up to a multiple of 4. For a 10-byte key that is 18, stored
// as 20; 25 entries take 500 bytes after the 4-byte count and leave room for the last child
// number.
TEST_F(IndexTest, CreateWritesHeaderAndEmptyRoot) {
  std::int16_t h = Create("people", 10, 0, -1);
  ASSERT_NE(h, 0);
  ASSERT_EQ(Close(h), kOk);
  EXPECT_EQ(h, 0);
  const auto& b = files_.Get("PEOPLE.NDX");
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(U32(b, 0), 1u);    // root
  EXPECT_EQ(U32(b, 4), 2u);    // next free block
  EXPECT_EQ(U32(b, 8), 0u);
  EXPECT_EQ(U16(b, 12), 10);   // key length
  EXPECT_EQ(U16(b, 14), 25);   // keys per node
  EXPECT_EQ(U16(b, 16), 0);    // character
  EXPECT_EQ(U16(b, 18), 20);   // entry size
  EXPECT_EQ(b[23], 0xFF);      // unique
  // The length is given explicitly so that the zero byte ending the expression is compared too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24]), 4), std::string("KEY\0", 4));
  EXPECT_TRUE(std::all_of(b.begin() + 512, b.end(), [](std::uint8_t c) { return c == 0; }));
}

// For a numeric index the length passed in does not size the key: it goes into the type field at
// offset 16, and the keys themselves take 8 bytes. Entries are then 4 + 4 + 8 = 16 bytes, and 31
// of them fit in a node.
TEST_F(IndexTest, CreateNumericStoresEightByteKeysAndTheKeyLengthAsType) {
  std::int16_t h = Create("amount", 10, -1);
  ASSERT_EQ(Close(h), kOk);
  const auto& b = files_.Get("AMOUNT.NDX");
  EXPECT_EQ(U16(b, 12), 8);
  EXPECT_EQ(U16(b, 14), 31);
  EXPECT_EQ(U16(b, 16), 10);
  EXPECT_EQ(U16(b, 18), 16);
  EXPECT_EQ(b[23], 0);
}

TEST_F(IndexTest, OpenReturnsTheLayout) {
  std::int16_t h = Create("people", 12, 0, 1);
  ASSERT_EQ(Close(h), kOk);
  // The starting values differ from the expected ones, so a field that the open call failed to
  // fill would show. The leading blank in the name below must be ignored, and the unique argument
  // of 1 given at creation comes back as -1.
  std::int16_t status = -1, layout = 0, unique = 0, keylen = 0, keytype = 5;
  std::string expr;
  OpenIndex(h, status, " people", layout, unique, expr, keylen, keytype, 0);
  ASSERT_EQ(status, kOk);
  EXPECT_EQ(layout, 3);
  EXPECT_EQ(unique, -1);
  EXPECT_EQ(expr, "KEY");
  EXPECT_EQ(keylen, 12);
  EXPECT_EQ(keytype, 0);
  EXPECT_EQ(Close(h), kOk);
}

// Arguments are checked before the handle is touched, so 77 must survive each refusal; once the
// engine gets as far as the file, a failure sets the handle to 0 instead. The lengths sit just
// outside the limits: 0 and 101 for keys, 101 for the expression. Mode 1 refuses a name that
// already exists.
TEST_F(IndexTest, RefusedArgumentsLeaveTheHandleAlone) {
  files_.Put("OLD.NDX", std::string(1024, '\0'));
  struct Case {
    const char* name;
    std::int16_t layout, keylen, mode;
    std::size_t exprLength;
    std::int16_t status;
  } cases[] = {
      {"a", 3, 10, 8, 3, kBadMode},
      {"a", 3, 10, -1, 3, kBadMode},
      {"", 3, 10, 6, 3, kBadFileName},
      {"a", 4, 10, 6, 3, kBadFileType},
      {"a", 3, 10, 6, 101, kKeyExpressionTooLong},
      {"a", 3, 0, 6, 3, kBadKeyLength},
      {"a", 3, 101, 6, 3, kBadKeyLength},
      {"old", 3, 10, 1, 3, kFileExists},
  };
  for (const Case& c : cases) {
    std::int16_t h = 77, status = -1, layout = c.layout, unique = 0, keylen = c.keylen, keytype = 0;
    std::string expr(c.exprLength, 'X');
    OpenIndex(h, status, c.name, layout, unique, expr, keylen, keytype, c.mode);
    EXPECT_EQ(status, c.status) << c.name << " mode " << c.mode;
    EXPECT_EQ(h, 77) << c.name << " mode " << c.mode;
  }
  EXPECT_FALSE(files_.Has("A.NDX"));
  EXPECT_EQ(files_.Get("OLD.NDX").size(), 1024u);
}

TEST_F(IndexTest, MissingFileIs2AndFreesTheSlot) {
  std::int16_t status = 0;
  const std::int16_t h = Open("nothere", 0, &status);
  EXPECT_EQ(status, kFileNotFound);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(files_.OpenCount(), 0);
}

TEST_F(IndexTest, HandlesOfTheWrongKindAre104) {
  std::int16_t status = -1;
  std::string key;
  double recno = 0;
  for (std::int16_t h : {0, 1, 16, -3}) {
    SeekIndex(h, status, key, recno, -2);
    EXPECT_EQ(status, kBadHandle) << h;
    AddKey(h, status, "x", 1);
    EXPECT_EQ(status, kBadHandle) << h;
    // Closing takes the handle by reference, so a copy is passed and h stays usable in the failure
    // message.
    std::int16_t copy = h;
    CloseIndex(copy, status);
    EXPECT_EQ(status, kBadHandle) << h;
  }
}

// Covers the first (-2), last (2), next (1), previous (-1), find (0) and find-after (3)
// operations. SeekEntry starts the record number at -1, so finding -1 and the same key afterwards
// proves that neither output was written.
TEST_F(IndexTest, EmptyIndexGives123Everywhere) {
  const std::int16_t h = Create("e", 10);
  for (auto [key, op] : std::vector<std::pair<std::string, std::int16_t>>{
           {"", -2}, {"", 2}, {"ABC", 0}, {"", 0}, {"ABC", 3}, {"", 1}, {"", -1}}) {
    const auto [status, entry] = SeekEntry(h, key, op);
    EXPECT_EQ(status, kEndOfIndex) << "op " << op << " key " << key;
    EXPECT_EQ(entry.first, key) << "outputs must not change";
    EXPECT_EQ(entry.second, -1);
  }
}

// Operation 0 accepts a prefix and gives the first entry that begins with it; an empty key
// therefore gives the first entry of all. Operation 3 gives the first entry greater than the key:
// "BERRY" skips both equal entries to CHERY, while the shorter "BE" sorts before BERRY and so
// gives record 3. A failed seek hands the key back as it was passed.
TEST_F(IndexTest, SeekOperationsFindPrefixesAndTheEntryAfterEqualKeys) {
  const std::int16_t h = Create("s", 5);
  for (auto [key, recno] : Entries{{"APPLE", 1}, {"APRIL", 2}, {"BERRY", 3}, {"BERRY", 4}, {"CHERY", 5}}) {
    ASSERT_EQ(Add(h, key, recno), kOk);
  }
  struct Case {
    std::string key;
    std::int16_t op;
    std::int16_t status;
    Entry result;
  } cases[] = {
      {"BERRY", 0, kOk, {"BERRY", 3}},
      {"BE", 0, kOk, {"BERRY", 3}},
      {"BE", 3, kOk, {"BERRY", 3}},
      {"BERRY", 3, kOk, {"CHERY", 5}},
      {"AP", 0, kOk, {"APPLE", 1}},
      {"APQ", 0, kKeyNotFound, {"APQ", -1}},
      {"CHERY", 3, kEndOfIndex, {"CHERY", -1}},
      {"D", 0, kEndOfIndex, {"D", -1}},
      {"", 0, kOk, {"APPLE", 1}},
      {"", 3, kOk, {"APPLE", 1}},
      {"BERRY!", 0, kBadKeyLength, {"BERRY!", -1}},
      {"BERRY!", 3, kBadKeyLength, {"BERRY!", -1}},
      {"BERRY", 4, kBadMode, {"BERRY", -1}},
      {"BERRY", -3, kBadMode, {"BERRY", -1}},
  };
  for (const Case& c : cases) {
    const auto [status, entry] = SeekEntry(h, c.key, c.op);
    EXPECT_EQ(status, c.status) << c.key << " op " << c.op;
    EXPECT_EQ(entry, c.result) << c.key << " op " << c.op;
  }
  // After 122 the position is on the next greater entry.
  EXPECT_EQ(SeekEntry(h, "APS", 0).first, kKeyNotFound);
  // The miss made BERRY 3 current, so one step forward gives BERRY 4. The seek is then repeated,
  // because that step moved the position, and one step back gives APRIL 2.
  EXPECT_EQ(SeekEntry(h, "", 1).second, (Entry{"BERRY", 4}));
  EXPECT_EQ(SeekEntry(h, "APS", 0).first, kKeyNotFound);
  EXPECT_EQ(SeekEntry(h, "", -1).second, (Entry{"APRIL", 2}));
}

// The record numbers are added out of numeric order, so a tree that ordered equal keys by record
// number would fail here.
TEST_F(IndexTest, EqualKeysStepInTheOrderTheyWereAdded) {
  std::int16_t h = Create("d", 3);
  for (double r : {30, 10, 20}) ASSERT_EQ(Add(h, "DUP", r), kOk);
  ASSERT_EQ(Add(h, "AAA", 5), kOk);
  EXPECT_EQ(Walk(h), (Entries{{"AAA", 5}, {"DUP", 30}, {"DUP", 10}, {"DUP", 20}}));
  EXPECT_EQ(Walk(h, true), (Entries{{"DUP", 20}, {"DUP", 10}, {"DUP", 30}, {"AAA", 5}}));
}

// Running off an end stops one place beyond it, however often the step is repeated: after two
// steps past C, one step back still gives C and not B. The record numbers are just the character
// codes.
TEST_F(IndexTest, StepsPastEitherEndAndBack) {
  const std::int16_t h = Create("p", 1);
  for (char c : std::string("ABC")) ASSERT_EQ(Add(h, std::string(1, c), c), kOk);
  EXPECT_EQ(SeekEntry(h, "", 2).second, (Entry{"C", 'C'}));
  EXPECT_EQ(SeekEntry(h, "", 1).first, kEndOfIndex);
  EXPECT_EQ(SeekEntry(h, "", 1).first, kEndOfIndex);
  EXPECT_EQ(SeekEntry(h, "", -1).second, (Entry{"C", 'C'}));
  EXPECT_EQ(SeekEntry(h, "", -2).second, (Entry{"A", 'A'}));
  EXPECT_EQ(SeekEntry(h, "", -1).first, kEndOfIndex);
  EXPECT_EQ(SeekEntry(h, "", -1).first, kEndOfIndex);
  EXPECT_EQ(SeekEntry(h, "", 1).second, (Entry{"A", 'A'}));
}

// Steps inside a leaf take the neighbouring entry straight from the cached
// leaf; a key added to that leaf is seen by the next steps.
TEST_F(IndexTest, StepsSeeAKeyAddedToTheLeafTheyWalk) {
  const std::int16_t h = Create("w", 10);
  // Five keys fit easily in a node of 25, so they share one leaf and the steps below never leave
  // it.
  for (int n = 0; n < 10; n += 2) ASSERT_EQ(Add(h, Key10(n), n), kOk);
  EXPECT_EQ(SeekEntry(h, Key10(4), 0).second, (Entry{Key10(4), 4}));
  EXPECT_EQ(SeekEntry(h, "", 1).second, (Entry{Key10(6), 6}));
  ASSERT_EQ(Add(h, Key10(5), 5), kOk);
  EXPECT_EQ(SeekEntry(h, Key10(4), 0).second, (Entry{Key10(4), 4}));
  EXPECT_EQ(SeekEntry(h, "", 1).second, (Entry{Key10(5), 5}));
  EXPECT_EQ(SeekEntry(h, "", 1).second, (Entry{Key10(6), 6}));
  EXPECT_EQ(SeekEntry(h, "", -1).second, (Entry{Key10(5), 5}));
  // A removal must show as well: stepping back from 6 now gives 4, not the deleted 5.
  ASSERT_EQ(Delete(h, Key10(5), 5), kOk);
  EXPECT_EQ(SeekEntry(h, Key10(6), 0).second, (Entry{Key10(6), 6}));
  EXPECT_EQ(SeekEntry(h, "", -1).second, (Entry{Key10(4), 4}));
}

// With the smallest pool, another index's reads between two steps take the
// walked leaf's buffer for blocks of their own: every step still gives the
// next entry, in both directions.
TEST_F(IndexTest, StepsGoOnWhenTheLeafsBufferIsTakenBetweenThem) {
  ::setenv("DBPOOL", "8", 1);
  // The reset has to come after the variable is set, since SetUp has already reset the engine once
  // without it.
  ResetEngine();
  const std::int16_t walked = Create("walked", 10);
  const std::int16_t other = Create("other", 10);
  // At 25 keys per node, 600 keys need at least 24 leaves of 512 bytes, 12 KB for each index,
  // which is more than the pool of 8 KB holds.
  constexpr int kKeys = 600;
  for (int n = 0; n < kKeys; ++n) {
    ASSERT_EQ(Add(walked, Key10(n), n), kOk);
    // 7 has no common factor with 600, so n * 7 % 600 gives each number once, in scattered order.
    // The seeks below use 13 in the same way and therefore always name an existing key. The letter
    // X keeps these keys apart from those of the walked index.
    ASSERT_EQ(Add(other, Key10(n * 7 % kKeys, 'X'), n), kOk);
  }
  for (const bool backward : {false, true}) {
    std::string key;
    double recno = 0;
    std::string other_key;
    double other_recno = 0;
    int expected = backward ? kKeys - 1 : 0;
    std::int16_t status = Seek(walked, key, recno, backward ? 2 : -2);
    for (int n = 0; status == kOk; ++n) {
      ASSERT_EQ(key, Key10(expected)) << n;
      ASSERT_EQ(recno, expected);
      expected += backward ? -1 : 1;
      // Set again in each round because the seek writes the key it found back into the variable.
      other_key = Key10(n * 13 % kKeys, 'X');
      ASSERT_EQ(Seek(other, other_key, other_recno, 0), kOk);
      status = Seek(walked, key, recno, backward ? -1 : 1);
    }
    EXPECT_EQ(status, kEndOfIndex);
    // Shows that the walk ended after the last key and not early: forward the counter stops at
    // 600, backward at -1.
    EXPECT_EQ(expected, backward ? -1 : kKeys);
  }
}

// B is added first, so the first entry in key order is not the first one added. The file is opened
// anew for the backward step because the forward step has moved the position.
TEST_F(IndexTest, FreshIndexStartsBeforeTheFirstEntry) {
  std::int16_t h = Create("f", 1);
  ASSERT_EQ(Add(h, "B", 2), kOk);
  ASSERT_EQ(Add(h, "A", 1), kOk);
  ASSERT_EQ(Close(h), kOk);
  h = Open("f");
  EXPECT_EQ(SeekEntry(h, "", 1).second, (Entry{"A", 1}));
  ASSERT_EQ(Close(h), kOk);
  h = Open("f");
  EXPECT_EQ(SeekEntry(h, "", -1).first, kEndOfIndex);
}

// A node holds 25 keys, so the 26th add divides them 13 and 13. The right half takes block 2 and
// the new root block 3, which makes 4 the next free one. The separator is a copy of the left
// node's last key, which also stays in its leaf.
TEST_F(IndexTest, TwentySixthAscendingKeySplitsTheRoot) {
  std::int16_t h = Create("split", 10);
  for (int i = 1; i <= 26; ++i) ASSERT_EQ(Add(h, Key10(i), i), kOk);
  ExpectSound(h);
  ASSERT_EQ(Close(h), kOk);
  const auto& b = files_.Get("SPLIT.NDX");
  ASSERT_EQ(b.size(), 4 * 512u);
  EXPECT_EQ(U32(b, 0), 3u);  // root
  EXPECT_EQ(U32(b, 4), 4u);  // next free block
  EXPECT_EQ(b[512], 13);     // old root: keys 1..13
  EXPECT_EQ(b[1024], 13);    // new node: keys 14..26
  EXPECT_EQ(b[1536], 1);     // new root
  EXPECT_EQ(U32(b, 1536 + 4), 1u);       // child: old root
  EXPECT_EQ(U32(b, 1536 + 8), 13u);      // separator's record number
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1536 + 12]), 10), Key10(13));
  // An inner node has one child more than it has keys; with one entry of 20 bytes, the last child
  // number follows at 4 + 20.
  EXPECT_EQ(U32(b, 1536 + 4 + 20), 2u);  // rightmost child: new node
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1024 + 12]), 10), Key10(14));
  EXPECT_EQ(b[22], 0);
}

TEST_F(IndexTest, NodesPastThirtyTwoMegabytesWork) {
  // A file whose only node is block 70,000 (past block 65,535, the last a
  // 16-bit block number could name), made from a small index's header and
  // root; 30 more keys split it (the first split makes blocks 70,001 and,
  // for the new root, 70,002) and later nodes follow.
  std::int16_t h = Create("small", 10);
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(Add(h, Key10(2 * i), 2 * i), kOk);
  ASSERT_EQ(Close(h), kOk);
  const auto& small = files_.Get("SMALL.NDX");
  constexpr std::uint32_t kRoot = 70000;
  for (const std::int16_t mode : {4, 0}) {
    MemoryFiles::Bytes big(static_cast<std::size_t>(kRoot + 1) * 512, 0);
    std::copy(small.begin(), small.begin() + 512, big.begin());
    // With 20 keys the root is still a leaf and names no child blocks, so it can be moved to
    // another block unchanged.
    std::copy(small.begin() + 512, small.begin() + 1024, big.begin() + static_cast<std::ptrdiff_t>(kRoot) * 512);
    // Only the root and next-free fields of the header depend on the position; both are
    // overwritten in little-endian order, and the other fields keep the small index's values.
    for (int i = 0; i < 4; ++i) {
      big[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(kRoot >> (8 * i));
      big[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((kRoot + 1) >> (8 * i));
    }
    files_.Put("BIG.NDX", std::move(big));
    h = Open("big", mode);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Walk(h).size(), 20u) << mode;
    Entries expected;
    for (int i = 1; i <= 20; ++i) expected.emplace_back(Key10(2 * i), 2 * i);
    // The odd keys up to 39 fall between the existing even ones, and 41 to 59 go after them,
    // giving 50 in all. They are appended to the expected list out of order, hence the sort below.
    for (int n = 1; n <= 59; n += 2) {
      ASSERT_EQ(Add(h, Key10(n), n), kOk) << mode;
      expected.emplace_back(Key10(n), n);
    }
    std::sort(expected.begin(), expected.end());
    ExpectSound(h);
    EXPECT_EQ(SeekEntry(h, Key10(7), 0), std::make_pair(kOk, Entry{Key10(7), 7})) << mode;
    ASSERT_EQ(Close(h), kOk);
    const auto& b = files_.Get("BIG.NDX");
    EXPECT_EQ(U32(b, 0), kRoot + 2) << mode;  // the root made by the first split
    // The first split alone leaves kRoot + 3 as the next free block, so a larger number proves
    // that a further node was made at these high block numbers.
    EXPECT_GT(U32(b, 4), kRoot + 3) << mode;
    EXPECT_EQ(b.size(), U32(b, 4) * 512u) << mode;
    h = Open("big", 4);
    EXPECT_EQ(Walk(h), expected) << mode;
    ASSERT_EQ(Close(h), kOk);
  }
}

// The split put a copy of key 13 into the root as separator. The walks must give that key once
// only, from its leaf, and must get past the emptied leaf in both directions.
TEST_F(IndexTest, DeletingTheOnlyKeyOfTheRightmostLeafKeepsEveryOtherKeyOnce) {
  std::int16_t h = Create("r", 10);
  for (int i = 1; i <= 27; ++i) ASSERT_EQ(Add(h, Key10(i), i), kOk);  // leaves 1..13 | 14..27
  for (int i = 14; i <= 26; ++i) ASSERT_EQ(Delete(h, Key10(i), i), kOk);
  ASSERT_EQ(Delete(h, Key10(27), 27), kOk);  // the rightmost leaf is now empty
  ExpectSound(h);
  Entries expected;
  for (int i = 13; i >= 1; --i) expected.emplace_back(Key10(i), i);
  EXPECT_EQ(Walk(h, true), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Walk(h), expected);
}

// A key and a record number that both exist, but not in the same entry, do not match, as with AA
// and 3. Unlike a seek, a delete takes no shortened key.
TEST_F(IndexTest, DeleteNeedsKeyAndRecordNumber) {
  std::int16_t h = Create("del", 2);
  ASSERT_EQ(Add(h, "AA", 1), kOk);
  ASSERT_EQ(Add(h, "AA", 2), kOk);
  ASSERT_EQ(Add(h, "BB", 3), kOk);
  EXPECT_EQ(Delete(h, "AA", 3), kKeyNotFound);
  EXPECT_EQ(Delete(h, "CC", 3), kKeyNotFound);
  EXPECT_EQ(Delete(h, "A", 1), kBadKeyLength);
  EXPECT_EQ(Delete(h, "AA", 2), kOk);
  EXPECT_EQ(Delete(h, "AA", 2), kKeyNotFound);
  EXPECT_EQ(Walk(h), (Entries{{"AA", 1}, {"BB", 3}}));
}

TEST_F(IndexTest, AddChecksKeyLengthRecordNumberAndUniqueness) {
  std::int16_t h = Create("u", 3, 0, -1);
  ASSERT_EQ(Add(h, "ABC", 1), kOk);
  EXPECT_EQ(Add(h, "AB", 2), kBadKeyLength);
  EXPECT_EQ(Add(h, "ABCD", 2), kBadKeyLength);
  EXPECT_EQ(Add(h, "ABD", -1), kBadRecordNumber);
  EXPECT_EQ(Add(h, "ABC", 2), kDuplicateKey);
  EXPECT_EQ(Add(h, "ABD", 2.9), kOk);  // the fraction is dropped
  EXPECT_EQ(Walk(h), (Entries{{"ABC", 1}, {"ABD", 2}}));
}

// Keys are compared as numbers and returned in one standard form: a blank in place of a plus sign,
// no zero before the point, no exponent. So "5.0" finds the entry added as "5", and "-0" comes
// back as " 0". On a miss the caller's own text stays.
TEST_F(IndexTest, NumericKeysAreTakenAndGivenAsText) {
  std::int16_t h = Create("n", 10, -1);
  for (auto [text, recno] : Entries{{"5", 1}, {" -2.5", 2}, {"0.25", 3}, {"100", 4}, {"-0", 5}, {"1E3", 6}}) {
    ASSERT_EQ(Add(h, text, recno), kOk);
  }
  EXPECT_EQ(Walk(h), (Entries{{"-2.5", 2}, {" 0", 5}, {" .25", 3}, {" 5", 1}, {" 100", 4}, {" 1000", 6}}));
  EXPECT_EQ(SeekEntry(h, "5.0", 0), std::make_pair(kOk, Entry{" 5", 1}));
  EXPECT_EQ(SeekEntry(h, "4", 0), std::make_pair(kKeyNotFound, Entry{"4", -1}));
  EXPECT_EQ(SeekEntry(h, "5", 3), std::make_pair(kOk, Entry{" 100", 4}));
  EXPECT_EQ(Delete(h, "100.0", 4), kOk);
  // The deleted 100 would have been the next entry; 1000 still follows, so this is a miss and not
  // the end of the index, and the step back from there gives 5.
  EXPECT_EQ(SeekEntry(h, "99", 0), std::make_pair(kKeyNotFound, Entry{"99", -1}));
  EXPECT_EQ(SeekEntry(h, "", -1).second, (Entry{" 5", 1}));
}

TEST_F(IndexTest, OpenAndEmptyKeepsTheHeaderAndDropsEveryKey) {
  std::int16_t h = Create("full", 10, 0, -1);
  for (int i = 1; i <= 100; ++i) ASSERT_EQ(Add(h, Key10(i), i), kOk);
  ASSERT_EQ(Close(h), kOk);
  ASSERT_GT(files_.Get("FULL.NDX").size(), 1024u);
  h = Open("full", 7);
  EXPECT_EQ(SeekEntry(h, "", -2).first, kEndOfIndex);
  ASSERT_EQ(Add(h, Key10(5), 5), kOk);
  ASSERT_EQ(Close(h), kOk);
  const auto& b = files_.Get("FULL.NDX");
  // Two blocks after emptying and one add show that the old nodes were cut off the file, not
  // merely detached from the root. The unique flag at offset 23 must survive.
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(U32(b, 0), 1u);
  EXPECT_EQ(U32(b, 4), 2u);
  EXPECT_EQ(b[23], 0xFF);
  h = Open("full");
  EXPECT_EQ(Walk(h), (Entries{{Key10(5), 5}}));
}

TEST_F(IndexTest, ReadOnlyUseLeavesTheFileUntouched) {
  std::int16_t h = Create("ro", 10);
  // 61 is prime, so i * 7 % 61 gives each of 1 to 60 once. Key 30 gets record 13 (7 * 13 = 91,
  // less 61), which is why deleting it with record 99 below must fail.
  for (int i = 1; i <= 60; ++i) ASSERT_EQ(Add(h, Key10(i * 7 % 61), i), kOk);
  ASSERT_EQ(Close(h), kOk);
  // Taken by value, because a reference would follow later changes and the comparison at the end
  // would prove nothing. Counting the writes also catches one that puts back identical bytes.
  const MemoryFiles::Bytes before = files_.Get("RO.NDX");
  const int writes = files_.Calls(MemoryFiles::Call::kWrite);
  h = Open("ro", 0);
  Walk(h);
  SeekEntry(h, Key10(30), 0);
  EXPECT_EQ(Delete(h, Key10(30), 99), kKeyNotFound);
  EXPECT_EQ(Add(h, "short", 1), kBadKeyLength);
  ASSERT_EQ(Close(h), kOk);
  EXPECT_EQ(files_.Calls(MemoryFiles::Call::kWrite), writes);
  EXPECT_EQ(files_.Get("RO.NDX"), before);
}

// The first write of the creation is made to fail. Here the handle has already been taken over, so
// it goes from 9 to 0, and the half-made file is removed. The last line shows that a later
// creation still works.
TEST_F(IndexTest, FailedCreateDeletesTheFileAndFreesTheSlot) {
  files_.FailNth(1, kWriteFault, MemoryFiles::Call::kWrite);
  std::int16_t h = 9, status = -1, layout = 3, unique = 0, keylen = 10, keytype = 0;
  std::string expr = "K";
  OpenIndex(h, status, "bad", layout, unique, expr, keylen, keytype, 2);
  EXPECT_EQ(status, kWriteFault);
  EXPECT_EQ(h, 0);
  EXPECT_FALSE(files_.Has("BAD.NDX"));
  EXPECT_EQ(files_.OpenCount(), 0);
  EXPECT_NE(Create("good", 10), 0);
}

TEST_F(IndexTest, FailedHeaderWriteAtCloseKeepsTheIndexOpen) {
  std::int16_t h = Create("c", 10, 0, 0, 2);  // no caching: nodes are written at once
  ASSERT_EQ(Add(h, Key10(1), 1), kOk);
  // The fault is set only after the add, whose node has already been written, so the next write is
  // the header's. The failed close keeps the handle, which lets the caller try again; the second
  // close must then store everything.
  files_.FailNth(1, kWriteFault, MemoryFiles::Call::kWrite);
  EXPECT_EQ(Close(h), kWriteFault);
  EXPECT_NE(h, 0);
  EXPECT_EQ(Close(h), kOk);
  EXPECT_EQ(h, 0);
  h = Open("c");
  EXPECT_EQ(Walk(h), (Entries{{Key10(1), 1}}));
}

TEST_F(IndexTest, CachingDecidesWhenNodesReachTheFile) {
  for (std::int16_t mode : {2, 6}) {
    std::int16_t h = Create("cache", 3, 0, 0, mode);
    ASSERT_EQ(Add(h, "XYZ", 1), kOk);
    const auto& b = files_.Get("CACHE.NDX");
    // The size is tested first because the node's block may not be in the file yet. The key of a
    // node's first entry starts at offset 12, after the 4-byte count, the child and the record
    // number.
    const bool written = b.size() >= 1024 && b[512] == 1 && std::memcmp(&b[512 + 12], "XYZ", 3) == 0;
    EXPECT_EQ(written, mode == 2) << "mode " << mode;
    ASSERT_EQ(Close(h), kOk);
    EXPECT_EQ(files_.Get("CACHE.NDX")[512], 1) << "mode " << mode;
  }
}

// 25 keys fill the root, so the next add splits it and writes several blocks; moving the fault
// from the first write to the sixth hits different points of that work and of the adds after it.
// Walk itself expects to reach the end of the index, so a tree that can no longer be followed
// fails the test.
TEST_F(IndexTest, WriteFailuresAreReportedAndLeaveTheIndexUsable) {
  for (int nth = 1; nth <= 6; ++nth) {
    std::int16_t h = Create("fail", 10, 0, 0, 2);
    for (int i = 1; i <= 25; ++i) ASSERT_EQ(Add(h, Key10(i), i), kOk);
    files_.FailNth(nth, kWriteFault, MemoryFiles::Call::kWrite);
    std::int16_t first = kOk;
    for (int i = 26; i <= 40 && first == kOk; ++i) first = Add(h, Key10(i), i);
    EXPECT_EQ(first, kWriteFault) << nth;
    Walk(h);
    SeekEntry(h, Key10(3), 0);
    EXPECT_EQ(Close(h), kOk) << nth;
  }
}

// This layout has 2-byte block and record numbers and no rounding: a 6-byte key gives entries of
// 10 bytes, and 50 of them fit after the single count byte. The substr(4) keeps the last six
// digits of Key10, and adding in descending order makes each new key the smallest.
TEST_F(IndexTest, DbaseTwoLayoutIsCreatedReadAndUpdated) {
  std::int16_t h = Create("two", 6, 0, 0, 6, 2);
  for (int i = 200; i >= 1; --i) ASSERT_EQ(Add(h, Key10(i).substr(4), i), kOk);
  ExpectSound(h);
  ASSERT_EQ(Close(h), kOk);
  const auto& b = files_.Get("TWO.NDX");
  EXPECT_EQ(b[6], 8);   // key length + 2
  EXPECT_EQ(b[7], 10);  // entry size
  EXPECT_EQ(b[8], 50);  // keys per node
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[10]), 3), "KEY");
  std::int16_t status = -1, layout = 0, unique = -1, keylen = 0, keytype = 0;
  std::string expr;
  OpenIndex(h, status, "two", layout, unique, expr, keylen, keytype, 4);
  ASSERT_EQ(status, kOk);
  EXPECT_EQ(layout, 2);
  EXPECT_EQ(unique, -1);  // not stored: the caller's argument
  EXPECT_EQ(keylen, 6);
  const Entries all = Walk(h);
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(all.front(), (Entry{"000001", 1}));
  EXPECT_EQ(Add(h, "000007", 7), kDuplicateKey);
  // The key is a duplicate too, so this also fixes the order of the checks: the record number,
  // here above 65535, is refused before uniqueness is looked at.
  EXPECT_EQ(Add(h, "000007", 70000), kBadRecordNumber);  // two-byte record numbers
  EXPECT_EQ(Delete(h, "000007", 7), kOk);
  EXPECT_EQ(SeekEntry(h, "000007", 0).first, kKeyNotFound);
  ExpectSound(h);
}

TEST_F(IndexTest, HandMadeDbaseTwoFileIsRead) {
  std::string file(1024, '\0');
  file[2] = 1;   // root
  file[4] = 2;   // next free block
  file[6] = 3 + 2;
  file[7] = 3 + 4;
  file[8] = static_cast<char>(509 / 7);
  std::memcpy(&file[10], "ABC", 3);
  // A count byte, then for each entry a 2-byte child number, zero in a leaf, a 2-byte record
  // number and the key. The literal is split so that each hexadecimal escape ends where intended.
  const char node[] = "\x02"
                      "\x00\x00\x05\x00XYZ"
                      "\x00\x00\x02\x00XZZ";
  // One byte less than the array, to leave out the zero that ends the literal.
  std::memcpy(&file[512], node, sizeof node - 1);
  files_.Put("OLD2.NDX", file);
  std::int16_t h = Open("old2");
  EXPECT_EQ(Walk(h), (Entries{{"XYZ", 5}, {"XZZ", 2}}));
  EXPECT_EQ(SeekEntry(h, "XZ", 0).second, (Entry{"XZZ", 2}));
}

// The engine's tree against an ordered model, through adds and deletes in
// random order, with caching on and off and a pool small enough to evict.
class IndexModelTest : public IndexTest, public ::testing::WithParamInterface<std::tuple<int, bool, int>> {};

// Uses the multimap as the reference, since it keeps equal keys in insertion order just as the
// index does. The record number is the round number plus one and so never repeats, which makes
// each key and record pair name exactly one entry to delete.
TEST_P(IndexModelTest, MatchesAnOrderedModel) {
  const auto [keyLength, caching, poolKb] = GetParam();
  ::setenv("DBPOOL", std::to_string(poolKb).c_str(), 1);
  ResetEngine();
  std::int16_t h = Create("model", static_cast<std::int16_t>(keyLength), 0, 0, caching ? 6 : 2);
  // A fixed seed for each parameter set makes a failure repeatable.
  std::mt19937 random(static_cast<unsigned>(keyLength * 7 + poolKb));
  std::multimap<std::string, double> model;  // equal keys stay in insertion order
  auto randomKey = [&] {
    std::string k(static_cast<std::size_t>(keyLength), ' ');
    // Four letters only, so that equal keys are common: with length 1 there are just four
    // different keys, and runs of equal ones spread over many nodes.
    for (char& c : k) c = static_cast<char>('A' + random() % 4);
    return k;
  };
  for (int round = 0; round < 3000; ++round) {
    // Adds are about twice as frequent as deletes, so the tree grows to roughly 1000 entries while
    // still losing keys all the time.
    if (model.empty() || random() % 3 != 0) {
      const std::string k = randomKey();
      ASSERT_EQ(Add(h, k, round + 1), kOk);
      model.emplace(k, round + 1);
    } else {
      auto it = model.begin();
      std::advance(it, random() % model.size());
      ASSERT_EQ(Delete(h, it->first, it->second), kOk) << it->first;
      model.erase(it);
    }
  }
  ExpectSound(h);
  Entries expected(model.begin(), model.end());
  EXPECT_EQ(Walk(h), expected);
  ASSERT_EQ(Close(h), kOk);
  h = Open("model", caching ? 4 : 0);
  ExpectSound(h);
  EXPECT_EQ(Walk(h), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Walk(h, true), expected);
  for (int i = 0; i < 50; ++i) {
    const std::string k = randomKey();
    // The random keys have full length, so a prefix match is the same as equality and the first
    // entry not less than the key decides all three outcomes. The entry is compared only on a hit,
    // because a miss leaves the outputs alone.
    const auto it = model.lower_bound(k);
    const auto [status, entry] = SeekEntry(h, k, 0);
    if (it == model.end()) {
      EXPECT_EQ(status, kEndOfIndex) << k;
    } else {
      EXPECT_EQ(status, it->first == k ? kOk : kKeyNotFound) << k;
      if (it->first == k) {
        EXPECT_EQ(entry, (Entry{it->first, it->second})) << k;
      }
    }
  }
  // Everything deleted again leaves an empty, sound tree.
  for (const auto& [k, r] : model) ASSERT_EQ(Delete(h, k, r), kOk) << k;
  ExpectSound(h);
  EXPECT_EQ(Walk(h), Entries{});
}

// Each tuple is key length, caching and pool size in KB. Length 100 allows only four keys per node
// and so gives a deep tree; the 8 KB pools force blocks out while the tree is changing.
INSTANTIATE_TEST_SUITE_P(Shapes, IndexModelTest,
                         ::testing::Values(std::make_tuple(3, true, 64), std::make_tuple(10, false, 64),
                                           std::make_tuple(100, true, 8), std::make_tuple(40, false, 8),
                                           std::make_tuple(1, true, 8)));

TEST_F(IndexTest, ThreeLevelTreeStaysSoundThroughDeletions) {
  std::int16_t h = Create("deep", 100);  // four keys per node
  std::vector<int> order(300);
  for (int i = 0; i < 300; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (int i : order) ASSERT_EQ(Add(h, Key10(i) + std::string(90, '.'), i), kOk);
  TreeShape shape;
  ExpectSound(h, &shape);
  // Follows from the node size: 300 entries at four per leaf need at least 75 leaves, and with
  // five children per node at least 15, 3 and 1 nodes above them, which makes four levels.
  EXPECT_GE(shape.levels, 4);
  EXPECT_EQ(shape.entries, 300u);
  for (int i = 0; i < 300; i += 2) ASSERT_EQ(Delete(h, Key10(i) + std::string(90, '.'), i), kOk);
  ExpectSound(h, &shape);
  EXPECT_EQ(shape.entries, 150u);
  const Entries all = Walk(h);
  ASSERT_EQ(all.size(), 150u);
  // The even numbers are gone, so entry i of the walk must be record 2 * i + 1.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].second, 2 * i + 1);
}

}  // namespace
}  // namespace engine::testing_index
