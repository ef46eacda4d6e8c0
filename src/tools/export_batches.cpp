// The rows of an export made on helper threads; see export_batches.h.
#include "tools/export_batches.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/expression.h"

namespace tools {

namespace {

// Whose a batch is: the reader's (filling it), a helper's (full: its rows
// to be made and given to the sink), the reader's again (its rows given),
// or nobody's (the helpers are to end).
enum BatchState : int { kFilling = 0, kFull = 1, kMade = 2, kEnd = 3 };

constexpr std::size_t kBatchBytes = 1024 * 1024;  // the records of a batch
constexpr unsigned kMostHelpers = 4;              // enough to keep up with the reading
constexpr std::size_t kBatchesPerHelper = 2;      // one being made while the other waits

unsigned HelperCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMostHelpers);
}

int WaitWhileFull(const RowBatch& batch) {
  int state = batch.state.load(std::memory_order_acquire);
  while (state == kFull) {
    batch.state.wait(state, std::memory_order_acquire);
    state = batch.state.load(std::memory_order_acquire);
  }
  return state;
}

void SetState(RowBatch& batch, BatchState state) {
  batch.state.store(state, std::memory_order_release);
  batch.state.notify_all();
}

// Makes room for one more row of the most bytes a row takes: the rows
// moved to a buffer twice the size when the one they are in has none.
void MakeRoom(const RowLayout& layout, RowBatch& batch) {
  if (batch.used + layout.row_room <= batch.room) return;
  const std::size_t room = 2 * batch.room + layout.row_room;
  auto rows = std::make_unique_for_overwrite<char[]>(room);
  std::memcpy(rows.get(), batch.rows.get(), batch.used);
  batch.rows = std::move(rows);
  batch.room = room;
}

// Which records of the batch the expression is true for.
void Select(RowBatches& batches, RowBatch& batch) {
  const RowLayout& layout = *batches.layout;
  const std::lock_guard<std::mutex> evaluator(batches.evaluating);
  const char* record = batch.records.get();
  std::string result;
  for (std::size_t n = 0; n < batch.count; ++n, record += layout.record_length) {
    const std::int16_t status = engine::EvaluateCode(layout.where_code, batch.recnos[n],
                                                     std::string_view(record, layout.record_length), result);
    batch.selected[n] = status == 0 && result.size() == 1 && result[0] == 'T';
  }
}

void MakeRows(RowBatches& batches, RowBatch& batch) {
  const RowLayout& layout = *batches.layout;
  const bool selecting = !layout.where_code.empty();
  if (selecting) Select(batches, batch);
  const char* record = batch.records.get();
  batch.used = 0;
  batch.exported = 0;
  for (std::size_t n = 0; n < batch.count; ++n, record += layout.record_length) {
    if (selecting && !batch.selected[n]) continue;
    batch.exported += 1;
    MakeRoom(layout, batch);
    char* const out = batch.rows.get() + batch.used;
    const char* end = WriteRow(layout, std::string_view(record, layout.record_length), batch.marks, out);
    batch.used += static_cast<std::size_t>(end - out);
  }
}

// Gives the batch's rows to the sink once those of every batch before it
// went, unless the sink refused some already.
void GiveRows(RowBatches& batches, const RowBatch& batch) {
  for (std::size_t given = batches.given.load(std::memory_order_acquire); given != batch.sequence;
       given = batches.given.load(std::memory_order_acquire)) {
    batches.given.wait(given, std::memory_order_acquire);
  }
  if (!batches.refused.load(std::memory_order_relaxed) && batch.used != 0 &&
      !(*batches.sink)(std::string_view(batch.rows.get(), batch.used), batches.problem)) {
    batches.refused.store(true, std::memory_order_release);
  }
  batches.given.store(batch.sequence + 1, std::memory_order_release);
  batches.given.notify_all();
}

// A helper: makes the rows of the batches `first`, `first` + `step`, ... in
// turn, as the reader fills them, until told to end.
void Helper(RowBatches& batches, std::size_t first, std::size_t step) {
  for (std::size_t n = first;; n = (n + step) % batches.batches.size()) {
    RowBatch& batch = *batches.batches[n];
    int state = batch.state.load(std::memory_order_acquire);
    while (state != kFull && state != kEnd) {
      batch.state.wait(state, std::memory_order_acquire);
      state = batch.state.load(std::memory_order_acquire);
    }
    if (state == kEnd) return;
    MakeRows(batches, batch);
    GiveRows(batches, batch);
    SetState(batch, kMade);
  }
}

// Hands the batch to the helpers.
void FillBatch(RowBatches& batches, RowBatch& batch) {
  batch.sequence = batches.filled++;
  SetState(batch, kFull);
}

// Makes batch `n` the reader's again once its rows went to the sink; false
// with `problem` set when the sink has refused rows.
bool TakeBatch(RowBatches& batches, std::size_t n, std::string& problem) {
  RowBatch& batch = *batches.batches[n];
  if (WaitWhileFull(batch) == kMade) batches.exported += static_cast<double>(batch.exported);
  batch.count = 0;
  batch.exported = 0;
  batch.used = 0;
  SetState(batch, kFilling);
  if (!batches.refused.load(std::memory_order_acquire)) return true;
  problem = batches.problem;
  return false;
}

}  // namespace

char* WriteRow(const RowLayout& layout, std::string_view record, RecordMarks& marks, char* out) {
  MarkRecord(record, marks);
  out = WriteCells(layout.cells.data(), layout.cells.size(), layout.utf8, record, marks, out);
  *(out - 1) = '\r';  // the comma after the last field
  *out++ = '\n';
  return out;
}

bool StartRowBatches(RowBatches& batches, const RowLayout& layout, const CsvSink& sink) {
  const unsigned helpers = HelperCount();
  batches.layout = &layout;
  batches.sink = &sink;
  batches.capacity = std::max<std::size_t>(1, kBatchBytes / std::max<std::size_t>(1, layout.record_length));
  batches.batches.clear();
  for (std::size_t n = 0; n < helpers * kBatchesPerHelper; ++n) {
    auto batch = std::make_unique<RowBatch>();
    batch->records = std::make_unique_for_overwrite<char[]>(batches.capacity * layout.record_length);
    batch->recnos = std::make_unique_for_overwrite<double[]>(batches.capacity);
    batch->selected = std::make_unique_for_overwrite<bool[]>(batches.capacity);
    // Room for rows of about the records' size, more made as they need it.
    batch->room = 2 * batches.capacity * layout.record_length;
    batch->rows = std::make_unique_for_overwrite<char[]>(batch->room);
    batches.batches.push_back(std::move(batch));
  }
  batches.current = 0;
  try {
    for (unsigned n = 0; n < helpers; ++n) batches.threads.emplace_back(Helper, std::ref(batches), n, helpers);
  } catch (const std::system_error&) {
    StopRowBatches(batches);
    return false;
  }
  return true;
}

bool AddBatchRecord(RowBatches& batches, std::string_view record, double recno, std::string& problem) {
  RowBatch* batch = batches.batches[batches.current].get();
  if (batch->count == batches.capacity) {
    FillBatch(batches, *batch);
    batches.current = (batches.current + 1) % batches.batches.size();
    if (!TakeBatch(batches, batches.current, problem)) return false;
    batch = batches.batches[batches.current].get();
  }
  const std::size_t length = batches.layout->record_length;
  std::memcpy(batch->records.get() + batch->count * length, record.data(), std::min(record.size(), length));
  batch->recnos[batch->count] = recno;
  batch->count += 1;
  return true;
}

bool FinishRowBatches(RowBatches& batches, std::string& problem) {
  const std::size_t count = batches.batches.size();
  RowBatch& last = *batches.batches[batches.current];
  if (last.count != 0) FillBatch(batches, last);
  // The oldest batch first: the one after the current, round to the current.
  for (std::size_t n = 1; n <= count; ++n) {
    if (!TakeBatch(batches, (batches.current + n) % count, problem)) return false;
  }
  return true;
}

void StopRowBatches(RowBatches& batches) {
  // No helper is left making rows when the batches are told to end.
  for (const auto& batch : batches.batches) WaitWhileFull(*batch);
  for (const auto& batch : batches.batches) SetState(*batch, kEnd);
  for (std::thread& thread : batches.threads) thread.join();
  batches.threads.clear();
}

}  // namespace tools
