// PACK: adaptive Huffman coding of literals and copies from a history window (see pack.h).
#include "installer/pack.h"

#include <algorithm>
#include <new>

namespace ravel::installer {

PackState pack_state;

namespace {

// Packer search depths: how many chain entries are tried for the copy at the current position and
// for the look-ahead at the next one, for text and for binary data.
constexpr int kTextDepth = 1000;
constexpr int kBinaryDepth = 200;
constexpr int kTextLookAheadDepth = 50;
constexpr int kBinaryLookAheadDepth = 20;
// The first block read by the packer: the three coded literals and one longest copy.
constexpr int kFirstBlock = kShortestCopy + kLongestCopy;
// More matching line starts than a quarter of the first block mark a dictionary (sorted word list).
constexpr int kDictionaryScore = kFirstBlock / 4;

PackState& S() { return pack_state; }

int Wrap(int position) { return position >= kMaxSize ? position - kMaxSize : position; }

int OtherChild(int parent, int child) {
  return S().left[parent] == child ? S().right[parent] : S().left[parent];
}

}  // namespace

const char* PackStatusText(PackStatus status) {
  switch (status) {
    case PackStatus::kUnexpectedEnd: return "UNEXPECTED END OF FILE";
    case PackStatus::kNoMemory: return "Error allocating memory";
    case PackStatus::kOk: break;
  }
  return "";
}

int PackExitCode(PackStatus status) {
  switch (status) {
    case PackStatus::kUnexpectedEnd: return 255;
    case PackStatus::kNoMemory: return 1;
    case PackStatus::kOk: break;
  }
  return 0;
}

int StringSource::Get() {
  if (next_ >= bytes_.size()) return -1;
  return static_cast<std::uint8_t>(bytes_[next_++]);
}

int FileSource::Get() {
  if (ended_) return -1;
  const int c = std::fgetc(file_);
  if (c == EOF) {
    ended_ = true;
    return -1;
  }
  return c;
}

// ---- Model ----------------------------------------------------------------------------------------

// The tree starts as a complete heap: node i has children 2i and 2i + 1, every node weighs 1, so
// symbols 0..394 have 9-bit codes and 395..628 10-bit codes. The root's weight is set by the first
// update.
void initialize() {
  PackState& s = S();
  s = PackState{};
  for (int i = 2; i <= kHighestNode; ++i) {
    s.up[i] = static_cast<std::int16_t>(i / 2);
    s.freq[i] = 1;
  }
  for (int i = 1; i <= kHighestSymbol; ++i) {
    s.left[i] = static_cast<std::int16_t>(2 * i);
    s.right[i] = static_cast<std::int16_t>(2 * i + 1);
  }
}

// Weights of a and b go up the tree: each parent becomes the sum of its children. When the root
// reaches the limit exactly, every weight is halved (16-bit arithmetic shift), in coder and decoder
// after the same symbol.
void update_freq(int a, int b) {
  PackState& s = S();
  do {
    s.freq[s.up[a]] = static_cast<std::int16_t>(s.freq[a] + s.freq[b]);
    a = s.up[a];
    if (a != kRoot) b = OtherChild(s.up[a], a);
  } while (a != kRoot);
  if (s.freq[kRoot] == kFrequencyLimit) {
    for (int i = 1; i <= kHighestNode; ++i) s.freq[i] = static_cast<std::int16_t>(s.freq[i] >> 1);
  }
}

// Adds one to the symbol's weight and moves heavier nodes up: a node that now outweighs its parent's
// sibling trades places with it.
void update_model(int symbol) {
  PackState& s = S();
  int a = symbol + kLeafOffset;
  ++s.freq[a];
  if (s.up[a] == kRoot) return;
  int ua = s.up[a];
  update_freq(a, OtherChild(ua, a));
  do {
    const int uua = s.up[ua];
    const int b = OtherChild(uua, ua);
    if (s.freq[a] > s.freq[b]) {
      if (s.right[uua] == b) {
        s.right[uua] = static_cast<std::int16_t>(a);
      } else {
        s.left[uua] = static_cast<std::int16_t>(a);
      }
      int c;
      if (s.left[ua] == a) {
        s.left[ua] = static_cast<std::int16_t>(b);
        c = s.right[ua];
      } else {
        s.right[ua] = static_cast<std::int16_t>(b);
        c = s.left[ua];
      }
      s.up[b] = static_cast<std::int16_t>(ua);
      s.up[a] = static_cast<std::int16_t>(uua);
      update_freq(b, c);
      a = b;
    }
    a = s.up[a];
    ua = s.up[a];
  } while (ua != kRoot);
}

// ---- Bit streams ----------------------------------------------------------------------------------

void output_bit(ByteSink& output, int bit) {
  PackState& s = S();
  s.output_bit_buffer = ((s.output_bit_buffer << 1) | (bit ? 1 : 0)) & 0xFF;
  if (++s.output_bit_count == 8) {
    output.Put(static_cast<std::uint8_t>(s.output_bit_buffer));
    s.output_bit_count = 0;
    ++s.bytes_out;
  }
}

// The count low bits of value, least significant first.
void output_code(ByteSink& output, int value, int count) {
  for (int i = 0; i < count; ++i) output_bit(output, (value >> i) & 1);
}

// Completes the last byte with 0 bits.
void flush_bits(ByteSink& output) {
  PackState& s = S();
  if (s.output_bit_count == 0) return;
  output.Put(static_cast<std::uint8_t>(s.output_bit_buffer << (8 - s.output_bit_count)));
  s.output_bit_count = 0;
  ++s.bytes_out;
}

// The next bit, most significant of each byte first. At the end of the stream it sets input_ended
// and gives 0 bits from then on.
int input_bit(ByteSource& input) {
  PackState& s = S();
  if (s.input_bit_count == 0) {
    const int c = s.input_ended ? -1 : input.Get();
    if (c < 0) {
      s.input_ended = true;
      return 0;
    }
    ++s.bytes_in;
    s.input_bit_buffer = c;
    s.input_bit_count = 8;
  }
  --s.input_bit_count;
  const int bit = (s.input_bit_buffer >> 7) & 1;
  s.input_bit_buffer = (s.input_bit_buffer << 1) & 0xFF;
  return bit;
}

// count bits, the first one the least significant of the value.
int input_code(ByteSource& input, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value |= input_bit(input) << i;
  return value;
}

// ---- Symbols --------------------------------------------------------------------------------------

// The path from the root to the symbol's leaf: 1 for each right child, the bit next to the root first.
void compress(ByteSink& output, int symbol) {
  PackState& s = S();
  std::array<std::uint8_t, kHighestNode + 1> path;
  int depth = 0;
  for (int a = symbol + kLeafOffset; a != kRoot; a = s.up[a]) {
    path[depth++] = s.right[s.up[a]] == a ? 1 : 0;
  }
  while (depth > 0) output_bit(output, path[--depth]);
  update_model(symbol);
}

int uncompress(ByteSource& input) {
  PackState& s = S();
  int a = kRoot;
  while (a <= kHighestSymbol) a = input_bit(input) ? s.right[a] : s.left[a];
  const int symbol = a - kLeafOffset;
  update_model(symbol);
  return symbol;
}

// ---- Decoder --------------------------------------------------------------------------------------

namespace {

bool AllocateWindow() {
  try {
    S().buffer.assign(kMaxSize, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A copy never reads outside the window: the distance field is at most kMaxDistance and the length
// at most kLongestCopy, so the source is within kMaxSize bytes behind k.
void CopyFromHistory(int symbol, ByteSource& input, ByteSink& output, int& k) {
  PackState& s = S();
  const int range = (symbol - kFirstCopySymbol) / kCodesPerRange;
  const int length = (symbol - kFirstCopySymbol) % kCodesPerRange + kShortestCopy;
  const int distance = input_code(input, kCopyBits[range]) + CopyMin(range);
  if (s.input_ended) return;
  int from = k - length - distance;
  if (from < 0) from += kMaxSize;
  int to = k;
  for (int i = 0; i < length; ++i) {
    const std::uint8_t byte = s.buffer[from];
    output.Put(byte);
    ++s.bytes_out;
    s.buffer[to] = byte;
    from = Wrap(from + 1);
    to = Wrap(to + 1);
  }
  k = Wrap(k + length);
}

}  // namespace

PackStatus decode(ByteSource& input, ByteSink& output) {
  initialize();
  PackState& s = S();
  if (!AllocateWindow()) return PackStatus::kNoMemory;
  int k = 0;
  for (;;) {
    const int symbol = uncompress(input);
    if (s.input_ended) break;
    if (symbol == kEndSymbol) break;
    if (symbol < kEndSymbol) {
      output.Put(static_cast<std::uint8_t>(symbol));
      ++s.bytes_out;
      s.buffer[k] = static_cast<std::uint8_t>(symbol);
      k = Wrap(k + 1);
    } else {
      CopyFromHistory(symbol, input, output, k);
      if (s.input_ended) break;
    }
  }
  s.buffer = {};
  return s.input_ended ? PackStatus::kUnexpectedEnd : PackStatus::kOk;
}

// ---- Packer ---------------------------------------------------------------------------------------

namespace {

int HashKey(int p) {
  const auto& b = S().buffer;
  return (b[p] ^ (b[Wrap(p + 1)] << 4) ^ (b[Wrap(p + 2)] << 8)) & (kHashSize - 1);
}

bool AllocateChains() {
  PackState& s = S();
  try {
    s.head.assign(kHashSize, kNil);
    s.tail.assign(kHashSize, kNil);
    s.succ.assign(kMaxSize, kNil);
    s.pred.assign(kMaxSize, kNil);
    s.buffer.assign(kMaxSize, 0);
  } catch (const std::bad_alloc&) {
    s.head = {};
    s.tail = {};
    s.succ = {};
    s.pred = {};
    s.buffer = {};
    return false;
  }
  return true;
}

void FreeChains() {
  PackState& s = S();
  s.head = {};
  s.tail = {};
  s.succ = {};
  s.pred = {};
  s.buffer = {};
}

// Range r is the first whose largest distance reaches d.
void CompressCopy(ByteSink& output, int length, int distance) {
  int range = 0;
  while (CopyMax(range) < distance) ++range;
  compress(output, kFirstCopySymbol + kCodesPerRange * range + (length - kShortestCopy));
  output_code(output, distance - CopyMin(range), kCopyBits[range]);
}

}  // namespace

void add_node(int p) {
  PackState& s = S();
  const int key = HashKey(p);
  if (s.head[key] == kNil) {
    s.tail[key] = static_cast<std::int16_t>(p);
    s.succ[p] = kNil;
  } else {
    s.succ[p] = s.head[key];
    s.pred[s.head[key]] = static_cast<std::int16_t>(p);
  }
  s.head[key] = static_cast<std::int16_t>(p);
  s.pred[p] = kNil;
}

// The oldest position leaves its chain: chains keep the newest at the head, so it is the tail.
void delete_node(int p) {
  PackState& s = S();
  const int key = HashKey(p);
  if (s.head[key] == s.tail[key]) {
    s.head[key] = kNil;
  } else {
    s.succ[s.pred[s.tail[key]]] = kNil;
    s.tail[key] = s.pred[s.tail[key]];
  }
}

// The longest earlier copy of the text at n among the first depth entries of n's chain; its distance
// goes to pack_state.distance. A shortest copy is only taken from near by (range 3 for text, 4 for
// binary data); in a dictionary the walk ends at the first candidate beyond range 0.
int match(int n, int depth) {
  PackState& s = S();
  if (n == kMaxSize) n = 0;
  int best = 0;
  int count = 0;
  for (int index = s.head[HashKey(n)]; index != kNil; index = s.succ[index]) {
    if (++count > depth) break;
    if (s.buffer[Wrap(n + best)] != s.buffer[Wrap(index + best)]) continue;
    int length = 0;
    int i = n;
    int j = index;
    while (s.buffer[i] == s.buffer[j] && length < kLongestCopy && j != n && i != s.insert) {
      ++length;
      i = Wrap(i + 1);
      j = Wrap(j + 1);
    }
    int d = n - index;
    if (d < 0) d += kMaxSize;
    d -= length;
    if (s.dictfile && d > kDictionaryDistance) break;
    if (length > best && d <= kMaxDistance &&
        (length > kShortestCopy || d <= CopyMax(kShortCopyRange + (s.binary ? 1 : 0)))) {
      best = length;
      s.distance = d;
    }
  }
  return best;
}

// Counts, for each line feed in the first block, how many leading bytes the next line shares with the
// line before it; a high score marks a dictionary.
void dictionary() {
  PackState& s = S();
  int line_start = 0;
  int score = 0;
  for (int p = 0; p < kFirstBlock - 1; ++p) {
    if (s.buffer[p] != 10) continue;
    int i = line_start;
    int k = p + 1;
    while (k < kMaxSize && s.buffer[i] == s.buffer[k]) {
      ++score;
      ++i;
      ++k;
    }
    line_start = p + 1;
  }
  if (score > kDictionaryScore) s.dictfile = true;
}

namespace {

// Reads the next byte into the window; at the end of the input the window stops counting as full.
void ReadAhead(ByteSource& input, bool& ended, bool& full) {
  PackState& s = S();
  if (ended) return;
  const int c = input.Get();
  if (c < 0) {
    ended = true;
    full = false;
    return;
  }
  s.buffer[s.insert] = static_cast<std::uint8_t>(c);
  ++s.bytes_in;
  if (++s.insert == kMaxSize) {
    s.insert = 0;
    full = true;
  }
}

// Codes the byte at k as a literal or starts a copy there. A copy is not taken when the next position
// has a longer one.
void CodePosition(ByteSink& output, int k, int& copy_left) {
  PackState& s = S();
  const int look_ahead = match(k + 1, s.binary ? kBinaryLookAheadDepth : kTextLookAheadDepth);
  const int length = match(k, s.binary ? kBinaryDepth : kTextDepth);
  if (length < kShortestCopy || length < look_ahead) {
    compress(output, s.buffer[k]);
  } else {
    CompressCopy(output, length, s.distance);
    copy_left = length;
  }
}

}  // namespace

PackStatus encode(ByteSource& input, ByteSink& output) {
  initialize();
  PackState& s = S();
  if (!AllocateChains()) return PackStatus::kNoMemory;

  for (int i = 0; i < kShortestCopy; ++i) {
    const int c = input.Get();
    if (c < 0) {
      compress(output, kEndSymbol);
      flush_bits(output);
      FreeChains();
      return PackStatus::kOk;
    }
    compress(output, c);
    ++s.bytes_in;
    s.buffer[i] = static_cast<std::uint8_t>(c);
  }

  bool ended = false;
  bool full = false;
  s.insert = kShortestCopy;
  while (s.insert < kFirstBlock) {
    const int c = input.Get();
    if (c < 0) {
      ended = true;
      break;
    }
    if (c >= 128) s.binary = true;
    s.buffer[s.insert++] = static_cast<std::uint8_t>(c);
    ++s.bytes_in;
  }
  dictionary();

  int k = kShortestCopy;
  int j = 0;
  int copy_left = 0;
  while (k != s.insert) {
    if (s.dictfile && s.bytes_in % kLongestCopy == 0 && s.bytes_out > 0 && s.bytes_in / s.bytes_out < 2) {
      s.dictfile = false;
    }
    if (full) delete_node(s.insert);
    add_node(j);
    if (copy_left > 0) {
      // Positions inside a copy are not coded.
      --copy_left;
      if (copy_left == 1) copy_left = 0;
    } else {
      CodePosition(output, k, copy_left);
    }
    k = Wrap(k + 1);
    j = Wrap(j + 1);
    ReadAhead(input, ended, full);
  }

  compress(output, kEndSymbol);
  flush_bits(output);
  FreeChains();
  return PackStatus::kOk;
}

}  // namespace ravel::installer
