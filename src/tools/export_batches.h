// The rows of an export made on helper threads while the records are read.
// The records selected are gathered in batches; each full batch is made
// into rows by a helper thread while the next ones are read, and the rows
// of the batches go to the sink in the order the records came. Only for
// rows whose cells all come straight from the record (no memo to read, no
// text the engine must make): making them touches nothing but the batch's
// own bytes and the shared, unchanging layout. A selection expression is
// evaluated there too, by one helper at a time (the engine's evaluator
// works for one caller at a time; the reader evaluates nothing while the
// helpers run). Each helper gives the rows it made to the sink itself, in
// turn: one batch at a time, in order.
//
// There are a fixed number of batches, each of a fixed number of records:
// the memory is the same for a million records as for ten.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/export_csv.h"
#include "tools/export_values.h"

namespace tools {

// How a row is made of a record: its cells, each followed by a comma, the
// last comma becoming CR LF.
struct RowLayout {
  std::vector<Cell> cells;
  Utf8Page utf8;
  std::size_t record_length = 0;
  std::size_t row_room = 0;  // the most bytes one row takes
  std::string where_code;    // the records it is true for; empty: all
};

// Writes the row of `record` at `out` (room for layout.row_room) and
// returns where it ends.
char* WriteRow(const RowLayout& layout, std::string_view record, RecordMarks& marks, char* out);

// One batch: its records, and its rows once made. `state` says whose it is.
struct RowBatch {
  std::unique_ptr<char[]> records;
  std::unique_ptr<double[]> recnos;     // of the records
  std::unique_ptr<bool[]> selected;     // of the records: whether the expression is true
  std::size_t count = 0;
  std::size_t exported = 0;             // the rows made
  std::unique_ptr<char[]> rows;
  std::size_t room = 0;  // the bytes at `rows`
  std::size_t used = 0;
  std::size_t sequence = 0;  // how many batches went before it
  RecordMarks marks;
  std::atomic<int> state{0};
};

struct RowBatches {
  const RowLayout* layout = nullptr;
  const CsvSink* sink = nullptr;
  std::size_t capacity = 0;  // records in a batch
  std::vector<std::unique_ptr<RowBatch>> batches;
  std::vector<std::thread> threads;
  std::size_t current = 0;  // the batch being filled
  std::size_t filled = 0;   // batches handed to the helpers
  std::atomic<std::size_t> given{0};  // batches whose rows went to the sink
  std::atomic<bool> refused{false};   // the sink refused rows: `problem` says why
  std::string problem;
  std::mutex evaluating;  // held by the helper that evaluates the expression
  double exported = 0;    // the rows of the batches taken back
};

// Starts the helper threads; false (nothing left running) when the
// system gives none, and the rows are then to be made as they are read.
bool StartRowBatches(RowBatches& batches, const RowLayout& layout, const CsvSink& sink);

// Adds record `recno` (of layout.record_length bytes) to the rows when
// the expression is true for it; false with `problem` set when the sink
// refused rows.
bool AddBatchRecord(RowBatches& batches, std::string_view record, double recno, std::string& problem);

// Gives the sink the rows of every record added, `batches.exported` then
// their number; false with `problem` set when it refused them.
bool FinishRowBatches(RowBatches& batches, std::string& problem);

// Ends the helper threads (after FinishRowBatches or after a failure).
void StopRowBatches(RowBatches& batches);

}  // namespace tools
