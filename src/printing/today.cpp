// Today's long date and the clock time: see today.h.
#include "printing/today.h"

#include <array>
#include <string_view>

#include "platform/backend.h"

namespace printing {
namespace {

// Spelled so in the month table of the printed dates.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "Febuary", "March",     "April",   "May",      "June",
    "July",    "August",  "September", "October", "November", "December",
};

// Keeps the last two digits with a leading zero: 5 gives "05".
std::string TwoDigits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string TodayLongDate() {
  const platform::DateTime now = platform::Current().Now();
  // A month outside 1-12 falls back to January, which keeps the table index in range.
  const int month = now.month >= 1 && now.month <= 12 ? now.month : 1;
  std::string text(kMonthNames[static_cast<std::size_t>(month - 1)]);
  text += ' ' + std::to_string(now.day) + ", " + std::to_string(now.year);
  return text;
}

std::string ClockTime() {
  const platform::DateTime now = platform::Current().Now();
  const int hour = now.hour;
  const std::string minutes = ":" + TwoDigits(now.minute);
  // Hour 0 needs its own case, since the next branch would print it as " 0".
  if (hour == 0) return "12" + minutes + " am";
  if (hour < 12) return " " + std::to_string(hour) + minutes + " am";
  if (hour == 12) return "12" + minutes + " pm";
  // Hours 13 to 23 arrive here, so 13:05 becomes " 1:05 pm"; noon was taken out above because 12 -
  // 12 would give 0.
  return " " + std::to_string(hour - 12) + minutes + " pm";
}

}  // namespace printing
