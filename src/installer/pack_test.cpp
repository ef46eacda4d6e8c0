/*
 * Tests the packer and decoder end to end through in-memory strings, and the adaptive tree
 * directly through the shared pack_state. Small helpers pack and unpack a string, seeded
 * generators build inputs many times longer than the history window, and CopiesIn walks a packed
 * stream to show which copies the packer chose. As the calls work on one global state, a test that
 * drives the symbol functions itself calls initialize() first, and state is inspected before
 * another call resets it.
 */
#include "installer/pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ravel::installer {
namespace {

std::string Pack(const std::string& plain) {
  std::string packed;
  StringSource source(plain);
  StringSink sink(packed);
  EXPECT_EQ(encode(source, sink), PackStatus::kOk);
  return packed;
}

// Bytes are appended to plain, so callers pass an empty string; after a failure it keeps what was
// decoded before the stream ended.
PackStatus Unpack(const std::string& packed, std::string& plain) {
  StringSource source(packed);
  StringSink sink(plain);
  return decode(source, sink);
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char cell[4];
  // The unsigned type keeps a byte such as BA from being sign-extended and printed as FFFFFFBA.
  // Each cell holds two digits, a space and the terminator.
  for (const unsigned char c : bytes) {
    std::snprintf(cell, sizeof cell, "%02X ", c);
    text += cell;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// A fixed pseudo-random sequence, so the inputs are the same on every run.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  // Unsigned arithmetic wraps modulo 2^32, and the result is bits 16 to 30 of the state, 0..32767.
  std::uint32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  std::uint32_t state_;
};

// Words and lines, several times the window, with lines repeated from far back.
std::string TextInput() {
  constexpr const char* kWords[] = {"customer", "order",  "invoice", "street", "city",   "ZIP",
                                    "amount",   "balance", "the",    "of",     "RAVEL",  "record",
                                    "index",    "field",   "date",   "memo",   "letter", "label"};
  Lcg random(7);
  std::string text;
  while (text.size() < 400000) {
    const int words = 3 + random.Next() % 9;
    for (int w = 0; w < words; ++w) {
      text += kWords[random.Next() % std::size(kWords)];
      text += w + 1 < words ? ' ' : '\n';
    }
    if (random.Next() % 5 == 0) text += std::to_string(random.Next()) + "\r\n";
  }
  return text;
}

// Bytes from a small alphabet above 127 (so the packer sees binary data), runs and random stretches.
std::string BinaryInput() {
  Lcg random(11);
  std::string bytes;
  while (bytes.size() < 300000) {
    const int kind = random.Next() % 3;
    const int length = 1 + random.Next() % 200;
    for (int i = 0; i < length; ++i) {
      if (kind == 0) bytes.push_back(static_cast<char>(0x80 + random.Next() % 16));
      if (kind == 1) bytes.push_back(static_cast<char>(random.Next() & 0xFF));
      // Each of these stretches counts up from 0 again, so it repeats the start of earlier ones
      // and gives the packer long copies to find.
      if (kind == 2) bytes.push_back(static_cast<char>(i & 0xFF));
    }
  }
  return bytes;
}

// The distance leaves out the length, as in the format: the source starts length + distance bytes
// back, so distance 0 means the bytes just before the copy.
struct Copy {
  int length;
  int distance;
};

// Decodes a packed stream symbol by symbol and lists its copies.
std::vector<Copy> CopiesIn(const std::string& packed) {
  // The stream must be read with the same starting tree the packer had, and packing has left
  // pack_state adapted to its input.
  initialize();
  StringSource source(packed);
  std::vector<Copy> copies;
  for (int symbol = uncompress(source); symbol != kEndSymbol && !pack_state.input_ended;
       symbol = uncompress(source)) {
    if (symbol < kFirstCopySymbol) continue;
    const int range = (symbol - kFirstCopySymbol) / kCodesPerRange;
    const int length = (symbol - kFirstCopySymbol) % kCodesPerRange + kShortestCopy;
    // The distance bits follow their symbol directly and must be read before the next one, or the
    // stream falls out of step. Symbol 383 gives 126 / 62 = range 2 and 126 % 62 + 3 = length 5;
    // its 8 bits are added to 80.
    copies.push_back({length, input_code(source, kCopyBits[range]) + CopyMin(range)});
  }
  EXPECT_FALSE(pack_state.input_ended);
  return copies;
}

// Pins the exact bytes, since a change made alike in encoder and decoder would still pass a round
// trip. Even empty input yields output, because the end symbol is coded.
TEST(PackTest, KnownInputsPackToKnownBytes) {
  struct Case {
    std::string plain;
    std::string packed;
  };
  const Case cases[] = {
      {"", "BA 80"},
      {"a", "6B 2E A0"},
      {"abc", "6B 46 C2 EA"},
  };
  for (const Case& c : cases) {
    const std::string packed = Pack(c.plain);
    EXPECT_EQ(Hex(packed), c.packed) << "input \"" << c.plain << "\"";
    std::string plain;
    EXPECT_EQ(Unpack(packed, plain), PackStatus::kOk);
    EXPECT_EQ(plain, c.plain);
  }
}

TEST(PackTest, RoundTripsGiveTheInputBack) {
  struct Case {
    const char* name;
    std::string plain;
  };
  std::string all_bytes;
  // 7 and 256 share no factor, so each 256 bytes hold every value once, and the same block comes
  // four times.
  for (int i = 0; i < 256 * 4; ++i) all_bytes.push_back(static_cast<char>(i * 7 % 256));
  const Case cases[] = {
      {"four bytes", "abcd"},
      {"one run", std::string(100000, 'x')},
      {"all byte values", all_bytes},
      {"sorted word list", "aardvark\naardvarks\naback\nabacus\nabacuses\nabaft\nabalone\nabalones\n"
                           "abandon\nabandoned\nabandoning\nabandonment\nabandons\nabase\nabased\n"},
      {"text longer than the window", TextInput()},
      {"binary data longer than the window", BinaryInput()},
  };
  for (const Case& c : cases) {
    const std::string packed = Pack(c.plain);
    std::string plain;
    EXPECT_EQ(Unpack(packed, plain), PackStatus::kOk) << c.name;
    EXPECT_TRUE(plain == c.plain) << c.name << ": " << plain.size() << " bytes back of " << c.plain.size();
    // Only the large inputs must shrink; the short ones are checked for correctness alone.
    if (c.plain.size() > 10000) {
      EXPECT_LT(packed.size(), c.plain.size()) << c.name;
    }
  }
}

TEST(PackTest, ShortestCopiesComeFromNearBy) {
  struct Case {
    const char* name;
    std::string plain;
    int farthest_short_copy;
  };
  const Case cases[] = {
      {"text", TextInput(), CopyMax(3)},
      {"binary", BinaryInput(), CopyMax(4)},
  };
  for (const Case& c : cases) {
    int farthest_short = 0;
    int farthest = 0;
    for (const Copy& copy : CopiesIn(Pack(c.plain))) {
      if (copy.length == kShortestCopy) farthest_short = std::max(farthest_short, copy.distance);
      farthest = std::max(farthest, copy.distance);
    }
    // The first two checks bracket the shortest copies: within the limit (1359 for text, 5455 for
    // binary), yet beyond 335, so the limit is really put to use. The third shows that longer
    // copies do reach past it.
    EXPECT_LE(farthest_short, c.farthest_short_copy) << c.name;
    EXPECT_GT(farthest_short, CopyMax(2)) << c.name;
    EXPECT_GT(farthest, c.farthest_short_copy) << c.name;
    EXPECT_LE(farthest, kMaxDistance) << c.name;
  }
}

TEST(PackTest, CutStreamEndsUnexpectedly) {
  const std::string packed = Pack(TextInput().substr(0, 5000));
  struct Case {
    const char* name;
    std::string stream;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"first byte only", packed.substr(0, 1)},
      {"last byte missing", packed.substr(0, packed.size() - 1)},
  };
  for (const Case& c : cases) {
    std::string plain;
    const PackStatus status = Unpack(c.stream, plain);
    EXPECT_EQ(status, PackStatus::kUnexpectedEnd) << c.name;
    EXPECT_STREQ(PackStatusText(status), "UNEXPECTED END OF FILE");
    EXPECT_EQ(PackExitCode(status), 255);
  }
  EXPECT_STREQ(PackStatusText(PackStatus::kNoMemory), "Error allocating memory");
  EXPECT_EQ(PackExitCode(PackStatus::kNoMemory), 1);
}

// With no checksum in the format, flipped bits may still decode to an end symbol, so either status
// is accepted and the output is not compared.
TEST(PackTest, DamagedStreamsEndCleanly) {
  const std::string packed = Pack(TextInput().substr(0, 30000));
  Lcg random(3);
  for (int trial = 0; trial < 200; ++trial) {
    std::string damaged = packed;
    for (int flips = 0; flips < 4; ++flips) {
      damaged[random.Next() % damaged.size()] ^= static_cast<char>(1 << (random.Next() % 8));
    }
    std::string plain;
    const PackStatus status = Unpack(damaged, plain);
    EXPECT_TRUE(status == PackStatus::kOk || status == PackStatus::kUnexpectedEnd) << "trial " << trial;
  }
}

TEST(PackTest, CopyFromUnwrittenHistoryGivesZeroBytes) {
  // Literal "A", then a copy of 5 bytes from 100 bytes back, then the end symbol.
  std::string stream;
  StringSink sink(stream);
  initialize();
  compress(sink, 'A');
  compress(sink, kFirstCopySymbol + 2 * kCodesPerRange + (5 - kShortestCopy));
  // Range 2 starts at distance 80, so 100 is stored as 20 in 8 bits. The source begins 105 bytes
  // back, where only the single "A" has been written since the window was cleared.
  output_code(sink, 100 - CopyMin(2), kCopyBits[2]);
  compress(sink, kEndSymbol);
  flush_bits(sink);

  std::string plain;
  EXPECT_EQ(Unpack(stream, plain), PackStatus::kOk);
  EXPECT_EQ(plain, std::string("A") + std::string(5, '\0'));
}

TEST(PackTest, WeightsHalveWhenTheRootReachesTheLimit) {
  initialize();
  int updates = 0;
  int before = 0;
  // Runs until an update fails to raise the root's weight, which marks the halving; the count of
  // 10000 stops the loop if that never comes. Only 'a' to 'g' are updated, leaving 'z' at its
  // initial weight.
  do {
    before = pack_state.freq[kRoot];
    update_model(updates++ % 7 + 'a');
  } while (pack_state.freq[kRoot] > before && updates < 10000);
  // The halving happens within the update that reaches 2000, so 1999 is the highest weight seen
  // between calls and 1000 the next.
  EXPECT_EQ(before, kFrequencyLimit - 1);
  EXPECT_EQ(pack_state.freq[kRoot], kFrequencyLimit / 2);
  EXPECT_EQ(pack_state.freq['z' + kLeafOffset], 0);  // a leaf of weight 1 drops to 0
}

}  // namespace
}  // namespace ravel::installer
