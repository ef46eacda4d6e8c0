// The letter merge: see merge.h.
#include "printing/merge.h"

#include <cstdint>
#include <string_view>

#include "engine/engine.h"
#include "platform/backend.h"
#include "printing/today.h"
#include "records/field_table.h"
#include "selection/selection.h"
#include "shell/prompt.h"
#include "shell/state.h"
#include "shell/text_page.h"

namespace printing {
namespace {

constexpr std::string_view kOpenMark = "*#";
constexpr std::string_view kCloseMark = "#*";
// Codes are told apart by their first seven characters, upper-cased.
constexpr std::size_t kKeyLength = 7;
constexpr std::size_t kDateBlanks = 10;
constexpr std::size_t kNoDateBlanks = 40;

// The sixth character is the digit of the engine's date form and the seventh the bracket;
// Replacement relies on both places.
constexpr std::string_view kFieldDateKeys[] = {"@DATE1(", "@DATE2(", "@DATE7("};

// Changes the letters a to z alone, whatever the locale; accented characters in names must match
// exactly.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCased(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

std::string WithoutTrailingBlanks(std::string text) {
  // For a text of blanks alone, find_last_not_of gives npos, and npos + 1 is 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool SameName(const std::string& a, const std::string& b) { return UpperCased(a) == UpperCased(b); }

bool IsFieldDateKey(const std::string& key) {
  for (std::string_view k : kFieldDateKeys) {
    if (key == k) return true;
  }
  return false;
}

std::string TwoDigits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// Today as the system gives it: MM-DD-YYYY.
std::string TodayWithHyphens() {
  const platform::DateTime now = platform::Current().Now();
  return TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + std::to_string(now.year);
}

// kUnknown and kFailed both end the merge of the line; they differ in that kFailed has already
// shown an error.
enum class Lookup { kFound, kUnknown, kFailed };

// The first field whose name is `wanted` (any case): its number and text.
// kFailed after a GetField failure (the error line is showing).
Lookup FindField(const std::string& wanted, const std::string& record, int& number, std::string& text) {
  shell::ProgramState& s = shell::state;
  for (int n = 1; n <= s.field_count; ++n) {
    std::int16_t field = static_cast<std::int16_t>(n);
    std::string name;
    // Fields are read in number order until the name matches, so a failure on an earlier field
    // ends the search even if the wanted one comes later.
    engine::GetField(s.data_handle, s.status, field, name, text, record);
    if (s.status != 0) {
      shell::ShowError(s.status);
      return Lookup::kFailed;
    }
    // Names may come padded with blanks or NULs. The length 2 is needed because a plain C string
    // would end at the NUL. The wanted name is not trimmed, so "LAST " matches nothing.
    name.erase(name.find_last_not_of(std::string(" \0", 2)) + 1);
    if (SameName(name, wanted)) {
      number = n;
      return Lookup::kFound;
    }
  }
  return Lookup::kUnknown;
}

bool IsDateField(int number) {
  // Keeps the index inside the field table, whose entries count from 1.
  if (number < 1 || number > records::kMaxFields) return false;
  return records::field_table.entries[static_cast<std::size_t>(number)].type == "D";
}

// The text a field code stands for.
platform::ShownCells FieldText(int number, const std::string& text, const std::string& record) {
  // Dates are handled before the letter type is looked at, so a " FORM " letter also gets the long
  // form.
  if (IsDateField(number)) return platform::PlainCells(EngineDate("A2", text, record));
  if (shell::state.letter_type == " FORM ") return FullWidth(text);
  return shell::ShownCellsOf(WithoutTrailingBlanks(text));
}

// The replacement of the code that opens at `open` in `line`; false when
// the merge of the line ends there. `by_field` tells a field's value.
bool Replacement(const std::string& line, std::size_t open, const std::string& code, const std::string& record,
                 platform::ShownCells& replacement, bool& by_field) {
  // "@mmddyyyy" is cut to "@MMDDYY" and matches, while "@DATE" and "@TIME" must be the whole code:
  // "@DATES" is looked up as a field name.
  const std::string key = UpperCased(code.substr(0, kKeyLength));
  by_field = false;
  if (key == "@DATE") {
    replacement = platform::PlainCells(TodayLongDate());
    return true;
  }
  if (key == "@MMDDYY") {
    replacement = platform::PlainCells(TodayWithHyphens());
    return true;
  }
  if (key == "@TIME") {
    replacement = platform::PlainCells(ClockTime());
    return true;
  }
  std::string wanted = code;
  if (IsFieldDateKey(key)) {
    // The name runs from behind "(" to the first ")" after the opening mark.
    const std::size_t name_start = open + kOpenMark.size() + kKeyLength;
    const std::size_t paren = line.find(')', open);
    wanted = line.substr(name_start, paren == std::string::npos ? std::string::npos : paren - name_start);
  }
  int number = 0;
  std::string text;
  // by_field is still false here, so a code that was not replaced does not count as a field.
  if (FindField(wanted, record, number, text) != Lookup::kFound) return false;
  by_field = true;
  // key[5] is the digit: "@DATE7(" gives the form "A7".
  replacement = IsFieldDateKey(key) ? platform::PlainCells(EngineDate(std::string{'A', key[5]}, text, record))
                                     : FieldText(number, text, record);
  return true;
}

}  // namespace

platform::ShownCells FullWidth(const std::string& stored) {
  return shell::ShownPart(stored, 1, static_cast<int>(stored.size()));
}

void MergeLine(const std::string& line, const std::string& record, platform::ShownCells& merged, bool& field_code) {
  field_code = false;
  merged = {};
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = line.find(kOpenMark, from);
    // The search starts behind the opening mark, so the "*" of "*#*" cannot serve both marks. In
    // "Hi *#LAST#*!" open is 3 and close 9, which makes the code 4 characters long.
    const std::size_t close = open == std::string::npos ? open : line.find(kCloseMark, open + kOpenMark.size());
    platform::ShownCells replacement;
    bool by_field = false;
    if (close == std::string::npos ||
        !Replacement(line, open, line.substr(open + kOpenMark.size(), close - open - kOpenMark.size()), record,
                     replacement, by_field)) {
      // Copies from the end of the last replaced code, so the text before the code that failed is
      // kept as well.
      platform::AppendCells(merged, std::string_view(line).substr(from));
      return;
    }
    field_code = field_code || by_field;
    platform::AppendCells(merged, std::string_view(line).substr(from, open - from));
    platform::AppendCells(merged, replacement);
    // The scan moves on in the original line, never in the merged text, so an inserted value that
    // looks like a code stays as it is.
    from = close + kCloseMark.size();
  }
}

std::string EngineDate(const std::string& form, const std::string& stored, const std::string& record) {
  const std::string no_date(kNoDateBlanks, ' ');
  const std::string value = WithoutTrailingBlanks(stored);
  // The text is quoted into an expression: one holding a quote cannot be a
  // date and must not become part of the expression.
  if (value.find('"') != std::string::npos) return no_date;
  // The form "A1" and the value 19890105 give Date('A1',"19890105").
  const std::string source = "Date('" + form + "',\"" + value + "\")";
  // A local status: a value that is no date yields blanks and leaves the shell's status and error
  // line alone.
  std::int16_t status = 0;
  std::string code;
  std::string type;
  engine::CompileExpression(shell::state.data_handle, status, source, code, type);
  if (status != 0 || type == "E") return no_date;
  std::string result;
  engine::EvaluateExpression(status, code, 0.0, record, result);
  if (status != 0 || result.empty()) return no_date;
  return result + std::string(kDateBlanks, ' ');
}

bool FieldValuesByPosition(const std::string& record, std::vector<platform::ShownCells>& values) {
  shell::ProgramState& s = shell::state;
  values.clear();
  for (int position = 1; position <= s.field_count && position <= records::kMaxFields; ++position) {
    // Read by position, the entry gives the number of the field shown there: 5 in entry 1 makes
    // field 5 the first value.
    std::int16_t field = records::field_table.entries[static_cast<std::size_t>(position)].display_position;
    std::string name;
    std::string text;
    engine::GetField(s.data_handle, s.status, field, name, text, record);
    if (s.status != 0) {
      shell::ShowError(s.status);
      // FindField does not set this flag; here it tells the caller's job about the failure. The
      // values read so far stay in the vector.
      selection::state.cancel = -1;
      return false;
    }
    values.push_back(FullWidth(text));
  }
  return true;
}

}  // namespace printing
