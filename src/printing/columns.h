// Print > Record(s) Columns: the selected records side by side, C records
// across (total columns), each laid out by the column file (data-file name
// + ".COL") merged with the record (merge.h). The file has three sections,
// told apart by whether a line's merge replaced a field code:
//
//   SECTION   LINES                                   PRINTED
//   header    up to the first line with a field code  once, at the top, after M blanks
//   body      the next k lines with field codes       per record, in its column
//   trailer   the lines after the body                once, at the end, no margin,
//                                                     merged with the last record read
//
// A row prints each body line of its records cut or padded to the column
// width CW and followed by CS blanks (column spacing), the row's first
// column after M blanks; an empty line ends the row.
#pragma once

namespace printing {

// The command. Without a column file it does nothing at all. A walk that
// cannot start shows the error line; a printer that is not ready its error
// box; then nothing is printed. A failing GetField shows the error line,
// sets the selection's cancel flag and ends the command at once. Esc after
// any record read ends the walk: the partly filled row is dropped and the
// trailer printed. Total columns of 0 (a fresh settings record) count as 1.
void PrintColumns();

}  // namespace printing
