// The bodies of the expression language's functions (instruction 25 and
// the DATE instruction 27). Arguments are on the machine's stack in source
// order, so each body pops them last first. Results are built in place,
// from the popped bytes, or in the evaluator's scratch text; none of them
// allocates once the scratch has grown.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/clock.h"
#include "engine/expression_code.h"
#include "engine/expression_date.h"
#include "engine/expression_machine.h"
#include "engine/number_text.h"

namespace engine::expr {
namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// ---- Numbers ----------------------------------------------------------------

bool Recno(Machine& m) {
  double recno = std::isfinite(m.recno()) ? std::trunc(m.recno()) : 0;
  return m.PushNumber(recno);
}

bool OneNumber(Machine& m, std::uint8_t code) {
  double value = 0;
  if (!m.PopNumber(value)) return false;
  return m.PushNumber(code == kAbs ? std::fabs(value) : std::floor(value));
}

// MAX and MIN give the first argument when the two are equal.
bool Extreme(Machine& m, bool larger) {
  double second = 0;
  double first = 0;
  if (!m.PopNumber(second) || !m.PopNumber(first)) return false;
  bool take_second = larger ? second > first : second < first;
  return m.PushNumber(take_second ? second : first);
}

bool Val(Machine& m) {
  std::string_view text;
  return m.PopText(text) && m.PushNumber(TextToNumber(text));
}

bool Len(Machine& m) {
  std::string_view text;
  return m.PopText(text) && m.PushCount(static_cast<std::uint16_t>(text.size()));
}

bool Asc(Machine& m) {
  std::string_view text;
  if (!m.PopText(text)) return false;
  if (text.empty()) return m.Fail(kNullString);
  return m.PushCount(static_cast<unsigned char>(text[0]));
}

// 1-based position of `needle` in `hay` at or after index `from`; 0 when
// there is none or the needle is empty.
std::uint16_t Position(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty() || from > hay.size()) return 0;
  std::size_t at = hay.find(needle, from);
  return at == std::string_view::npos ? 0 : static_cast<std::uint16_t>(at + 1);
}

bool At(Machine& m) {
  std::string_view hay;
  std::string_view needle;
  return m.PopText(hay) && m.PopText(needle) && m.PushCount(Position(hay, needle, 0));
}

bool Instr(Machine& m, char count) {
  if (count != '2' && count != '3') return m.Fail(kCorruptCode);
  std::string_view needle;
  std::string_view hay;
  if (!m.PopText(needle) || !m.PopText(hay)) return false;
  int start = 1;
  if (count == '3' && !m.PopInt(start)) return false;
  std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  return m.PushCount(Position(hay, needle, from));
}

// ---- Number to text -----------------------------------------------------------

bool StrDollar(Machine& m) {
  double value = 0;
  if (!m.PopNumber(value)) return false;
  char text[kNumberTextMax];
  return m.Push(text, NumberToText(value, text));
}

// STR(number, width, decimals): exactly `width` bytes; the decimals are cut
// from the number-to-text form, never rounded, and the whole part is
// right-aligned in the room before them, losing its leftmost characters
// when it does not fit.
bool Str(Machine& m) {
  int decimals = 0;
  int width = 0;
  double value = 0;
  if (!m.PopInt(decimals) || !m.PopInt(width) || !m.PopNumber(value)) return false;
  if (decimals < 0) decimals = 0;
  if (width < 0) return m.Fail(kBadStringArgument);
  if (width == 0) return m.Push("", 0);
  if (decimals > 0 && width < decimals + 1) return m.Fail(kBadStringArgument);
  char text[kNumberTextMax];
  std::string_view plain(text, NumberToPlainText(value, text));
  std::size_t point = plain.find('.');
  std::string_view whole = plain.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : plain.substr(point + 1);
  std::string& out = m.Scratch();
  std::size_t room = static_cast<std::size_t>(decimals > 0 ? width - decimals - 1 : width);
  if (decimals == 0 && whole.size() == 1) whole = "0";  // magnitudes below 1
  if (whole.size() >= room) {
    out.assign(whole.substr(whole.size() - room));
  } else {
    out.assign(room - whole.size(), ' ');
    out.append(whole);
  }
  if (decimals > 0) {
    out += '.';
    for (int i = 0; i < decimals; ++i)
      out += static_cast<std::size_t>(i) < fraction.size() ? fraction[static_cast<std::size_t>(i)] : '0';
  }
  return m.Push(out);
}

// ---- Clock --------------------------------------------------------------------

bool Time(Machine& m) {
  DateTime now = Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour % 100, now.minute % 100, now.second % 100);
  return m.Push(text, 8);
}

bool Today(Machine& m) {
  char digits[8];
  TodayDigits(digits);
  char text[10] = {digits[4], digits[5], '-', digits[6], digits[7], '-',
                   digits[0], digits[1], digits[2],  digits[3]};
  return m.Push(text, sizeof text);
}

// ---- Character functions --------------------------------------------------------

bool Chr(Machine& m) {
  int code = 0;
  if (!m.PopInt(code)) return false;
  char byte = static_cast<char>(code & 0xFF);
  return m.Push(&byte, 1);
}

// LEFT and RIGHT: n of 0 or less gives "", n past the length all of it.
bool Side(Machine& m, bool left) {
  int count = 0;
  std::string_view text;
  if (!m.PopInt(count) || !m.PopText(text)) return false;
  std::size_t keep = count <= 0 ? 0 : static_cast<std::size_t>(count);
  if (keep > text.size()) keep = text.size();
  return m.PushPart(text, left ? 0 : text.size() - keep, keep);
}

bool ChangeCase(Machine& m, bool upper) {
  char* bytes = nullptr;
  std::size_t length = 0;
  if (!m.TopText(bytes, length)) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (upper && IsLower(bytes[i])) bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
    if (!upper && IsUpper(bytes[i])) bytes[i] = static_cast<char>(bytes[i] - 'A' + 'a');
  }
  return true;
}

// Everything lower-cased, then each word's first letter upper-cased. A
// word starts at a letter, or at an apostrophe (which upper-cases a letter
// right after it); letters and apostrophes continue it, anything else ends
// it: JOHN o'neil-SMITH jr. becomes John O'neil-Smith Jr.
bool Caps(Machine& m) {
  if (!ChangeCase(m, false)) return false;
  char* bytes = nullptr;
  std::size_t length = 0;
  m.TopText(bytes, length);
  bool in_word = false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = bytes[i];
    if (in_word) {
      in_word = IsLower(c) || c == '\'';
    } else if (IsLower(c)) {
      bytes[i] = static_cast<char>(c - 'a' + 'A');
      in_word = true;
    } else if (c == '\'') {
      if (i + 1 < length && IsLower(bytes[i + 1])) {
        ++i;
        bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
      }
      in_word = true;
    }
  }
  return true;
}

bool Trim(Machine& m, bool leading, bool trailing) {
  std::string_view text;
  if (!m.PopText(text)) return false;
  std::size_t first = 0;
  std::size_t last = text.size();
  if (leading)
    while (first < last && text[first] == ' ') ++first;
  if (trailing)
    while (last > first && text[last - 1] == ' ') --last;
  return m.PushPart(text, first, last - first);
}

bool Replicate(Machine& m) {
  int times = 0;
  std::string_view text;
  if (!m.PopInt(times) || !m.PopText(text)) return false;
  if (times < 0 || text.size() * static_cast<std::size_t>(times) > kMaxValue) return m.Fail(kReplicateOverflow);
  std::string& out = m.Scratch();
  out.clear();
  for (int i = 0; i < times; ++i) out.append(text);
  return m.Push(out);
}

bool Space(Machine& m) {
  int count = 0;
  if (!m.PopInt(count)) return false;
  if (count < 0 || static_cast<std::size_t>(count) > kMaxValue) return m.Fail(kSpaceOverflow);
  return m.PushFill(' ', static_cast<std::size_t>(count));
}

// STUFF(s, start, count, r): `count` bytes from `start` replaced by r.
bool Stuff(Machine& m) {
  std::string_view replacement;
  int count = 0;
  int start = 0;
  std::string_view text;
  if (!m.PopText(replacement) || !m.PopInt(count) || !m.PopInt(start) || !m.PopText(text)) return false;
  std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from > text.size()) from = text.size();
  std::size_t removed = count < 0 ? 0 : static_cast<std::size_t>(count);
  if (removed > text.size() - from) removed = text.size() - from;
  if (text.size() - removed + replacement.size() > kMaxValue) return m.Fail(kStackOverflow);
  std::string& out = m.Scratch();
  out.assign(text.substr(0, from));
  out.append(replacement);
  out.append(text.substr(from + removed));
  return m.Push(out);
}

// The pad or fill byte of LPAD, RPAD and STRING$: the first byte of a
// character argument, the low 8 bits of a number. `type` is the letter the
// instruction carries. `empty` tells that a character argument was empty.
bool PadByte(Machine& m, char type, char& byte, bool& empty) {
  empty = false;
  if (type == 'N') {
    int code = 0;
    if (!m.PopInt(code)) return false;
    byte = static_cast<char>(code & 0xFF);
    return true;
  }
  if (type != 'C') return m.Fail(kCorruptCode);
  std::string_view text;
  if (!m.PopText(text)) return false;
  empty = text.empty();
  byte = empty ? ' ' : text[0];
  return true;
}

bool Pad(Machine& m, char type, bool left) {
  char byte = ' ';
  bool empty = false;
  int width = 0;
  std::string_view text;
  if (!PadByte(m, type, byte, empty) || !m.PopInt(width) || !m.PopText(text)) return false;
  if (width < 0 || static_cast<std::size_t>(width) > kMaxValue) return m.Fail(left ? kLpadOverflow : kRpadOverflow);
  auto size = static_cast<std::size_t>(width);
  if (size <= text.size()) return m.PushPart(text, 0, size);
  std::string& out = m.Scratch();
  out.clear();
  if (left) out.append(size - text.size(), byte);
  out.append(text);
  if (!left) out.append(size - text.size(), byte);
  return m.Push(out);
}

bool StringDollar(Machine& m, char type) {
  char byte = ' ';
  bool empty = false;
  int count = 0;
  if (!PadByte(m, type, byte, empty) || !m.PopInt(count)) return false;
  if (empty || count < 0 || static_cast<std::size_t>(count) > kMaxValue) return m.Fail(kStringOverflow);
  return m.PushFill(byte, static_cast<std::size_t>(count));
}

// ---- Record ---------------------------------------------------------------------

bool Deleted(Machine& m) {
  std::string_view record = m.record();
  return m.PushLogical(record.empty() || record[0] == '*');
}

bool Record(Machine& m) { return m.Push(m.record()); }

}  // namespace

bool CallFunction(Machine& m, std::uint8_t code, char extra) {
  switch (code) {
    case kLen: return Len(m);
    case kRecno: return Recno(m);
    case kAbs: case kInt: return OneNumber(m, code);
    case kMax: return Extreme(m, true);
    case kMin: return Extreme(m, false);
    case kVal: return Val(m);
    case kAsc: return Asc(m);
    case kAt: return At(m);
    case kDeleted: return Deleted(m);
    case kStr: return Str(m);
    case kTime: return Time(m);
    case kToday: return Today(m);
    case kChr: return Chr(m);
    case kRight: return Side(m, false);
    case kLeft: return Side(m, true);
    case kUpper: return ChangeCase(m, true);
    case kLower: return ChangeCase(m, false);
    case kCaps: return Caps(m);
    case kTrim: return Trim(m, true, true);
    case kRtrim: return Trim(m, false, true);
    case kLtrim: return Trim(m, true, false);
    case kReplicate: return Replicate(m);
    case kSpace: return Space(m);
    case kSubstr: return Substring(m);
    case kStuff: return Stuff(m);
    case kLpad: return Pad(m, extra, true);
    case kRpad: return Pad(m, extra, false);
    case kStrDollar: return StrDollar(m);
    case kStringDollar: return StringDollar(m, extra);
    case kInstr: return Instr(m, extra);
    case kRecord: return Record(m);
    default: return m.Fail(kCorruptCode);  // IIF is compiled inline; codes above 20 do not exist
  }
}

bool CallDate(Machine& m, char count) {
  if (count < '0' || count > '2') return m.Fail(kCorruptCode);
  std::string_view date;
  std::string_view format = "A7";
  if (count == '2' && !m.PopText(date)) return false;
  if (count >= '1' && !m.PopText(format)) return false;
  char today[8];
  if (count != '2') {
    TodayDigits(today);
    date = std::string_view(today, sizeof today);
  }
  char text[kDateTextMax];
  std::size_t length = 0;
  std::int16_t status = FormatDate(format, date, text, length);
  if (status != 0) return m.Fail(status);
  return m.Push(text, length);
}

}  // namespace engine::expr
