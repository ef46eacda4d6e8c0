// The progress screen of Re-Index and Purge: the main frame with a title,
// a scale and a bar of 21 cells on rows 1 to 3, and the records of the job
// scrolling on rows 5 to 23.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace maintenance {

constexpr int kBarCells = 21;

constexpr int kLineRows = 19;  // rows 5 to 23
constexpr std::size_t kLineWidth = 80;

// One job's counters: the record count it runs over, how many records make
// one bar update, the records read since the last update, the record lines
// shown so far (0 to 19) and when the screen was last shown (clock
// milliseconds). The last 19 record lines wait in a ring until the rows
// are drawn: at each bar update and when the job ends, not once per
// record, since a job over many records would spend most of its time
// scrolling rows nobody sees.
struct Progress {
  double record_count = 0;
  double step = 1;
  double since_update = 0;
  int lines = 0;
  std::int64_t shown_at = 0;
  // The line for row 5 + k at ring[(newest + 1 + k) % 19] once full: a
  // record's first bytes, as many as `lengths` says (a copy this cheap is
  // made for every record).
  std::array<std::array<char, kLineWidth>, kLineRows> ring{};
  std::array<std::size_t, kLineRows> lengths{};
  int newest = kLineRows - 1;
  bool pending = false;  // lines came since the rows were drawn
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

// After each record read: counts it and, once a step is full (or at the
// last record), draws the record lines and the bar for record `recno` on
// row 1 from column 57.
void UpdateProgress(Progress& progress, double recno);

// Lists the first 80 characters of `record` (deletion flag first) in light
// grey on blue: on rows 5, 6, ... for the first 19 lines, then on row 23
// with the lines before it one row higher each (the list scrolls up).
void ShowRecordLine(Progress& progress, const std::string& record);

// Draws the record lines not yet on the screen; every job calls it when it
// ends, however it ends.
void DrawRecordLines(Progress& progress);

}  // namespace maintenance
