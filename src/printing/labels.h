// Mailing labels: Print > Mailing List/Labels and Print > Mailing Label....
// A label is the first 10 lines of the label file (data-file name + ".LBL")
// merged with the record (merge.h), or without that file the built-in
// address of the fields in browse column order p1..p7:
//
//   p1 p2            (each without trailing blanks)
//   p4               (as stored)
//   p5, p6 p7        (each without trailing blanks)
//
// Every label line is printed after the left margin.
#pragma once

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace printing {

constexpr int kMaxLabelLines = 10;

// The label of the record buffer `record`: its lines as printed, before
// the margin. False (nothing to print) when a GetField failed: the error
// line shows and the selection's cancel flag is set.
bool BuildLabel(const std::string& record, std::vector<platform::ShownCells>& lines);

// One label for `record`: nothing for an empty or blank buffer (no record); the label built,
// then a printer check (not ready: the printer error box, no line printed),
// then each line after M blanks.
void PrintLabel(const std::string& record);

// Print > Mailing List/Labels: checks the printer (its box and nothing
// printed when not ready), shows "Press Any key to continue." and prints a
// label and three empty lines for every selected record in index order;
// Esc between labels ends the job.
void PrintMailingList();

// Print > Mailing Label...: loads the current record's values and prints
// its label, with no printer check besides the label's own. On an empty
// browse window only a beep: no printer check, nothing printed.
void PrintMailingLabel();

}  // namespace printing
