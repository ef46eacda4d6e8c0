// The progress screen of Re-Index and Purge: the main frame with a title,
// a scale and a bar of 21 cells on rows 1 to 3, and the records of the job
// scrolling on rows 5 to 23.
#pragma once

#include <cstdint>
#include <string>

namespace maintenance {

constexpr int kBarCells = 21;

// One job's counters: the record count it runs over, how many records make
// one bar update, the records read since the last update, the record lines
// shown so far (0 to 19) and when the screen was last shown (clock
// milliseconds).
struct Progress {
  double record_count = 0;
  double step = 1;
  double since_update = 0;
  int lines = 0;
  std::int64_t shown_at = 0;
};

// The counters of a job over `record_count` records: one bar update every
// record count / 80 records (fraction dropped) above 80 records, else
// every record.
Progress StartProgress(double record_count);

// Cells of the bar after record `recno` of `record_count`: 21 x recno /
// count, halves rounded to the even neighbour (0 for an empty file).
int BarCells(double recno, double record_count);

// Redraws the main frame, blanks rows 1 and 2 and writes `title` ("INDEXING
// FILE", "PURGING RECORDS"), the scale and its percentages, bright white on
// blue.
void ShowProgressScreen(const std::string& title);

// After each record read: counts it and, once a step is full, draws the
// bar for record `recno` on row 1 from column 57.
void UpdateProgress(Progress& progress, double recno);

// Shows the first 80 characters of `record` (deletion flag first) in light
// grey on blue: on rows 5, 6, ... for the first 19 lines, then on row 23
// after rows 5 to 23 have scrolled up by one.
void ShowRecordLine(Progress& progress, const std::string& record);

}  // namespace maintenance
