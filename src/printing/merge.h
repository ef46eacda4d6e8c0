// The letter merge: one line of a letter, label or column file with its
// merge codes "*#" code "#*" replaced by the values of one record, by
// today's date or by the time. Codes (letters in any case):
//
//   CODE               REPLACED BY
//   field name         the field's text: a date field in the long form
//                      "A2" (Thursday January 5, 1989); others at full
//                      width in " FORM " letters, without trailing blanks
//                      in "NORMAL" ones (shell::state.letter_type)
//   @DATE1(field)      the field's text in the engine's date form "A1"
//   @DATE2(field)      ... form "A2"
//   @DATE7(field)      ... form "A7" (01/05/89)
//   @DATE              today's long date, March 5, 1995
//   @MMDDYY...         today as 03-05-1995
//   @TIME              the clock time, " 9:05 am"
//
// A date through the engine is followed by 10 blanks, or is 40 blanks when
// the engine cannot produce it (an empty date among others).
//
// Also here: the field values of a record by browse column position, which
// the label printer and the column report fetch before they merge.
#pragma once

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace printing {

// Merges `line` (CP437 text) for the record buffer `record` (deletion flag
// first) into `merged`, where field values are the cells that show them
// (one for each character, carrying the characters CP437 lacks). The line
// is scanned from the start; each code found is replaced, and the scan goes
// on behind the inserted text, which is never merged again. An unknown
// field name ends the merge: that code and everything after it stay as
// written. A failing GetField shows the error line and ends the merge the
// same way. `field_code` is true when at least one field code or @DATE1( /
// @DATE2( / @DATE7( code was replaced; the codes of today's date and the
// time do not set it.
void MergeLine(const std::string& line, const std::string& record, platform::ShownCells& merged, bool& field_code);

// The engine's Date(form, text) of a field's stored text (trailing blanks
// dropped), evaluated for `record`, followed by 10 blanks; 40 blanks when
// it cannot be produced. `form` is "A1", "A2" or "A7".
std::string EngineDate(const std::string& form, const std::string& stored, const std::string& record);

// A field's stored text at its full width: the cells of its characters,
// padded with blanks to as many cells as it has bytes (a UTF-8 field's
// characters may take fewer).
platform::ShownCells FullWidth(const std::string& stored);

// The texts of the record's fields in the browse window's column order
// (position 1 first), one for each field, at full width. A
// failing GetField shows the error line, sets the selection's cancel flag
// and returns false.
bool FieldValuesByPosition(const std::string& record, std::vector<platform::ShownCells>& values);

}  // namespace printing
