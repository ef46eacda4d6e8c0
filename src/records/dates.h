// Dates on the record screens. A date field stores eight digits CCYYMMDD
// (eight blanks when empty); the screens show and accept MM/DD/YY, the empty
// date being "  /  /  ". Two-digit years 80-99 are 1980-1999 and 00-79 are
// 2000-2079.
//
// A stored date the display form cannot express (1950, 2090) is shown with
// its century dropped; the field table keeps the stored text beside the
// shown value so that such a date comes back unchanged when it was not
// edited (see StoredFieldText in field_table.h).
#pragma once

#include <string>

namespace records {

// The empty date in display form.
inline constexpr const char* kEmptyDisplayDate = "  /  /  ";

// MM/DD/YY to CCYYMMDD; a blank text or the empty display date gives eight
// blanks. Years 80-99 get century 19, 00-79 century 20 (a year that is not
// two digits is taken as century 19, which CheckDate never lets through).
std::string ToStoredDate(const std::string& display);

// CCYYMMDD to MM/DD/YY; a blank text or the empty display date gives eight
// blanks; a text that already holds "/" is returned unchanged.
std::string ToDisplayDate(const std::string& stored);

// Whether an MM/DD/YY text is a date that can be stored: empty, or month,
// day and year all two digits, the month 1-12 and the day within the month
// of the full four-digit year (02/29/00, in 2000, is valid). Beeps when it
// is not.
bool CheckDate(const std::string& display);

// The CCYYMMDD text behind a date shown as `display`: `stored` (the raw
// text the date was loaded from) while `display` still shows it, so an
// unedited 1950 or 2090 keeps its century; otherwise ToStoredDate.
std::string StoredDateFor(const std::string& display, const std::string& stored);

// The date written out by the engine's DATE function: style 1 "January 5,
// 1989", 2 "Thursday January 5, 1989", 7 "01/05/89", followed by 10 blanks.
// `date` is in either form. The expression is compiled against the open
// data file and run on the current record buffer; 40 blanks when it does
// not compile. A blank date compiles but does not evaluate: 10 blanks. Any
// other style beeps and its expression does not compile.
std::string LongDate(const std::string& date, int style);

// Writes LongDate(date, 2) from column 24 of `row` in light grey on blue,
// without moving the cursor: the long date beside a date field.
void ShowLongDate(int row, const std::string& date);

}  // namespace records
