// Today's date and the time of day for the engine: the system's local time
// unless a clock has been installed (tests and the program's fixed clock).
#include "engine/clock.h"

#include <ctime>
#include <utility>

namespace engine {

namespace {

struct ClockState {
  std::function<DateTime()> clock;  // empty: the system clock
};

ClockState g_clock;

DateTime SystemNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

}  // namespace

DateTime Now() { return g_clock.clock ? g_clock.clock() : SystemNow(); }

void SetClock(std::function<DateTime()> clock) { g_clock.clock = std::move(clock); }

}  // namespace engine
