// Today's date and the time of day as the print commands and the letters
// write them: "March 5, 1995" and " 9:05 am". Both read the platform's
// clock (the fixed one in tests).
#pragma once

#include <string>

namespace printing {

// The month name, the day without leading zero, ", " and the 4-digit year.
// The month table keeps its old spelling of February.
std::string TodayLongDate();

// "12:mm am" for hour 0, " h:mm am" for 1-11, "12:mm pm" for 12 and
// " h:mm pm" for 13-23 (h - 12).
std::string ClockTime();

}  // namespace printing
