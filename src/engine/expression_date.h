// The DATE function of the expression language: a date of 8 digits
// YYYYMMDD written by a format of up to three bytes (names and separator,
// style 0 to 9, padding) with the month and weekday names of five
// languages (bytes above 127 in code page 437). The letter merge codes use
// it for long dates; it is also reached as DATE(format [, date]) in
// expressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Room for any text FormatDate writes.
constexpr std::size_t kDateTextMax = 48;

// Writes `date` (exactly 8 digits YYYYMMDD, year not 0000, month 01 to 12,
// day 01 to 31) in `format` into `out` (kDateTextMax bytes); `length`
// receives the text's length. The format's first byte is A B D E F or I
// (lower case accepted; empty means A), the optional second a style digit,
// the optional third "c" or any byte up to "C" for padded names and days.
// Returns 0, 148 (bad date) or 149 (bad format); `length` is 0 on failure.
std::int16_t FormatDate(std::string_view format, std::string_view date, char* out, std::size_t& length);
// The same into a string; empty on failure.
std::int16_t FormatDate(std::string_view format, std::string_view date, std::string& out);

// Today's date from the engine clock as 8 digits YYYYMMDD.
void TodayDigits(char out[8]);

}  // namespace engine
