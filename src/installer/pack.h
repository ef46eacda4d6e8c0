// PACK: the installer's packed-file format, its decoder and its packer.
//
// A packed file is a bare bit stream (no header, no length, no checksum), bytes filled from the most
// significant bit down. It is a sequence of symbols, each coded with an adaptive Huffman tree that
// encoder and decoder update identically after every symbol:
//
//   SYMBOL     MEANING
//   0..255     literal byte
//   256        end of stream; the last byte is completed with 0 bits
//   257..628   copy: 257 + 62 * range + (length - 3), followed by copybits[range] distance bits,
//              least significant first; distance = bits + copymin[range]
//
// A copy of length n at distance d repeats the n bytes that start n + d bytes back in a history
// window of kMaxSize bytes. The window starts zero-filled, so a stream that copies from history not
// yet written yields zero bytes.
//
// This module owns one PackState, the model and buffers of the call in progress. It never writes to
// the screen and never ends the program: failures come back as a PackStatus, and the program that
// called it prints PackStatusText and ends with PackExitCode.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ravel::installer {

enum class PackStatus { kOk, kUnexpectedEnd, kNoMemory };

// One line of text for a failure ("UNEXPECTED END OF FILE", "Error allocating memory"), empty for kOk.
const char* PackStatusText(PackStatus status);
// The exit code a program ends with after the failure: 255 for a damaged stream, 1 for memory, 0.
int PackExitCode(PackStatus status);

// Where the coder reads its bytes: Get returns 0..255, or -1 at the end (and ever after).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Get() = 0;
};

// Where the coder writes its bytes. Write errors are not reported back (the installer does not detect
// a full disk).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Put(std::uint8_t byte) = 0;
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(const std::string& bytes) : bytes_(bytes) {}
  int Get() override;

 private:
  const std::string& bytes_;
  std::size_t next_ = 0;
};

class StringSink : public ByteSink {
 public:
  explicit StringSink(std::string& bytes) : bytes_(bytes) {}
  void Put(std::uint8_t byte) override { bytes_.push_back(static_cast<char>(byte)); }

 private:
  std::string& bytes_;
};

// An open stdio file; the caller opens and closes it.
class FileSource : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  int Get() override;

 private:
  std::FILE* file_;
  bool ended_ = false;
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void Put(std::uint8_t byte) override { std::fputc(byte, file_); }

 private:
  std::FILE* file_;
};

// Format constants.
inline constexpr std::array<int, 6> kCopyBits = {4, 6, 8, 10, 12, 14};
inline constexpr int kCopyRanges = static_cast<int>(kCopyBits.size());
inline constexpr int kShortestCopy = 3;
inline constexpr int kLongestCopy = 64;
inline constexpr int kCodesPerRange = kLongestCopy - kShortestCopy + 1;  // 62
inline constexpr int kEndSymbol = 256;
inline constexpr int kFirstCopySymbol = 257;
inline constexpr int kHighestSymbol = kFirstCopySymbol + kCopyRanges * kCodesPerRange - 1;  // 628
inline constexpr int kLeafOffset = kHighestSymbol + 1;                                   // 629
inline constexpr int kHighestNode = 2 * kHighestSymbol + 1;                              // 1257
inline constexpr int kRoot = 1;
inline constexpr int kFrequencyLimit = 2000;
inline constexpr int kHashSize = 16384;
inline constexpr int kNil = -1;

constexpr int CopyRangeSize(int range) { return 1 << kCopyBits[range]; }
constexpr int CopyMin(int range) { return range == 0 ? 0 : CopyMin(range - 1) + CopyRangeSize(range - 1); }
constexpr int CopyMax(int range) { return CopyMin(range) + CopyRangeSize(range) - 1; }
inline constexpr int kMaxDistance = CopyMax(kCopyRanges - 1);    // 21839
inline constexpr int kMaxSize = kMaxDistance + kLongestCopy;    // 21903, the history window
inline constexpr int kDictionaryDistance = CopyMax(0);         // 15: a dictionary copies from near by
inline constexpr int kShortCopyRange = 3;  // a copy of the shortest length reaches no farther than its range

static_assert(kHighestSymbol == 628 && kLeafOffset == 629 && kHighestNode == 1257);
static_assert(CopyMin(5) == 5456 && CopyMax(3) == 1359 && CopyMax(4) == 5455);
static_assert(kMaxDistance == 21839 && kMaxSize == 21903);

// The state of one encode or decode call. Tests may look at it after a call.
struct PackState {
  // Adaptive Huffman tree: nodes 1..628 are internal (root 1), leaf of symbol s is node s + 629.
  std::array<std::int16_t, kHighestNode + 1> freq{};
  std::array<std::int16_t, kHighestNode + 1> up{};
  std::array<std::int16_t, kHighestSymbol + 1> left{};
  std::array<std::int16_t, kHighestSymbol + 1> right{};

  // Bit streams: only the low 8 bits of a buffer matter.
  int output_bit_buffer = 0;
  int output_bit_count = 0;
  int input_bit_buffer = 0;
  int input_bit_count = 0;
  bool input_ended = false;  // the stream ran out in the middle of a symbol
  std::uint32_t bytes_in = 0;
  std::uint32_t bytes_out = 0;

  std::vector<std::uint8_t> buffer;  // history window, a ring of kMaxSize bytes

  // Packer only: hash chains of 3-byte keys, newest at the head.
  std::vector<std::int16_t> head, tail, succ, pred;
  int insert = kShortestCopy;  // next write position in buffer
  bool dictfile = false;       // text of similar lines: copies are looked for near by only
  bool binary = false;         // bytes of 128 or more seen in the first block
  int distance = 0;            // distance of the best match found by the last match
};

extern PackState pack_state;

// Builds the initial tree and clears counters, bit buffers, flags and buffers.
void initialize();

// Unpacks input into output until the end symbol. kUnexpectedEnd when the stream ends first (the bytes
// written so far stay written); kNoMemory when the window cannot be allocated.
PackStatus decode(ByteSource& input, ByteSink& output);

// Packs the whole input into output. kNoMemory when the buffers cannot be allocated (nothing written).
PackStatus encode(ByteSource& input, ByteSink& output);

// Model and bit level.
void update_model(int symbol);
void update_freq(int a, int b);
void output_bit(ByteSink& output, int bit);
void output_code(ByteSink& output, int value, int count);
void flush_bits(ByteSink& output);
void compress(ByteSink& output, int symbol);
int input_bit(ByteSource& input);
int input_code(ByteSource& input, int count);
int uncompress(ByteSource& input);

// Packer steps: hash chains of window positions and the search for the longest copy.
void add_node(int position);
void delete_node(int position);
int match(int position, int depth);
void dictionary();

}  // namespace ravel::installer
