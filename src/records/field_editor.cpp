// The field editor and the record form's line activation.
#include "records/field_editor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "console/console.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "records/dates.h"
#include "records/field_table.h"
#include "records/number_format.h"
#include "shell/prompt.h"
#include "shell/state.h"
#include "shell/text_page.h"

namespace records {

FieldEditor editor;

namespace {

constexpr int kEditAttribute = 0x70;    // black on grey
constexpr int kShownAttribute = 0x1F;   // bright white on blue
constexpr int kNoticeAttribute = 0x9F;  // blinking bright white on blue
constexpr int kInsRow = 24;
constexpr int kInsColumn = 65;
constexpr char kRule = static_cast<char>(205);  // the row-24 double rule

// Thin underline cursor of the field editor.
constexpr int kCursorStart = 8;
constexpr int kCursorStop = 9;

using platform::key_codes::kBackspace;
using platform::key_codes::kEnter;
using platform::key_codes::kEsc;
using platform::key_codes::kHome;
using platform::key_codes::kLeft;
using platform::key_codes::kRight;
using platform::key_codes::kEnd;
using platform::key_codes::kIns;
using platform::key_codes::kDel;

enum class Outcome { kStay, kLeave };

std::string PaddedTo(std::string text, int width) {
  text.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return text;
}

bool IsDate() { return editor.type == "D"; }
bool IsNumber() { return editor.type == "N"; }

// Positions count characters. On a page of one byte per character each is
// one byte of the buffer; on UTF-8 a character takes one to four bytes, a
// byte that is not UTF-8 counts alone, and the blanks that pad the field
// to its width in bytes are characters too.
const platform::CodePage& Page() { return shell::state.text_page; }

// The byte offset of position `pos` (from 1); the buffer's size past its end.
std::size_t OffsetOf(int pos) {
  if (!Page().utf8) return static_cast<std::size_t>(std::max(pos - 1, 0));
  std::size_t at = 0;
  for (int k = 1; k < pos && at < editor.buffer.size(); ++k) {
    at += platform::CharacterLength(Page(), std::string_view(editor.buffer).substr(at));
  }
  return at;
}

// The bytes of the character at byte offset `at`.
std::size_t LengthAt(std::size_t at) {
  return platform::CharacterLength(Page(), std::string_view(editor.buffer).substr(std::min(at, editor.buffer.size())));
}

// The position of the character at byte offset `at`.
int PositionOf(std::size_t at) {
  if (!Page().utf8) return static_cast<int>(at) + 1;
  int pos = 1;
  for (std::size_t k = 0; k < at && k < editor.buffer.size(); k += LengthAt(k)) ++pos;
  return pos;
}

// The characters of the buffer: its width, on UTF-8 as many as its bytes make.
int Length() { return Page().utf8 ? PositionOf(editor.buffer.size()) - 1 : editor.width; }

// The character at buffer position `pos` (from 1) of a date, which is ASCII.
char& At(int pos) { return editor.buffer[static_cast<std::size_t>(pos - 1)]; }

void ClampCursor() { editor.cursor = std::min(editor.cursor, std::max(Length(), 1)); }

void ShowInsIndicator() {
  if (editor.insert_mode) {
    console::PutTextAttr("INS", 0, kInsRow, kInsColumn, kEditAttribute);
  } else {
    console::PutTextAttr(std::string(3, kRule), 0, kInsRow, kInsColumn, kShownAttribute);
  }
}

void MoveWindowToCursor() {
  const int length = Length();
  if (editor.cursor > length) return;
  if (editor.cursor - editor.window_start < kScrollStep) {
    editor.window_start = std::max(1, editor.window_start - kScrollStep);
    return;
  }
  while (editor.cursor - editor.window_start >= editor.display_width) {
    const bool near_end = length < editor.cursor + kScrollStep;
    editor.window_start += near_end ? length - editor.cursor + 1 : kScrollStep;
  }
}

void ShowCursor() {
  int column = editor.column + editor.cursor - editor.window_start;
  if (editor.cursor > Length()) --column;
  console::Locate(editor.row, column, 1, kCursorStart, kCursorStop);
}

void Redisplay() {
  editor.buffer = PaddedTo(editor.buffer, editor.width);
  MoveWindowToCursor();
  platform::ShownCells shown;
  if (editor.window_start <= Length()) shown = shell::ShownCellsOf(editor.buffer.substr(OffsetOf(editor.window_start)));
  platform::FitCells(shown, editor.display_width);
  console::PutShownAttr(shown, editor.row, editor.column, kEditAttribute);
  ShowCursor();
}

// Removes the character at `pos`; the rest moves left and a blank enters at
// the end.
void DeleteAt(int pos) {
  if (pos < 1 || pos > Length()) return;
  const std::size_t at = OffsetOf(pos);
  editor.buffer.erase(at, LengthAt(at));
  editor.buffer = PaddedTo(editor.buffer, editor.width);
}

bool AlreadyBeforeCursor(char c) {
  return editor.buffer.substr(0, static_cast<std::size_t>(editor.cursor - 1)).find(c) != std::string::npos;
}

// Whether a numeric field takes `c` at the cursor.
bool NumberAccepts(char c) {
  if (c == '.' || c == '-') return !AlreadyBeforeCursor(c);
  return c >= '0' && c <= '9';
}

// Applies the type's rule to a printable key; false when it is refused.
// May move the cursor (over a date's "/") or empty a number. A character of
// several bytes (UTF-8) only goes into a character field.
bool AcceptPrintable(std::string& typed) {
  if (typed.size() > 1) return editor.type == "C";
  char& c = typed[0];
  if (editor.type == "N") {
    const bool accepted = NumberAccepts(c);
    if (editor.cursor == 1 && !editor.insert_mode) editor.buffer.assign(static_cast<std::size_t>(editor.width), ' ');
    return accepted;
  }
  if (editor.type == "D") {
    if (editor.cursor == 3 || editor.cursor == 6) ++editor.cursor;
    return true;
  }
  if (editor.type == "L") {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c == 'Y' || c == 'N' || c == 'T' || c == 'F';
  }
  return editor.type != "M";
}

// Puts a typed character at the cursor, over the one there or, inserting,
// before it. On a one-byte page the field keeps its width by losing its last
// character; on UTF-8 only blanks at the end make room, and a character that
// would not fit in the field's bytes is refused (false), so the field never
// holds part of a character.
bool Place(const std::string& typed) {
  const std::size_t at = OffsetOf(editor.cursor);
  std::string placed = editor.buffer;
  if (editor.insert_mode) {
    placed.insert(at, typed);
  } else {
    placed.replace(at, LengthAt(at), typed);
  }
  const auto width = static_cast<std::size_t>(editor.width);
  if (Page().utf8) {
    while (placed.size() > width && placed.back() == ' ') placed.pop_back();
    if (placed.size() > width) return false;
  }
  editor.buffer = PaddedTo(placed, editor.width);
  return true;
}

void TypePrintable(std::string typed) {
  // Past the last character of a full field a one-byte page overwrites that
  // character; on UTF-8 the field's bytes are full there: refused.
  if (!Page().utf8) ClampCursor();
  char& c = typed[0];
  if (editor.upper_case && typed.size() == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (AcceptPrintable(typed) && editor.cursor <= Length() && Place(typed)) {
    ++editor.cursor;
  } else {
    console::Beep();
  }
  editor.changed = true;
  Redisplay();
}

// A date may only be left when it checks; the long date then shows beside
// it, an invalid one gets the blinking notice and editing goes on. A date
// as the file holds it, untouched, may always be left: it is written back
// as it was.
Outcome TryLeave(const std::string& stored_date) {
  if (!IsDate()) return Outcome::kLeave;
  if (!CheckDate(editor.buffer)) {
    if (!stored_date.empty() && editor.buffer == editor.saved) return Outcome::kLeave;
    const std::string notice = std::string(10, ' ') + "Invalid Date." + std::string(20, ' ');
    console::PutTextAttr(notice, 0, editor.row, editor.column + 11, kNoticeAttribute);
    ShowCursor();
    return Outcome::kStay;
  }
  ShowLongDate(editor.row, StoredDateFor(editor.buffer, stored_date));
  return Outcome::kLeave;
}

void Backspace() {
  ClampCursor();
  if (editor.cursor == 1) {
    console::Beep();
    return;
  }
  --editor.cursor;
  if (IsDate()) {
    if (editor.cursor == 3 || editor.cursor == 6) --editor.cursor;
  } else {
    DeleteAt(editor.cursor);
  }
  Redisplay();
}

void MoveLeft() {
  ClampCursor();
  if (IsDate() && (editor.cursor == 4 || editor.cursor == 7)) --editor.cursor;
  if (editor.cursor > 1) {
    --editor.cursor;
  } else {
    console::Beep();
  }
  Redisplay();
}

void MoveRight() {
  if (editor.cursor < Length()) {
    ++editor.cursor;
    if (IsDate() && (editor.cursor == 3 || editor.cursor == 6)) ++editor.cursor;
  } else {
    console::Beep();
  }
  Redisplay();
}

void MoveToEnd() {
  const auto last = editor.buffer.find_last_not_of(' ');
  const int after = last == std::string::npos ? 1 : PositionOf(last) + 1;
  editor.cursor = std::min(after, std::max(Length(), 1));
  Redisplay();
}

void ToggleInsert() {
  editor.insert_mode = !editor.insert_mode;
  ShowInsIndicator();
  ShowCursor();
}

// Acts on one key that is not an accepted printable character.
Outcome HandleKey(const std::string& key, int code, std::span<const int> exit_keys, const std::string& stored_date) {
  // Asked to quit, every key read is Esc: it must leave even where Esc is
  // an exit key that an invalid date would refuse.
  const bool quitting = platform::QuitRequested() && code == kEsc;
  if (!quitting && std::find(exit_keys.begin(), exit_keys.end(), code) != exit_keys.end()) return TryLeave(stored_date);
  const bool extended = console::IsExtended(key);
  if (!extended) {
    switch (code) {
      case kBackspace: Backspace(); return Outcome::kStay;
      case kEnter: return TryLeave(stored_date);
      case kEsc:
        editor.buffer = editor.saved;
        editor.cursor = 1;
        editor.window_start = 1;
        return Outcome::kLeave;
      default: break;
    }
  } else {
    switch (code) {
      case kHome:
        editor.cursor = 1;
        editor.window_start = 1;
        Redisplay();
        return Outcome::kStay;
      case kLeft: MoveLeft(); return Outcome::kStay;
      case kRight: MoveRight(); return Outcome::kStay;
      case kEnd: MoveToEnd(); return Outcome::kStay;
      case kIns: ToggleInsert(); return Outcome::kStay;
      case kDel:
        if (!IsDate()) DeleteAt(editor.cursor);
        Redisplay();
        return Outcome::kStay;
      default: break;
    }
  }
  console::Beep();
  return Outcome::kStay;
}

// The number a leading part of the text forms: blanks, a sign, digits with
// at most one point; an empty text is 0.
double LeadingNumber(const std::string& text) {
  std::size_t end = text.find_first_not_of(' ');
  if (end == std::string::npos) return 0.0;
  const std::size_t begin = end;
  if (text[end] == '-' || text[end] == '+') ++end;
  bool point = false;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !point))) {
    point = point || text[end] == '.';
    ++end;
  }
  return std::strtod(text.substr(begin, end - begin).c_str(), nullptr);
}

// A number keeps what was typed before the cursor and is reformatted.
void ReformatNumber() {
  if (editor.cursor > 1) editor.buffer.resize(static_cast<std::size_t>(editor.cursor - 1));
  editor.buffer = FormatNumber(LeadingNumber(editor.buffer), editor.width, editor.decimals);
  Redisplay();
}

// A key that types a character: one byte, where 255 is the paragraph mark
// on the PC's own page, but a letter in others (cp1251's "я"); on UTF-8 the
// whole character's bytes.
bool Printable(const std::string& key, int code) {
  if (platform::IsWideKey(key)) return console::TypingCodePage().utf8;
  if (key.size() != 1 || code < 32) return false;
  return code <= 254 || console::TypingCodePage().number != platform::kCp437;
}

void PrepareBuffer(const std::string& text) {
  editor.buffer = text;
  if (IsNumber()) {
    const auto first = editor.buffer.find_first_not_of(' ');
    editor.buffer.erase(0, first == std::string::npos ? editor.buffer.size() : first);
  }
  editor.buffer = PaddedTo(editor.buffer, editor.width);
  if (IsDate()) {
    editor.buffer = PaddedTo(ToDisplayDate(editor.buffer), editor.width);
    for (int pos : {3, 6}) {
      if (pos <= editor.width) At(pos) = '/';
    }
  }
}

}  // namespace

void ResetFieldEditor() { editor = FieldEditor{}; }

void EditField(std::string& buffer, const std::string& type, int width, int decimals, int display_width, int row,
               int column, std::span<const int> exit_keys, bool upper_case, int& key_code,
               const std::string& stored_date) {
  editor.type = type;
  editor.width = std::max(width, 0);
  editor.decimals = decimals;
  editor.display_width = display_width;
  editor.row = row;
  editor.column = column;
  editor.upper_case = upper_case;
  PrepareBuffer(buffer);
  editor.cursor = 1;
  editor.window_start = 1;
  editor.insert_mode = false;
  ShowInsIndicator();
  editor.saved = editor.buffer;
  Redisplay();

  // Typed characters arrive in the data file's code page while a value is
  // edited; the screen shows them through the same page.
  const shell::TypingInTextPage typing;
  for (;;) {
    std::string key;
    int code = 0;
    shell::GetKey(key, code);
    key_code = code;
    if (Printable(key, code)) {
      TypePrintable(key);
    } else if (HandleKey(key, code, exit_keys, stored_date) == Outcome::kLeave) {
      break;
    }
  }
  editor.edited = editor.buffer != editor.saved;
  if (IsNumber()) ReformatNumber();
  buffer = editor.buffer;
}

FormLine ActivateFormLine() {
  FormLine line;
  line.field = field_table.form_offset + field_table.form_line;
  line.row = field_table.form_line + 4;
  const FieldEntry& entry = field_table.entries[static_cast<std::size_t>(line.field)];
  line.type = entry.type;
  line.width = entry.width;
  line.decimals = entry.decimals;
  line.upper_case = entry.type == "L";
  line.display_width = entry.width >= 70 ? kMaxDisplayWidth : entry.width;
  line.buffer = PaddedTo(entry.value, entry.width);
  console::PutShownAttr(shell::ShownPart(line.buffer, 1, line.display_width), line.row, kFormValueColumn,
                        kEditAttribute);
  return line;
}

int EditFormLine(FormLine& line) {
  int key_code = 0;
  FieldEntry& entry = field_table.entries[static_cast<std::size_t>(line.field)];
  const std::string before = line.buffer;
  EditField(line.buffer, line.type, line.width, line.decimals, line.display_width, line.row, kFormValueColumn,
            kFormExitKeys, line.upper_case, key_code, entry.stored);
  // A field the user did not change keeps its text as the file holds it (a
  // number is not reformatted), so that Modify writes back the same bytes.
  if (editor.edited) {
    entry.edited = true;
  } else {
    line.buffer = before;
  }
  return key_code;
}

void DeactivateFormLine(const FormLine& line) {
  field_table.entries[static_cast<std::size_t>(line.field)].value = line.buffer;
  console::PutShownAttr(shell::ShownPart(line.buffer, 1, line.display_width), line.row, kFormValueColumn,
                        kShownAttribute);
}

}  // namespace records
