// Memo display on the record form.
#include "records/memo_display.h"

#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "engine/engine.h"
#include "platform/codepage.h"
#include "records/field_editor.h"
#include "shell/state.h"
#include "shell/text_page.h"

namespace records {

// Turns a memo reference into cleaned lines and draws them in the value column of the record form.
// Text is read, split at soft returns and cut to width first; shell::ShownText is applied only
// when a line is drawn. A blank reference, a failed read and an empty text all give no lines, and
// then no value is drawn. Showing a whole memo also adds to the shared count of further rows,
// which the reset clears.
MemoDisplayState memo_display;

namespace {

constexpr int kFirstFormRow = 5;
constexpr int kLastFormRow = 23;
constexpr int kLow = 0x17;   // light grey on blue
constexpr int kHigh = 0x1F;  // bright white on blue
constexpr std::string_view kSoftBreak = "\x8d\n";
constexpr std::string_view kHardBreak = "\r\n";
constexpr std::size_t kBreakBytes = 2;

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// One line as the form shows it: a hard line break as one blank, other
// control characters as blanks, cut to the form's value width in
// characters (in a UTF-8 text all the bytes of each).
std::string ShownLine(std::string_view text) {
  std::string line;
  for (int shown = 0; !text.empty() && shown < kMaxDisplayWidth; ++shown) {
    const std::size_t length = text.starts_with(kHardBreak)
                                   ? kHardBreak.size()
                                   : platform::CharacterLength(shell::state.text_page, text);
    if (static_cast<unsigned char>(text.front()) < 32) {
      line += ' ';
    } else {
      line += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return line;
}

// The status as a number: a blank for its sign, the digits, a blank.
std::string StatusAsNumber(int status) {
  return (status < 0 ? "-" : " ") + std::to_string(status < 0 ? -status : status) + " ";
}

// A message not yet seen (a save's failure shown before the form is drawn
// again) stays: the memo line is left empty instead.
void ShowReadError(int status) {
  if (shell::state.message_pending) return;
  console::ClearWindow(25, 1, 25, 80);
  console::PutTextAttr("ERROR:" + StatusAsNumber(status) + " while displaying MEMO", 0, 25, 1, kLow);
  shell::state.message_pending = true;
  console::Beep();
}

void PutLine(const std::string& line, int row) {
  console::PutShownAttr(shell::ShownCellsOf(line), row, kFormValueColumn, kHigh);
}

// A memo's first line on form line `line`.
void ShowFirstLine(const std::vector<std::string>& lines, int line) {
  if (!lines.empty()) PutLine(lines.front(), line + kFirstFormRow - 1);
}

}  // namespace

// Clears whole_memos as well, so a form that wants whole memos sets it after this call.
void ResetMemoDisplay() { memo_display = MemoDisplayState{}; }

std::size_t MemoLineEnd(std::string_view text, std::size_t at, MemoBreaks breaks) {
  for (std::size_t i = at; i < text.size(); i += platform::CharacterLength(shell::state.text_page, text.substr(i))) {
    const std::string_view two = text.substr(i, kBreakBytes);
    if (two == kSoftBreak || (breaks == MemoBreaks::kSoftAndHard && two == kHardBreak)) return i;
  }
  return std::string_view::npos;
}

std::vector<std::string> SplitMemoText(const std::string& text) {
  const std::string_view view(text);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < view.size() && static_cast<int>(lines.size()) < kMaxMemoLines) {
    const std::size_t end = MemoLineEnd(view, start, MemoBreaks::kSoft);
    if (end == std::string_view::npos) {
      lines.push_back(ShownLine(view.substr(start)));
      break;
    }
    lines.push_back(ShownLine(view.substr(start, end - start)));
    start = end + kBreakBytes;
  }
  return lines;
}

std::vector<std::string> MemoLines(const std::string& reference) {
  if (IsBlank(reference)) return {};
  std::int16_t status = 0;
  std::string text;
  engine::ReadMemo(shell::state.memo_handle, status, reference, text);
  if (status != 0) {
    ShowReadError(status);
    return {};
  }
  return SplitMemoText(text);
}

void ShowMemo(const std::string& reference, int line) { ShowFirstLine(MemoLines(reference), line); }

void ShowMemoText(const std::string& text, int line) { ShowFirstLine(SplitMemoText(text), line); }

void ShowMemoScrolledIn(const std::string& reference, int& rows) {
  if (!memo_display.whole_memos) {
    ShowMemo(reference, kLastFormRow - kFirstFormRow + 1);
    return;
  }
  const std::vector<std::string> lines = MemoLines(reference);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line uses the row already scrolled in; only later lines need a new one.
    if (i > 0) console::ScrollUp(kFirstFormRow, 1, kLastFormRow, 80);
    PutLine(lines[i], kLastFormRow);
  }
  // Three lines give 2; no lines give 0, not -1, which would add a row to the scroll.
  const int further = std::max(static_cast<int>(lines.size()) - 1, 0);
  memo_display.further_rows += further;
  rows -= further;
}

}  // namespace records
