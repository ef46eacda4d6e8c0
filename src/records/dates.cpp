// Date conversions, the date check and long dates through the engine.
#include "records/dates.h"

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "engine/engine.h"
#include "records/field_table.h"
#include "shell/state.h"

namespace records {

namespace {

constexpr int kLongDateColumn = 24;
constexpr int kLongDateAttribute = 0x17;  // light grey on blue
// February is held at 28; CheckDate uses 29 instead in a leap year.
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

bool IsEmptyDate(std::string_view text) { return IsBlank(text) || text == kEmptyDisplayDate; }

// The value of two decimal digits, or -1 when they are not both digits.
int TwoDigits(std::string_view text) {
  // The length test comes first so that both characters exist when they are read. A blank is not a
  // digit, so a part such as "9 " gives -1.
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// The two-digit year's century: 80-99 are 1980-1999, 00-79 are 2000-2079.
int FullYear(int two_digit_year) { return two_digit_year >= 80 ? 1900 + two_digit_year : 2000 + two_digit_year; }

// FullYear yields 1980 to 2079, so 2000 is the one century year CheckDate can pass in, and the 400
// rule makes it a leap year.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Positions `first` (from 1) and the one after it, blanks where the text is
// shorter.
std::string Part(const std::string& text, std::size_t first) {
  std::string part(2, ' ');
  for (std::size_t i = 0; i < 2; ++i) {
    // `first` counts from 1, hence the - 1. Positions past the end stay blank: for "01/05/9",
    // Part(text, 7) gives "9 ", which TwoDigits rejects.
    if (first - 1 + i < text.size()) part[i] = text[first - 1 + i];
  }
  return part;
}

// The expression's opening for a long-date style; empty for other styles.
std::string_view LongDatePrefix(int style) {
  switch (style) {
    case 1: return "Date('A1',";
    case 2: return "Date('A2',";
    case 7: return "Date('A7',";
    default: return "";
  }
}

}  // namespace

std::string ToStoredDate(const std::string& display) {
  if (IsEmptyDate(display)) return std::string(8, ' ');
  const std::string year = Part(display, 7);
  const int yy = TwoDigits(year);
  const char* century = (yy >= 0 && yy < 80) ? "20" : "19";
  return century + year + Part(display, 1) + Part(display, 4);
}

std::string ToDisplayDate(const std::string& stored) {
  if (IsEmptyDate(stored)) return std::string(8, ' ');
  if (stored.find('/') != std::string::npos) return stored;
  return Part(stored, 5) + "/" + Part(stored, 7) + "/" + Part(stored, 3);
}

std::string StoredDateFor(const std::string& display, const std::string& stored) {
  if (display.find('/') == std::string::npos) return display;
  // The stored text is converted again and compared with the shown one: "19500704" gives
  // "07/04/50", so that display brings 1950 back, while "07/05/50" no longer matches and is
  // converted afresh.
  if (!stored.empty() && ToDisplayDate(stored) == display) return stored;
  return ToStoredDate(display);
}

bool CheckDate(const std::string& display) {
  if (IsEmptyDate(display)) return true;
  const int month = TwoDigits(Part(display, 1));
  const int day = TwoDigits(Part(display, 4));
  const int yy = TwoDigits(Part(display, 7));
  // Part looks only at fixed positions, so the size test is what turns away a longer text. The
  // month range must hold before kMonthLengths is indexed.
  bool valid = display.size() == 8 && month >= 1 && month <= 12 && yy >= 0 && day >= 1;
  if (valid) {
    int length = kMonthLengths[month - 1];
    if (month == 2 && IsLeapYear(FullYear(yy))) length = 29;
    valid = day <= length;
  }
  if (!valid) console::Beep();
  return valid;
}

std::string LongDate(const std::string& date, int style) {
  const std::string_view prefix = LongDatePrefix(style);
  // There is no early return: the source then begins with the quoted date, does not compile and
  // ends in the 40 blanks below.
  if (prefix.empty()) console::Beep();
  std::string stored = date.find('/') != std::string::npos ? ToStoredDate(date) : date;
  // For an all-blank date find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased and an empty literal is compiled.
  stored.erase(stored.find_last_not_of(' ') + 1);

  std::string source(prefix);
  source += '"' + stored + "\")";
  std::int16_t status = 0;
  std::string code;
  std::string type;
  engine::CompileExpression(shell::state.data_handle, status, source, code, type);
  if (status != 0 || type == "E") return std::string(40, ' ');

  std::string result;
  engine::EvaluateExpression(status, code, 0.0, record.buffer, result);
  return result + std::string(10, ' ');
}

void ShowLongDate(int row, const std::string& date) {
  console::PutTextAttr(LongDate(date, 2), 0, row, kLongDateColumn, kLongDateAttribute);
}

}  // namespace records
