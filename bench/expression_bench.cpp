// The selection MID$(CITY,1,6).EQ."BOSTON".AND.AMOUNT>100, compiled once
// and evaluated over 1,000,000 record buffers, against the same test
// written directly in C++ in the same run. Goal: the compiled evaluation
// within 4 times the hand-written test, with no heap allocation per
// evaluation (every allocation of the program is counted).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expression.h"
#include "engine/fields.h"
#include "engine/number_text.h"

namespace {
// Running count of allocations, raised by the operator new below; main takes the difference of two
// readings around the compiled loop. It starts at zero before kFields is built, so allocations
// made during startup are counted too.
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces the global operator new for the whole program, library code included. malloc(0) may
// return null, which would look like a failure here, so an empty request asks for one byte.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::size_t kRecords = 1'000'000;
constexpr std::size_t kCityWidth = 20;
constexpr std::size_t kAmountWidth = 10;
constexpr std::size_t kRecordLength = 1 + kCityWidth + kAmountWidth;

// Offsets count from the deletion flag at 0: CITY starts at 1 and AMOUNT at 21. MakeRecords and
// HandWritten rely on the same layout.
const std::vector<engine::FieldDesc> kFields = {
    {"CITY", 'C', 1, kCityWidth, 0},
    {"AMOUNT", 'N', 1 + kCityWidth, kAmountWidth, 2},
};

// The fixed seed gives the same records in every run.
std::string MakeRecords() {
  const char* cities[] = {"Boston", "BOSTON HEIGHTS", "Bostonia", "Chicago", "boston", "Denver", "Bost"};
  std::mt19937 random(1989);
  std::string all;
  all.reserve(kRecords * kRecordLength);
  char amount[32];
  for (std::size_t i = 0; i < kRecords; ++i) {
    std::string city = cities[random() % 7];
    city.resize(kCityWidth, ' ');
    // Amounts run from 0.00 to 199.99, so the text is exactly 10 characters; 100.00 itself fails
    // the test.
    std::snprintf(amount, sizeof amount, "%10.2f", static_cast<double>(random() % 20000) / 100.0);
    all += ' ';
    all += city;
    all.append(amount, kAmountWidth);
  }
  return all;
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first six bytes of CITY are folded to capitals, so "Bostonia" matches, while "Bost" fails at
// its first padding blank. The amount is converted only when the city matches.
bool HandWritten(std::string_view record) {
  static constexpr std::string_view kBoston = "BOSTON";
  std::string_view city = record.substr(1, 6);
  for (std::size_t i = 0; i < kBoston.size(); ++i)
    if (Fold(city[i]) != kBoston[i]) return false;
  return engine::TextToNumber(record.substr(1 + kCityWidth, kAmountWidth)) > 100;
}

template <typename Test>
double Seconds(Test test) {
  auto start = std::chrono::steady_clock::now();
  test();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::string records = MakeRecords();
  std::string code;
  std::string type;
  if (engine::CompileWithFields(kFields, "MID$(CITY,1,6).EQ.\"BOSTON\".AND.AMOUNT>100", code, type) != 0) {
    std::fprintf(stderr, "the selection did not compile\n");
    return 1;
  }
  std::size_t compiled_hits = 0;
  std::size_t direct_hits = 0;
  std::string result;
  result.reserve(16);
  long allocations = 0;
  double best_compiled = 1e9;
  double best_direct = 1e9;
  for (int round = 0; round < 3; ++round) {
    compiled_hits = 0;
    direct_hits = 0;
    long before = g_allocations.load();
    // The fastest of three rounds is kept, which leaves out rounds slowed by other work on the
    // machine.
    best_compiled = std::min(best_compiled, Seconds([&] {
      for (std::size_t i = 0; i < kRecords; ++i) {
        // A view into the buffer; a string copy here could allocate and spoil the count.
        std::string_view record(records.data() + i * kRecordLength, kRecordLength);
        engine::EvaluateCode(code, static_cast<double>(i + 1), record, result);
        compiled_hits += result.size() == 1 && result[0] == 'T';
      }
    }));
    // Read before the hand-written loop, so only the compiled loop counts. Rounds 1 and 2 remain,
    // hence 2 * kRecords evaluations in the report.
    if (round > 0) allocations += g_allocations.load() - before;  // round 0 lets the buffers grow
    best_direct = std::min(best_direct, Seconds([&] {
      for (std::size_t i = 0; i < kRecords; ++i)
        direct_hits += HandWritten(std::string_view(records.data() + i * kRecordLength, kRecordLength));
    }));
  }
  // The times compare only if both tests select the same number of records.
  if (compiled_hits != direct_hits) {
    std::fprintf(stderr, "the two tests disagree: %zu and %zu records\n", compiled_hits, direct_hits);
    return 1;
  }
  // A missed goal is only printed; the exit code stays 0.
  double ratio = best_compiled / best_direct;
  std::printf("records            %zu (%zu selected)\n", kRecords, compiled_hits);
  std::printf("compiled selection %.1f ns per record\n", best_compiled * 1e9 / kRecords);
  std::printf("hand-written test  %.1f ns per record\n", best_direct * 1e9 / kRecords);
  std::printf("ratio              %.2f (goal: at most 4) %s\n", ratio, ratio <= 4 ? "met" : "MISSED");
  std::printf("allocations        %ld in %zu evaluations after the first round (goal: 0) %s\n", allocations,
              2 * kRecords, allocations == 0 ? "met" : "MISSED");
  return 0;
}
