// The engine's two conversions between numbers and their text, shared by
// the expression evaluator (numeric results, STR$, STR, VAL, numeric and
// memo fields, number literals) and the index (numeric keys).
//
// Number to text: a blank for zero and positive numbers or "-" for
// negative ones, then the digits with at most 16 significant digits, no
// leading zero before the point (".5"), no trailing zeros after it and no
// point for whole numbers. Magnitudes of 1E16 and more, or below 1E-10, are
// written in exponent form: the significant digits with a point after the
// first (none when there is only one), "E", the exponent's sign and at
// least two exponent digits (" 1.5E+20", "-2E-12"). Infinities and NaN
// give " INF", "-INF" and " NAN".
//
// Text to number: blanks, tabs and line feeds anywhere are skipped; then an
// optional sign, digits with at most one decimal point and an optional
// exponent (E or D in either case, optional sign, digits). Reading stops at
// the first byte that cannot continue the number; no digits give 0.
//
// Neither conversion allocates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Room for any text NumberToText or NumberToPlainText writes.
constexpr std::size_t kNumberTextMax = 400;

// Writes the number-to-text form into `out` (at least kNumberTextMax bytes)
// and returns its length.
std::size_t NumberToText(double value, char* out);
// The same into a string (resized to the text).
void NumberToText(double value, std::string& out);

// The number-to-text form without the exponent form: every digit written
// out in place (at most 16 significant ones, zeros beyond them), so that
// fixed-width layouts can cut it at the point. Infinities and NaN are
// written as by NumberToText.
std::size_t NumberToPlainText(double value, char* out);

// The text-to-number rule.
double TextToNumber(std::string_view text);

}  // namespace engine
