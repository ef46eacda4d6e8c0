// The pop-up calendar.
#include "calendar/calendar.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "engine/engine.h"
#include "platform/backend.h"

namespace calendar {

// PlaceCalendar writes top and left once per opening and ShowMonth reads them on each page turn,
// so the calendar stays put while the user pages. They keep their values after it closes.
CalendarState calendar_state;

namespace {

constexpr std::size_t kSnapshotBytes = 4000;
constexpr int kInteriorWidth = 30;   // columns l .. l + 29
constexpr int kInteriorHeight = 9;   // rows t .. t + 8
// Six rows cover the longest layout: a 31-day month starting on Saturday needs 6 + 31 = 37 cells,
// two more than five weeks hold.
constexpr int kWeekRows = 6;
constexpr int kDoubleFrame = 2;
constexpr int kGrowFromCentre = 1;
constexpr int kShadow = 8;
constexpr int kWhite = 7;
constexpr int kMagenta = 5;
constexpr int kPgUp = 73;
constexpr int kPgDn = 81;
constexpr int kRecordsWithoutNotice = 30;

constexpr std::array<std::string_view, 12> kMonthNames = {
    " JANUARY   ", " FEBRUARY  ", " MARCH     ", " APRIL     ", " MAY       ", " JUNE      ",
    " JULY      ", " AUGUST    ", " SEPTEMBER ", " OCTOBER   ", " NOVEMBER  ", " DECEMBER  "};
constexpr std::array<int, 12> kDayCounts = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct Shown {
  int month = 1;
  int year = 1980;
};

int Colour(int fg) { return console::Attribute(fg, kMagenta); }

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Two characters as a number: leading blanks skipped, then the digits.
int TwoCharacterNumber(std::string_view text) {
  int value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// The year as number text (a blank for the sign, the digits).
std::string YearText(int year) { return " " + std::to_string(year); }

// Seeds from the clock only while the flag is clear. SeedCalendar sets the flag too, so a fixed
// seed survives the next opening.
void EnsureSeeded() {
  if (calendar_state.seeded) return;
  platform::Backend& clock = platform::Current();
  const platform::DateTime now = clock.Now();
  std::seed_seq seed{now.year, now.month, now.day, now.hour, now.minute, now.second, now.hundredths,
                     static_cast<int>(clock.Milliseconds())};
  calendar_state.generator.seed(seed);
  calendar_state.seeded = true;
}

int RandomUpTo(int highest) {
  return std::uniform_int_distribution<int>(0, highest)(calendar_state.generator);
}

// The ranges keep frame and shadow on an 80 by 25 screen: top 11 puts the shadow in row 21, left
// 49 puts the right frame in column 79. Drawing the top before the left is part of what a fixed
// seed reproduces.
void PlaceCalendar() {
  EnsureSeeded();
  calendar_state.top = 4 + RandomUpTo(7);
  calendar_state.left = 8 + RandomUpTo(41);
}

void DrawFrame(int t, int l) {
  console::FillAttribute(t, l - 2, t + 10, l - 2, kShadow);
  console::DrawWindow(l, t, l + kInteriorWidth - 1, t + kInteriorHeight - 1, "", kDoubleFrame, kGrowFromCentre,
                      kWhite, kMagenta, 0);
  console::FillAttribute(t + 10, l - 1, t + 10, l + 28, kShadow);
}

void ShowRetrievingNotice(int t, int l) {
  console::PutTextAttr("Retrieving Data", 0, t + 4, l + 6, Colour(0));
  console::PutTextAttr(" Please Wait... ", 0, t + 5, l + 6, Colour(30));
  console::Refresh();
}

void DrawHeadings(const Shown& shown, int t, int l) {
  const std::string title =
      std::string(kMonthNames[static_cast<std::size_t>(shown.month - 1)]) + YearText(shown.year) + "  ";
  console::PutTextAttr(title, 0, t - 1, l + 1, Colour(15));
  console::PutTextAttr(" Sun Mon Tue Wed Thu Fri Sat ", 0, t + 1, l + 1, Colour(11));
  // The top frame line of the lower window from ShowMonth lies in row t + 2; these two characters
  // replace its corners so that it joins the sides of the outer frame.
  console::PutTextAttr(std::string(1, static_cast<char>(204)), 0, t + 2, l - 1, Colour(kWhite));
  console::PutTextAttr(std::string(1, static_cast<char>(185)), 0, t + 2, l + kInteriorWidth, Colour(kWhite));
}

// Fills cells of four characters, week by week. March 1995 starts in column 3, so day 1 goes to l
// + 12, and the next row begins at column 0 with day 5.
void DrawDays(const Shown& shown, const DayMarks& marks, int t, int l) {
  const int days = DaysInMonth(shown.month, shown.year);
  int day = 1;
  int column = WeekdayOfFirst(shown.month, shown.year);
  for (int week = 0; week < kWeekRows && day <= days; ++week) {
    for (; column < 7 && day <= days; ++column, ++day) {
      const std::string number = day < 10 ? " " + std::to_string(day) : std::to_string(day);
      const int attribute = marks[static_cast<std::size_t>(day)] != 0 ? Colour(30) : Colour(0);
      console::PutTextAttr("  " + number, 0, t + 3 + week, l + 4 * column, attribute);
    }
    column = 0;
  }
}

void ShowMonth(const Shown& shown, std::int16_t data_handle, double record_count, int date_field) {
  const int t = calendar_state.top;
  const int l = calendar_state.left;
  // Redraws only the day grid, which blanks the previous month's days; the headings follow because
  // this frame passes through row t + 2.
  console::DrawWindow(l, t + 3, l + kInteriorWidth - 1, t + kInteriorHeight - 1, "", kDoubleFrame, 0, kWhite,
                      kMagenta, 0);
  // The notice needs no erasing: it sits in the second and third week rows, which hold seven days
  // in every month, so DrawDays writes over it.
  if (record_count > kRecordsWithoutNotice) ShowRetrievingNotice(t, l);
  DrawHeadings(shown, t, l);
  const DayMarks marks = MarkDays(data_handle, record_count, date_field, shown.month, shown.year);
  DrawDays(shown, marks, t, l);
}

Shown NextMonth(Shown shown) {
  if (++shown.month > 12) {
    shown.month = 1;
    ++shown.year;
  }
  return shown;
}

Shown PreviousMonth(Shown shown) {
  if (--shown.month < 1) {
    shown.month = 12;
    --shown.year;
  }
  return shown;
}

}  // namespace

void ResetCalendar() { calendar_state = CalendarState{}; }

void SeedCalendar(std::uint32_t seed) {
  calendar_state.generator.seed(seed);
  calendar_state.seeded = true;
}

int DaysInMonth(int month, int year) {
  if (month < 1 || month > 12) return 0;
  if (month == 2) return IsLeapYear(year) ? 29 : 28;
  return kDayCounts[static_cast<std::size_t>(month - 1)];
}

int WeekdayOfFirst(int month, int year) {
  int m = month;
  int y = year;
  if (m < 3) {
    m += 12;
    --y;
  }
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year. March 1995 gives 1 + 6 + 2 + 1995 + 498 - 19 + 4 + 1 = 2488, and
  // 2488 % 7 = 3, Wednesday.
  const int w = (1 + 2 * m + 3 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400 + 1) % 7;
  return w < 0 ? w + 7 : w;
}

DayMarks MarkDays(std::int16_t data_handle, double record_count, int date_field, int month, int year) {
  DayMarks marks{};
  if (date_field <= 0) return marks;
  const std::string year_text = YearText(year);
  const std::string two_digit_year = year_text.substr(year_text.size() - 2);
  std::string record;
  std::string name;
  std::string value;
  for (double recno = 1; recno <= record_count; ++recno) {
    std::int16_t status = 0;
    engine::ReadRecord(data_handle, status, recno, record);
    if (status != 0) {
      console::Beep();
      continue;
    }
    std::int16_t field = static_cast<std::int16_t>(date_field);
    engine::GetField(data_handle, status, field, name, value, record);
    if (status != 0 || value.size() < 8) continue;
    // The year is compared as text, the month as a number, so a month stored with a leading blank
    // still matches.
    if (value.substr(2, 2) != two_digit_year || TwoCharacterNumber(value.substr(4, 2)) != month) continue;
    const int day = TwoCharacterNumber(value.substr(6, 2));
    // The range check keeps the index inside the 32 entries. The month's length plays no part: a
    // stored 31 February sets a mark that DrawDays never reads.
    if (day >= 1 && day <= 31) marks[static_cast<std::size_t>(day)] = -1;
  }
  return marks;
}

void ShowCalendar(std::int16_t data_handle, double record_count, int date_field) {
  std::string snapshot(kSnapshotBytes, '\0');
  // Must come before the first drawing, since RestoreScreen puts back what is captured here.
  console::SaveScreen(snapshot);
  PlaceCalendar();
  const platform::DateTime today = platform::Current().Now();
  Shown shown{today.month, today.year};
  DrawFrame(calendar_state.top, calendar_state.left);
  for (;;) {
    ShowMonth(shown, data_handle, record_count, date_field);
    const std::string key = console::ReadKey();
    if (console::IsExtended(key) && console::KeyCode(key) == kPgDn) {
      shown = NextMonth(shown);
    } else if (console::IsExtended(key) && console::KeyCode(key) == kPgUp) {
      shown = PreviousMonth(shown);
    } else {
      break;
    }
  }
  console::RestoreScreen(snapshot);
}

}  // namespace calendar
