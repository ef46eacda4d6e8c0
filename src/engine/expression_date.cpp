// DATE formats and name lists (see expression_date.h).
#include "engine/expression_date.h"

#include <cstdio>
#include <cstring>

#include "engine/clock.h"
#include "engine/status.h"

namespace engine {
namespace {


// Turns a date of eight digits into text in one of ten styles and six language rows, and gives
// today's digits from the engine clock. FormatDate first has ParseFormat pick the row, style and
// padding, then has ParseDate split and check the digits, and last lets DateWriter append the
// pieces to the caller's buffer. The writer checks nothing itself: its table indexes rest on the
// two parsers, and its column widths on a check of the name table at compile time.
struct Language {
  char letter;
  char separator;
  const char* months[12];
  const char* short_months[12];
  const char* days[7];  // Sunday first
  std::size_t month_width;  // the longest month name
  std::size_t day_width;    // the longest weekday name
};

// Names as the program has always printed them, spellings included.
constexpr Language kLanguages[] = {
    {'A', '/',
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
      "November", "December"},
     {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     9, 9},
    {'B', '.',
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
      "November", "December"},
     {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     9, 9},
    {'D', '.',
     {"Januar", "Februar", "M\x84rz", "April", "Mai", "Juni", "Juli", "August", "Septembre", "Octobre",
      "Novembre", "Decembre"},
     {"Jan", "Feb", "M\x84r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
     9, 10},
    {'E', '.',
     {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre",
      "noviembre", "diciembre"},
     {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
     {"domingo", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado"},
     10, 9},
    {'F', '.',
     {"janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre", "octobre",
      "novembre", "decembre"},
     {"jan", "fev", "mar", "avr", "mai", "jun", "jul", "aou", "sep", "oct", "nov", "dec"},
     {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
     9, 8},
    {'I', '.',
     {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre",
      "octtobre", "novembre", "dicembre"},
     {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "oct", "nov", "dic"},
     {"domenica", "lunedi", "martedi", "mercodli", "giovedi", "venerdi", "sabato"},
     9, 8},
};

// The check below runs at compile time, where strlen cannot be relied on as a constant expression.
constexpr std::size_t Length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Name pads to the stored widths, so a changed name with a stale width must stop the build;
// Donnerstag, for one, sets the 10 of row D. Short names must have three bytes because they are
// written without padding.
constexpr bool WidthsAreTheLongestNames() {
  for (const Language& language : kLanguages) {
    std::size_t months = 0;
    std::size_t days = 0;
    for (const char* name : language.months) months = Length(name) > months ? Length(name) : months;
    for (const char* name : language.days) days = Length(name) > days ? Length(name) : days;
    for (const char* name : language.short_months)
      if (Length(name) != 3) return false;
    if (months != language.month_width || days != language.day_width) return false;
  }
  return true;
}
static_assert(WidthsAreTheLongestNames());

// The defaults are what an empty format means: language A, style 0, no padding.
struct Format {
  const Language* language = &kLanguages[0];
  int style = 0;
  bool padded = false;
};

std::int16_t ParseFormat(std::string_view text, Format& format) {
  if (text.empty()) return 0;
  char letter = text[0] >= 'a' && text[0] <= 'z' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
  // Clears the default, so that an unknown letter is noticed below instead of being taken for A.
  format.language = nullptr;
  for (const Language& language : kLanguages)
    if (language.letter == letter) format.language = &language;
  if (format.language == nullptr) return kBadDateFormat;
  if (text.size() >= 2) {
    if (text[1] < '0' || text[1] > '9') return kBadDateFormat;
    format.style = text[1] - '0';
  }
  if (text.size() >= 3) {
    // Unsigned, so that bytes above 127 are refused; as negative chars they would pass the
    // comparison.
    auto third = static_cast<unsigned char>(text[2]);
    // A blank or "!" as third byte therefore pads, while "D" and "d" are bad formats. Bytes after
    // the third are not looked at.
    if (third != 'c' && third > 'C') return kBadDateFormat;
    format.padded = true;
  }
  return 0;
}

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Expects digits only; ParseDate checks the bytes before it calls this.
int Digits(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// Days of the month are not checked against the month's length.
std::int16_t ParseDate(std::string_view text, Date& date) {
  if (text.size() != 8) return kBadDate;
  for (char c : text)
    if (c < '0' || c > '9') return kBadDate;
  date.year = Digits(text.substr(0, 4));
  date.month = Digits(text.substr(4, 2));
  date.day = Digits(text.substr(6, 2));
  if (date.year == 0 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return kBadDate;
  return 0;
}

// 0 Sunday .. 6 Saturday in the Gregorian calendar; a day past the end of
// its month counts on into the next.
int Weekday(const Date& date) {
  // The year is counted from March, which puts a leap day at its end, so January and February
  // belong to the year before. 5 January 1989 gives year 1988, era 4, year_of_era 388, month 10,
  // day_of_year 310, day_of_era 142024 and days 6944; (6944 + 4) % 7 is 4, Thursday.
  int year = date.month <= 2 ? date.year - 1 : date.year;
  int era = year / 400;
  int year_of_era = year - era * 400;
  int month = date.month > 2 ? date.month - 3 : date.month + 9;
  // (153 * month + 2) / 5 is the number of days before the month, counted from March: 0, 31, 61
  // and so on.
  int day_of_year = (153 * month + 2) / 5 + date.day - 1;
  int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  long days = static_cast<long>(era) * 146097 + day_of_era - 719468;  // 0 = 1 January 1970, a Thursday
  // Day 0 is a Thursday, hence + 4. Dates before 1970 can leave a negative remainder, which + 7
  // and the second % 7 bring into 0 to 6.
  return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

// Appends to out without a bounds check or a closing zero. A padded style 2 in row D takes the
// most room, 10 + 1 + 9 + 1 + 2 + 2 + 4 = 29 bytes, within kDateTextMax. Format and date are held
// by reference and must outlive the writer.
class DateWriter {
 public:
  DateWriter(const Format& format, const Date& date, char* out) : format_(format), date_(date), out_(out) {}

  std::size_t Write(std::string_view digits) {
    const Language& language = *format_.language;
    // The index needs the month range 1 to 12 that ParseDate enforces.
    const char* month = language.months[date_.month - 1];
    const char* weekday = language.days[Weekday(date_)];
    switch (format_.style) {
      case 0: Text(digits); break;
      case 1: Name(month, language.month_width); Text(" "); Day(); Text(", "); Year(); break;
      case 2: Name(weekday, language.day_width); Text(" "); Name(month, language.month_width); Text(" ");
              Day(); Text(", "); Year(); break;
      case 3: Name(weekday, language.day_width); Text(" "); Name(month, language.month_width); Text(" ");
              Day(); break;
      case 4: Name(month, language.month_width); Text(" "); Day(); break;
      case 5: Day(); Text(" "); Name(month, language.month_width); Text(" "); Year(); break;
      case 6: Name(month, language.month_width); Text(" "); Year(); break;
      case 7: Two(date_.month); Separator(); Two(date_.day); Separator(); Two(date_.year % 100); break;
      case 8: Text(language.short_months[date_.month - 1]); Text(" "); Day(); Text(", "); Year(); break;
      // Style 9, the only one left, as ParseFormat admits a single digit.
      default: Two(date_.year % 100); Separator(); Two(date_.month); Separator(); Two(date_.day); break;
    }
    return length_;
  }

 private:
  void Text(std::string_view text) {
    std::memcpy(out_ + length_, text.data(), text.size());
    length_ += text.size();
  }
  // With padding, May in a width of 9 is followed by six blanks, so what comes next starts in the
  // same column for each month.
  void Name(const char* name, std::size_t width) {
    std::size_t length = std::strlen(name);
    Text(name);
    if (format_.padded)
      for (; length < width; ++length) Text(" ");
  }
  void Day() {
    if (date_.day < 10) {
      if (format_.padded) Text(" ");
      Number(date_.day);
    } else {
      Two(date_.day);
    }
  }
  void Year() { Number(date_.year); }  // leading zeros dropped
  void Two(int value) {
    char text[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    Text({text, 2});
  }
  void Number(int value) {
    char text[8];
    int written = std::snprintf(text, sizeof text, "%d", value);
    Text({text, static_cast<std::size_t>(written)});
  }
  void Separator() { Text({&format_.language->separator, 1}); }

  const Format& format_;
  const Date& date_;
  char* out_;
  std::size_t length_ = 0;
};

}  // namespace

// The format is checked first, so when both arguments are bad the status is 149. length is set to
// 0 up front and stays so on failure.
std::int16_t FormatDate(std::string_view format, std::string_view date, char* out, std::size_t& length) {
  length = 0;
  Format parsed_format;
  std::int16_t status = ParseFormat(format, parsed_format);
  Date parsed_date;
  if (status == 0) status = ParseDate(date, parsed_date);
  if (status != 0) return status;
  length = DateWriter(parsed_format, parsed_date, out).Write(date);
  return 0;
}

std::int16_t FormatDate(std::string_view format, std::string_view date, std::string& out) {
  char text[kDateTextMax];
  std::size_t length = 0;
  std::int16_t status = FormatDate(format, date, text, length);
  // On failure length is 0, so this empties out and takes nothing from text, which is not filled
  // then.
  out.assign(text, length);
  return status;
}

void TodayDigits(char out[8]) {
  DateTime now = Now();
  char text[16];
  // The remainders keep each part to its width, so for values not below zero the text is exactly 8
  // digits. out gets no closing zero.
  std::snprintf(text, sizeof text, "%04d%02d%02d", now.year % 10000, now.month % 100, now.day % 100);
  std::memcpy(out, text, 8);
}

}  // namespace engine
