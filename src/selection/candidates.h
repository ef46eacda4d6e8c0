// The candidates of a selection: the records that can pass it, found by one
// pass through the data file in record order.
//
// The browse window walks the index and reads each entry's record to test
// it; with an index in any other order than the records', every read lands
// at a random place in the data file. When a selection passes few records,
// the walks read many records only to drop them. After walks in index order
// have read so many records that failed the current selection (the larger of
// 1,024 and a 256th of the record count), the candidates are found instead by
// reading every record once in record order, which the block cache serves as
// a sequential read. From then on a walk skips, unread, the entries whose
// records cannot pass, and reads and tests the others exactly as before, so
// it finds the same records in the same order. A selection that passes
// often fills its window long before that many records fail, and never
// makes the pass.
//
// The candidates stay in step with the data file: a record written by Add,
// Modify or Delete Record (F8) becomes a candidate again (NoteRecordWritten),
// and a record beyond those the pass read (added since) always is one. They
// belong to one selection code and one opening of the database: a walk that
// finds another selection code in force forgets them (MatchSelection), and
// so does every opening of the database (ForgetCandidates), which follows
// Purge and Re-Index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace selection {

struct Candidates {
  // The selection code the misses and the pass below belong to.
  std::string code;
  // Records read in index order that failed that selection.
  std::uint64_t misses = 0;
  // Misses before the pass is made; 0 takes the rule above (tests set it).
  std::uint64_t misses_before_pass = 0;
  // The pass: bit r-1 is set when record r can pass; records 1..covered
  // were read by it (0: no pass made).
  std::vector<std::uint64_t> can_pass;
  double covered = 0;
  bool made = false;
};

// At the start of a walk through the index: candidates of another selection
// code than the one in force are forgotten.
void MatchSelection();

// Forgets the candidates and the misses (a new opening of the database).
void ForgetCandidates();

// The selection test for the record of an index entry during a walk: false
// without reading anything when the pass found that record `recno` cannot
// pass; otherwise reads the record into `record` (status 0 or ReadRecord's
// failure in `status`) and, when it was read, gives the selection test's
// result. A record read that fails counts as a miss; the miss that reaches
// the limit makes the pass.
bool ReadIfSelected(double recno, std::string& record, std::int16_t& status);

// Record `recno` was written (or its write was tried): it is read and tested
// again by the next walk that meets it.
void NoteRecordWritten(double recno);

}  // namespace selection
