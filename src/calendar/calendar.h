// The pop-up calendar (F7 on the main screen): one month at a random place
// on the screen, opening on the current month of the system date; PgUp and
// PgDn page through the months, any other key closes it and restores the
// screen it covered. Days of the shown month on which a record of the open
// database has its date blink; every page turn scans all records again.
//
// State owned here (one instance): the pseudo-random generator that places
// the calendar, seeded from the clock at the first opening of the run
// (SeedCalendar fixes the seed instead), and where the last opening put
// the calendar's interior.
#pragma once

#include <array>
#include <cstdint>
#include <random>

namespace calendar {

struct CalendarState {
  std::mt19937 generator;
  bool seeded = false;
  int top = 0;    // top row of the interior (4..11)
  int left = 0;   // left column of the interior (8..49)
};

extern CalendarState calendar_state;

// Unseeded again, no position yet.
void ResetCalendar();
// Seeds the generator (tests).
void SeedCalendar(std::uint32_t seed);

// Days of `month` (1..12) in `year`: February has 29 when the year is
// divisible by 4 and either not by 100 or by 400.
int DaysInMonth(int month, int year);
// The weekday of the 1st of `month` in `year`, 0 = Sunday .. 6 = Saturday.
int WeekdayOfFirst(int month, int year);

// Day marks of one month, days 1..31 (entry 0 unused): -1 for a day on
// which a record has its date, 0 otherwise.
using DayMarks = std::array<std::int16_t, 32>;

// Scans records 1..`record_count` of data file `data_handle` for dates in
// `month` of `year`: a record whose date field `date_field` (stored
// YYYYMMDD) has the year's last two digits in characters 3-4 and the month
// in characters 5-6 marks the day in characters 7-8; the century is not
// compared, deleted records count like the others. A record that cannot be
// read beeps once and is skipped. No date field (0 or less): no marks.
DayMarks MarkDays(std::int16_t data_handle, double record_count, int date_field, int month, int year);

// The calendar: `date_field` is the number of the database's first date
// field (0 or less when there is none), `record_count` its number of
// records. Returns when a key other than PgUp or PgDn is pressed, with the
// screen as it was.
void ShowCalendar(std::int16_t data_handle, double record_count, int date_field);

}  // namespace calendar
