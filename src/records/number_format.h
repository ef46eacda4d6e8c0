// The number formatter used for numeric fields everywhere in the program:
// the field editor's reformatting, the index rebuild and the criteria
// entry.
#pragma once

#include <string>

namespace records {

// `value` written in exactly `width` characters with `decimals` places,
// right-aligned: the value is moved away from zero by a tenth of the last
// place and then cut (not rounded) to the places, so 1.236 gives "1.23";
// below one unit a "0" (or "-0") stands before the point. A number of 16 or
// more digits (wide fields: N 24.15 is common) is written with the digits a
// double holds, rounded, and zeros after them. A number that does not fit, a
// negative width or negative decimals give "*" characters (as many as the
// width's magnitude).
std::string FormatNumber(double value, int width, int decimals);

}  // namespace records
