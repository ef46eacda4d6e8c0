// The record form and the DISPLAY RECORD view.
#include "commands/record_form.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "records/dates.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "records/memo_display.h"
#include "records/memo_edit.h"
#include "selection/browse.h"
#include "shell/prompt.h"
#include "shell/state.h"
#include "shell/text_page.h"

namespace records {

namespace {

constexpr int kLow = 0x17;     // light grey on blue
constexpr int kHigh = 0x1F;    // bright white on blue
constexpr int kTitle = 0x70;   // black on grey
constexpr int kFirstFormRow = 5;
constexpr int kLastFormRow = 23;
constexpr char kMemoFileMissing[] = "(memo file missing)";
constexpr std::size_t kSnapshotBytes = 4000;

// Key codes of the display view (all extended but Esc).
using platform::key_codes::kEsc;
using platform::key_codes::kUp;
using platform::key_codes::kPgUp;
using platform::key_codes::kLeft;
using platform::key_codes::kRight;
using platform::key_codes::kDown;
using platform::key_codes::kPgDn;
using platform::key_codes::kCtrlLeft;

int FieldCount() { return std::clamp<int>(shell::state.field_count, 0, kMaxFields); }
int FormLines() { return std::clamp<int>(shell::state.form_lines, 0, kFormLines); }

FieldEntry& Entry(int field) { return field_table.entries[static_cast<std::size_t>(field)]; }

std::string Row(int code) { return std::string(80, static_cast<char>(code)); }

// A file name has columns 12 to 29 of the header; a blank stays before the
// labels of column 31.
constexpr std::size_t kHeaderNameWidth = 18;

// Blanks trimmed on the left, letters upper-cased, cut to its place: a file
// name as the header shows it.
std::string HeaderName(const std::string& name) {
  const auto first = name.find_first_not_of(' ');
  std::string shown = first == std::string::npos ? "" : name.substr(first, kHeaderNameWidth);
  for (char& c : shown) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return shown;
}

// A count with thousands commas right-aligned in `width` places (the
// layouts "#,###,###" and "####,###"); a longer number is not cut.
std::string GroupedCount(double value, int width) {
  const auto whole = static_cast<std::int64_t>(std::max(value, 0.0));
  std::string digits = std::to_string(whole);
  for (int pos = static_cast<int>(digits.size()) - 3; pos > 0; pos -= 3) {
    digits.insert(static_cast<std::size_t>(pos), 1, ',');
  }
  const auto w = static_cast<std::size_t>(width);
  return digits.size() >= w ? digits : std::string(w - digits.size(), ' ') + digits;
}

bool HasMemoField() {
  for (int field = 1; field <= std::clamp<int>(shell::state.field_count, 0, kMaxFields); ++field) {
    if (Entry(field).type == "M" && Entry(field).editable) return true;
  }
  return false;
}

void DrawEditHeader() {
  console::DrawWindow(2, 2, 79, 3, "", 1, 0, 15, 1, 0);
  console::PutText("F2) COPY Last Record", 3, 3);
  console::PutTextAttr("F1) SAVE Record", 0, 2, 3, kHigh);
  console::PutTextAttr("F3) CLEAR Field", 0, 2, 60, kHigh);
  console::PutTextAttr("F4) CLEAR All Fields", 0, 3, 60, kHigh);
  // The memo key is named only where a memo field can use it.
  if (HasMemoField()) console::PutTextAttr("F5 or Ctrl+PgDn) EDIT Memo", 0, 2, 28, kHigh);
}

void DrawDisplayHeader() {
  console::SetColor(7, 1);
  console::ClearScreen();
  console::PutTextAttr(Row(177), 0, 1, 1, kLow);
  console::PutTextAttr(" DISPLAY RECORD ", 0, 1, 31, kTitle);
  console::PutTextAttr(Row(196), 0, 4, 1, kHigh);
  console::PutTextAttr(Row(205), 0, 24, 1, kHigh);

  console::PutTextAttr("INDEX FILE:", 0, 2, 1, kLow);
  console::PutTextAttr("TOTAL RECORDS:", 0, 2, 31, kLow);
  console::PutTextAttr("DATA FIELDS:", 0, 2, 61, kLow);
  console::PutTextAttr("DATA  FILE:", 0, 3, 1, kLow);
  console::PutTextAttr("RECORD LENGTH:", 0, 3, 31, kLow);
  console::PutTextAttr("LAST UPDATE:", 0, 3, 61, kLow);

  const shell::ProgramState& s = shell::state;
  console::PutTextAttr(HeaderName(s.index_name), 0, 2, 12, kHigh);
  console::PutTextAttr(HeaderName(s.data_name), 0, 3, 12, kHigh);
  console::PutTextAttr(GroupedCount(s.record_count, 9), 0, 2, 45, kHigh);
  console::PutTextAttr(GroupedCount(s.record_length, 9), 0, 3, 45, kHigh);
  console::PutTextAttr(GroupedCount(s.field_count, 8), 0, 2, 73, kHigh);
  console::PutTextAttr(s.last_update, 0, 3, 73, kHigh);
}

// Whether any field on the form reaches past column 80 with the values
// shifted to start at horizontal offset `offset`.
bool LongValueReachesPastScreen(int offset) {
  for (int line = 1; line <= FormLines(); ++line) {
    const std::string& value = Entry(line + field_table.form_offset).value;
    const auto last = value.find_last_not_of(' ');
    const int length = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
    if (length > offset + kMaxDisplayWidth - 1) return true;
  }
  return false;
}

// The field lines from the form offset on, one row per field, on cleared
// rows 5-23.
void DrawFieldLines() {
  console::ClearWindow(kFirstFormRow, 1, kLastFormRow, 80);
  memo_display.further_rows = 0;
  const int last = std::min(FieldCount(), field_table.form_offset + kFormLines);
  for (int field = field_table.form_offset + 1; field <= last; ++field) {
    DrawFieldLine(field, field - field_table.form_offset);
  }
}

// Memo lines scrolled in at the bottom put the rows out of step with the
// form offset; this draws them one row per field again.
void RealignFieldLines() {
  if (memo_display.further_rows > 0) DrawFieldLines();
}

// A field line that a forward scroll of `rows` rows brings in on the bottom
// line: a memo there may use further rows and count them against `rows`.
void DrawScrolledInLine(int field, int& rows) {
  FieldEntry& entry = Entry(field);
  std::string kept;
  if (entry.type != "M" || shell::state.memo_handle == 0 || KeptMemoText(field, kept)) {
    DrawFieldLine(field, kFormLines);
    return;
  }
  console::PutTextAttr(entry.name + ":", 0, kLastFormRow, 1, kLow);
  ShowMemoScrolledIn(entry.value, rows);
}

void RedrawLongValues() {
  RealignFieldLines();
  const int offset = field_table.horizontal_offset;
  for (int line = 1; line <= kFormLines; ++line) {
    const int field = line + field_table.form_offset;
    if (field > kMaxFields) break;
    const std::string& value = Entry(field).value;
    const auto last = value.find_last_not_of(' ');
    const int length = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
    if (length > offset + kMaxDisplayWidth - 2) {
      console::PutShownAttr(shell::ShownPart(value, offset, kMaxDisplayWidth), line + 4, kFormValueColumn, kHigh);
    }
  }
}

void ShiftLongValues(int offset) {
  field_table.horizontal_offset = offset;
  RedrawLongValues();
}

void HideCursor() {
  console::Locate(platform::screen.cursor.row, platform::screen.cursor.column, 0);
}

// One key of the display view; false when it leaves.
bool DisplayKey(const std::string& key, int code) {
  const int f = FormLines();
  const int count = FieldCount();
  const int offset = field_table.form_offset;
  const int shift = field_table.horizontal_offset;
  if (!console::IsExtended(key)) {
    if (code == kEsc) return false;
    console::Beep();
    return true;
  }
  switch (code) {
    case kPgUp:
      if (offset > 0) ScrollFormBack(f - 1); else console::Beep();
      break;
    case kPgDn:
      if (f + offset < count) ScrollFormForward(f - 1); else console::Beep();
      break;
    case kUp:
      if (offset > 0) ScrollFormBack(1);
      break;
    case kDown:
      if (f + offset < count) ScrollFormForward(1);
      break;
    case kRight:
      if (LongValueReachesPastScreen(shift)) ShiftLongValues(shift + 1);
      break;
    case kLeft:
      if (shift > 1) ShiftLongValues(shift - 1);
      break;
    case kCtrlLeft:
      if (shift > 1) ShiftLongValues(1);
      break;
    default:
      console::Beep();
      break;
  }
  return true;
}

}  // namespace

void DrawFieldLine(int field, int line) {
  const int row = line + 4;
  FieldEntry& entry = Entry(field);
  console::PutTextAttr(entry.name + ":", 0, row, 1, kLow);
  std::string kept;
  if (entry.type == "M" && KeptMemoText(field, kept)) {
    ShowMemoText(kept, line);
    return;
  }
  if (entry.type == "M" && shell::state.memo_handle != 0) {
    ShowMemo(entry.value, line);
    return;
  }
  if (entry.type == "M" && shell::state.memo_missing) {
    console::PutTextAttr(kMemoFileMissing, 0, row, kFormValueColumn, kHigh);
    return;
  }
  if (entry.type == "D") {
    ShowLongDate(row, StoredDateFor(entry.value, entry.stored));
    entry.value = ToDisplayDate(entry.value);
    console::PutTextAttr(entry.value.substr(0, 8), 0, row, kFormValueColumn, kHigh);
    return;
  }
  console::PutShownAttr(shell::ShownPart(entry.value, 1, kMaxDisplayWidth), row, kFormValueColumn, kHigh);
}

void DrawForm(FormMode mode) {
  if (mode == FormMode::kEdit) {
    DrawEditHeader();
  } else {
    DrawDisplayHeader();
  }
  memo_display.whole_memos = mode == FormMode::kDisplay;
  DrawFieldLines();
}

void ScrollFormForward(int n) {
  while (n > 0 && field_table.form_offset + FormLines() < FieldCount()) {
    console::ScrollUp(kFirstFormRow, 1, kLastFormRow, 80);
    DrawScrolledInLine(field_table.form_offset + FormLines() + 1, n);
    ++field_table.form_offset;
    --n;
  }
}

void ScrollFormBack(int n) {
  if (n > 0 && field_table.form_offset > 0 && memo_display.further_rows > 0) {
    field_table.form_offset -= std::min(n, field_table.form_offset);
    DrawFieldLines();
    return;
  }
  while (n > 0 && field_table.form_offset > 0) {
    console::ScrollDown(kFirstFormRow, 1, kLastFormRow, 80);
    DrawFieldLine(field_table.form_offset, 1);
    --field_table.form_offset;
    --n;
  }
}

void DisplayView() {
  field_table.form_offset = 0;
  std::string snapshot(kSnapshotBytes, '\0');
  console::SaveScreen(snapshot);
  DrawForm(FormMode::kDisplay);
  shell::ShowPrompt(shell::kPromptContinue);
  for (;;) {
    std::string key;
    int code = 0;
    shell::GetKey(key, code);
    if (!DisplayKey(key, code)) break;
  }
  console::RestoreScreen(snapshot);
  HideCursor();
}

void DisplayRecord() {
  if (RequireCurrentRecord() && LoadValues()) DisplayView();
}

}  // namespace records
