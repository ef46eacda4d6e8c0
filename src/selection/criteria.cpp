// The criteria entry: condition texts, the operator and combine lists, and
// the criteria box.
#include "selection/criteria.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "console/console.h"
#include "engine/engine.h"
#include "platform/keys.h"
#include "records/dates.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "selection/selection.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace selection {
namespace {

constexpr std::size_t kSnapshotBytes = 4000;
constexpr int kBoxRow = 20;
constexpr int kMaxEntryWidth = 60;
constexpr int kLabel = 0x71;         // blue on light grey
constexpr int kListItem = 0xF1;      // blue on bright white
constexpr int kListHighlight = 0x1F; // bright white on blue
constexpr int kShadow = 8;
constexpr int kNotLogicalWait = 2;

using platform::key_codes::kEnter;
using platform::key_codes::kEsc;
using platform::key_codes::kUp;
using platform::key_codes::kDown;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string RightTrimmed(std::string text) {
  const auto last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

bool IsOrdering(std::string_view op) { return op == ".LT." || op == ".LE." || op == ".GT." || op == ".GE."; }

const records::FieldEntry& Entry(int field) { return records::field_table.entries[static_cast<std::size_t>(field)]; }

// A typed text as a string literal: in double quotes, unless it holds one;
// then in apostrophes or brackets, so that what was typed is compared and
// never read as more of the expression. A text holding all three closing
// delimiters is joined with "+" from double-quoted runs and '"' for each
// double quote.
std::string Quoted(const std::string& text) {
  if (text.find('"') == std::string::npos) return "\"" + text + "\"";
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  if (text.find(']') == std::string::npos) return "[" + text + "]";
  std::string joined;
  std::size_t start = 0;
  while (start < text.size()) {
    if (!joined.empty()) joined += "+";
    const std::size_t quote = text.find('"', start);
    if (quote == start) {
      joined += "'\"'";
      start += 1;
      continue;
    }
    const std::size_t end = quote == std::string::npos ? text.size() : quote;
    joined += "\"" + text.substr(start, end - start) + "\"";
    start = end;
  }
  return joined;
}

// The left column of a box `width` wide centred on the screen: halves go to
// the even neighbour.
int CentredLeft(int width) { return static_cast<int>(std::nearbyint((80.0 - width) / 2.0)); }

// A vertical list of fixed items at `column` from `top`, Up and Down moving
// the highlight with wrap-around; the chosen index, or -1 for Esc.
template <std::size_t N>
int RunItemList(const std::array<std::string_view, N>& items, int column, int top) {
  int chosen = 0;
  while (true) {
    for (std::size_t i = 0; i < N; ++i) {
      const int attribute = static_cast<int>(i) == chosen ? kListHighlight : kListItem;
      console::PutTextAttr(std::string(items[i]), 0, top + static_cast<int>(i), column, attribute);
    }
    std::string key;
    int code = 0;
    shell::GetKey(key, code);
    if (console::IsExtended(key)) {
      if (code == kUp) chosen = chosen == 0 ? static_cast<int>(N) - 1 : chosen - 1;
      if (code == kDown) chosen = chosen == static_cast<int>(N) - 1 ? 0 : chosen + 1;
    } else if (code == kEnter) {
      return chosen;
    } else if (code == kEsc) {
      return -1;
    }
  }
}

bool IsEmptyValue(int field, const std::string& value) {
  const std::string& type = Entry(field).type;
  return (type != "N" && type != "D") && Trimmed(value).empty();
}

// Draws the criteria box for `field` with the operator as shown and
// returns the column where the value is typed.
int DrawCriteriaBox(int field, const std::string& shown_operator) {
  const std::string name = Trimmed(Entry(field).name);
  const int entry_width = std::min<int>(Entry(field).width, kMaxEntryWidth);
  const int width = static_cast<int>(name.size()) + entry_width + 4;
  const int left = CentredLeft(width);
  console::DrawWindow(left, kBoxRow, left + width - 1, kBoxRow, "", 1, 0, 1, 7, 0);
  console::PutTextAttr(name + shown_operator, 0, kBoxRow, left + 1, kLabel);
  return left + static_cast<int>(name.size()) + static_cast<int>(RightTrimmed(shown_operator).size()) + 2;
}

// The value typed into the box; false when the entry was left with Esc
// (or F10).
bool TypeValue(int field, int column, std::string& value) {
  const records::FieldEntry& entry = Entry(field);
  value.assign(static_cast<std::size_t>(std::max<int>(entry.width, 0)), ' ');
  int key_code = 0;
  records::EditField(value, entry.type, entry.width, entry.decimals, std::min<int>(entry.width, kMaxEntryWidth),
                     kBoxRow, column, records::kCriteriaExitKeys, false, key_code);
  return key_code == kEnter;
}

void ShowNotLogical() {
  shell::ShowErrorNotice("Select expression must return a logical result.");
  console::Pause(kNotLogicalWait);
}

// Compiles the selection expression; true when it became the selection.
bool CompileSelection() {
  std::int16_t status = 0;
  std::string code;
  std::string type;
  engine::CompileExpression(shell::state.data_handle, status, state.expression, code, type);
  if (status == 0 && type == "L") {
    state.code = code;
    return true;
  }
  if (status == 0 && type != "E") {
    ShowNotLogical();
  } else {
    shell::ShowError(status);
  }
  return false;
}

// The Esc rule of the criteria entry: no expression, the dialogue marked
// cancelled, the chain kept for the next field.
void CancelEntry(const std::string& snapshot) {
  state.expression.clear();
  state.cancel = -1;
  console::RestoreScreen(snapshot);
}

}  // namespace

std::string_view WrittenOperator(std::string_view shown) {
  for (const OperatorItem& item : kOperators) {
    if (item.text.substr(0, 3) == shown) return item.written;
  }
  return ".EQ.";
}

std::string JoinOf(std::string_view combine_item) {
  if (combine_item.size() < 15) return "";
  return RightTrimmed(std::string(combine_item.substr(14, 5)));
}

std::string ConditionText(int field, std::string_view op, const std::string& value) {
  const records::FieldEntry& entry = Entry(field);
  const std::string name = Trimmed(entry.name);
  const std::string written(op);
  if (entry.type == "N") {
    const std::string typed = "[" + value + "]";
    // Right-aligned texts order negative numbers wrongly (" -5" before
    // "-42"): an ordering compares the numbers. Equality compares the texts.
    if (IsOrdering(op)) return name + written + "VAL(" + typed + ")";
    return "STR(" + name + "," + std::to_string(value.size()) + ", " + std::to_string(entry.decimals) + ")" +
           written + typed;
  }
  if (entry.type == "I" || entry.type == "B" || entry.type == "Y") {
    // The binary numbers of later tables keep no text to match: every
    // operator compares the numbers.
    return name + written + "VAL([" + value + "])";
  }
  if (entry.type == "D") {
    const std::string stored = records::ToStoredDate(value);
    return "MID$(" + name + ",1," + std::to_string(stored.size()) + ")" + written + "\"" + stored + "\"";
  }
  if (entry.type == "L") {
    // A logical field cannot be compared itself: its truth as "T" or "F" is.
    const std::string letter = Trimmed(value);
    const bool truth = letter == "Y" || letter == "y" || letter == "T" || letter == "t";
    return "IIF(" + name + ",\"T\",\"F\")" + written + (truth ? "\"T\"" : "\"F\"");
  }
  const std::string trimmed = Trimmed(value);
  return "MID$(" + name + ",1," + std::to_string(trimmed.size()) + ")" + written + Quoted(trimmed);
}

std::string ChooseOperator() {
  std::string snapshot(kSnapshotBytes, '\0');
  console::SaveScreen(snapshot);
  console::DrawWindow(48, 11, 76, 16, "", 1, 0, 1, 15, 0);
  console::FillAttribute(11, 78, 18, 78, kShadow);
  console::FillAttribute(18, 49, 18, 78, kShadow);
  std::array<std::string_view, kOperators.size()> items;
  std::transform(kOperators.begin(), kOperators.end(), items.begin(), [](const OperatorItem& i) { return i.text; });
  const int chosen = RunItemList(items, 48, 11);
  console::RestoreScreen(snapshot);
  if (chosen < 0) return "";
  return std::string(kOperators[static_cast<std::size_t>(chosen)].text.substr(0, 3));
}

void ChooseCombine() {
  std::string snapshot(kSnapshotBytes, '\0');
  console::SaveScreen(snapshot);
  console::DrawWindow(28, 18, 47, 20, "", 1, 0, 1, 15, 0);
  const int chosen = RunItemList(kCombineItems, 28, 18);
  console::RestoreScreen(snapshot);
  if (chosen >= 0) state.combine_choice = std::string(kCombineItems[static_cast<std::size_t>(chosen)]);
}

bool RunCriteriaEntry(int field) {
  std::string snapshot(kSnapshotBytes, '\0');
  console::SaveScreen(snapshot);
  const std::string remembered_expression = state.expression;
  const std::string remembered_code = state.code;
  const bool multiple = state.multiple == 1;

  std::string shown_operator = " =";
  if (multiple) {
    shown_operator = ChooseOperator();
    if (shown_operator.empty()) {
      CancelEntry(snapshot);
      return false;
    }
  }
  const std::string_view op = WrittenOperator(multiple ? shown_operator : " = ");
  while (true) {
    const int column = DrawCriteriaBox(field, shown_operator);
    std::string value;
    const bool entered = TypeValue(field, column, value);
    const std::string condition = ConditionText(field, op, value);
    state.expression = state.chaining == 1 ? state.pending_chain + JoinOf(state.combine_choice) + condition : condition;
    if (!entered) {
      CancelEntry(snapshot);
      return false;
    }
    if (multiple) {
      console::RestoreScreen(snapshot);
      ChooseCombine();
      // Without any choice made in the run, Esc cannot join: the condition
      // is the last one.
      const bool more = !state.combine_choice.empty() && state.combine_choice != kCombineItems[0];
      state.chaining = 0;
      if (more) {
        state.pending_chain = state.expression;
        state.chaining = 1;
        console::RestoreScreen(snapshot);
        return false;
      }
    }
    if (IsEmptyValue(field, value)) {
      state.expression = remembered_expression;
      state.code = remembered_code;
      continue;
    }
    if (CompileSelection()) {
      // The selection stands, whatever was given up on the way to it.
      state.cancel = 0;
      console::RestoreScreen(snapshot);
      return true;
    }
  }
}

}  // namespace selection
