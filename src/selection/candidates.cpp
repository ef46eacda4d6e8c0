// The candidates of a selection: misses counted in index order, the pass in
// record order, and the skips.
#include "selection/candidates.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/record_run.h"
#include "selection/selection.h"
#include "shell/state.h"

namespace selection {
namespace {

constexpr std::uint64_t kFewestMisses = 1024;
constexpr std::uint64_t kMissShare = 256;  // misses before the pass: a 256th of the records
constexpr std::uint64_t kBitsPerWord = 64;

std::uint64_t MissesBeforePass(const Candidates& c) {
  if (c.misses_before_pass > 0) return c.misses_before_pass;
  const double count = std::max(shell::state.record_count, 0.0);
  return std::max(kFewestMisses, static_cast<std::uint64_t>(count) / kMissShare);
}

// The bit of record `recno` among those the pass read: false when the
// record lies outside them (or is no whole record number).
bool BitOf(const Candidates& c, double recno, std::size_t& word, std::uint64_t& bit) {
  if (!(recno >= 1 && recno <= c.covered)) return false;
  const auto n = static_cast<std::uint64_t>(recno) - 1;
  if (static_cast<double>(n + 1) != recno) return false;
  word = static_cast<std::size_t>(n / kBitsPerWord);
  bit = std::uint64_t{1} << (n % kBitsPerWord);
  return true;
}

bool CannotPass(const Candidates& c, double recno) {
  std::size_t word = 0;
  std::uint64_t bit = 0;
  return BitOf(c, recno, word, bit) && (c.can_pass[word] & bit) == 0;
}

// Every record in record order, each tested once; the pass ends at the first
// record that cannot be read (past the last one, normally), and the records
// from there on stay candidates.
void MakePass(Candidates& c) {
  c.made = true;
  c.can_pass.clear();
  c.can_pass.reserve(static_cast<std::size_t>(std::max(shell::state.record_count, 0.0)) / kBitsPerWord + 1);
  c.covered = 0;
  std::string record;
  std::int16_t status = 0;
  std::uint64_t n = 0;
  engine::ReadRecordRun(shell::state.data_handle, status, 1, record, [&](double recno) {
    if (n % kBitsPerWord == 0) c.can_pass.push_back(0);
    if (PassesSelection(record, recno)) c.can_pass.back() |= std::uint64_t{1} << (n % kBitsPerWord);
    c.covered = recno;
    ++n;
    return true;
  });
}

}  // namespace

void MatchSelection() {
  if (state.candidates.code == state.code) return;
  ForgetCandidates();
  state.candidates.code = state.code;
}

void ForgetCandidates() {
  Candidates& c = state.candidates;
  const std::uint64_t limit = c.misses_before_pass;
  c = Candidates{};
  c.misses_before_pass = limit;
}

bool ReadIfSelected(double recno, std::string& record, std::int16_t& status) {
  Candidates& c = state.candidates;
  if (CannotPass(c, recno)) {
    status = 0;
    return false;
  }
  engine::ReadRecord(shell::state.data_handle, status, recno, record);
  if (status != 0) return false;
  if (PassesSelection(record, recno)) return true;
  if (!c.made && ++c.misses >= MissesBeforePass(c)) MakePass(c);
  return false;
}

void NoteRecordWritten(double recno) {
  Candidates& c = state.candidates;
  std::size_t word = 0;
  std::uint64_t bit = 0;
  if (BitOf(c, recno, word, bit)) c.can_pass[word] |= bit;
}

}  // namespace selection
