// Print > Selected Record(s): the selected records in index order, one line
// each in the columns of the browse window, 50 lines a page under a page
// header, with the page and line counters on row 25 while it prints.
#pragma once

#include <string>

namespace printing {

constexpr int kReportLinesPerPage = 50;

// The command: checks the printer (the error box and nothing printed when
// it is not ready), shows " Printing Please Wait... " and walks the
// selection. Each page starts with a printer check (not ready: the report
// ends there, without a box), the page header, rules and column header.
// The end of the index prints three empty lines and the end line; Esc, a
// read failure or the last record without an index close the page with its
// form feed instead. A failing start of the walk shows the error line and
// prints nothing. The selection, browse window and current record are left
// as they were; row 25 keeps the printing prompt.
void PrintSelectedRecords();

// The blanks before the page header and the end line: W / 2 - 4 and
// W / 2 - 18, halves rounded to the even neighbour.
int PageHeaderIndent(int width);
int EndLineIndent(int width);

}  // namespace printing
