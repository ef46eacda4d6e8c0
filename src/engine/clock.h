// The engine's view of today's date and the time of day (header dates,
// DATE$ and TIME$). The system clock by default; the program points it at
// its own clock so that tests with a fixed clock see one time everywhere.
#pragma once

#include <functional>

namespace engine {

struct DateTime {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

DateTime Now();
// nullptr restores the system clock.
void SetClock(std::function<DateTime()> clock);

}  // namespace engine
