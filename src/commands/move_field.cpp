// Move Field: the browse columns' order changed by the user.
#include "commands/move_field.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "console/console.h"
#include "platform/keys.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "selection/pick_list.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace records {

namespace {

using platform::key_codes::kEnter;
using platform::key_codes::kEsc;
using platform::key_codes::kLeft;
using platform::key_codes::kRight;
constexpr int kHeadingNormal = 0x1F;  // bright white on blue

// The column order and window position to go back to on Esc.
struct SavedOrder {
  std::array<std::int16_t, kMaxFields + 1> positions{};
  int first_column = 1;
  int current_column = 0;
};

int FieldCount() { return std::clamp<int>(shell::state.field_count, 0, kMaxFields); }

std::int16_t& FieldAt(int position) { return field_table.entries[static_cast<std::size_t>(position)].display_position; }

int MovingPosition() { return browse.first_column + browse.current_column; }

int LastShownColumn() { return std::max(static_cast<int>(browse.shown.size()) - 1, 0); }

// The display position of the pick list's entry `index` (1-based): the
// list shows the fields in display order without the memo fields.
int PositionOfListed(int index) {
  int listed = 0;
  for (int position = 1; position <= FieldCount(); ++position) {
    const int field = FieldAt(position);
    if (field < 1 || field > FieldCount()) continue;
    if (field_table.entries[static_cast<std::size_t>(field)].type == "M") continue;
    if (++listed == index) return position;
  }
  return 0;
}

SavedOrder SaveOrder(int first_column, int current_column) {
  SavedOrder saved;
  for (int position = 0; position <= kMaxFields; ++position) {
    saved.positions[static_cast<std::size_t>(position)] = FieldAt(position);
  }
  saved.first_column = first_column;
  saved.current_column = current_column;
  return saved;
}

void RestoreOrder(const SavedOrder& saved) {
  for (int position = 0; position <= kMaxFields; ++position) {
    FieldAt(position) = saved.positions[static_cast<std::size_t>(position)];
  }
  browse.first_column = saved.first_column;
  browse.current_column = saved.current_column;
}

// The moving field's heading, its name without trailing blanks at its
// column's first screen column.
void DrawMovingHeading(int attribute) {
  const auto column = static_cast<std::size_t>(browse.current_column);
  if (column >= browse.starts.size()) return;
  std::string name = field_table.entries[static_cast<std::size_t>(FieldAt(MovingPosition()))].name;
  name.erase(name.find_last_not_of(' ') + 1);
  console::PutTextAttr(name, 0, kHeadingRow, browse.starts[column], attribute);
}

void Redraw() {
  DrawBrowse();
  browse.current_column = std::min(browse.current_column, LastShownColumn());
}

void SwapPositions(int a, int b) { std::swap(FieldAt(a), FieldAt(b)); }

// Advances the window one field at a time while the moved field's position
// lies after the last column the window would show.
void KeepInView(int position) {
  int shown = static_cast<int>(BrowseColumns(browse.first_column, kScreenColumnLimit).size());
  while (position > browse.first_column + shown - 1 && browse.first_column < FieldCount()) {
    ++browse.first_column;
    browse.current_column = std::max(browse.current_column - 1, 0);
    shown = static_cast<int>(BrowseColumns(browse.first_column, kScreenColumnLimit).size());
  }
}

void MoveLeft() {
  const int position = MovingPosition();
  if (position <= 1) {
    console::Beep();
    return;
  }
  DrawMovingHeading(kHeadingNormal);
  SwapPositions(position, position - 1);
  if (browse.current_column > 0) {
    --browse.current_column;
  } else {
    --browse.first_column;
  }
  Redraw();
}

// The field follows to the next column, or the window shifts under it. The
// window is checked in both cases: the swap changes the widths before the
// field, and a wide field put in front of it can push it out of view.
void MoveRight() {
  const int position = MovingPosition();
  if (position >= FieldCount()) {
    console::Beep();
    return;
  }
  DrawMovingHeading(kHeadingNormal);
  SwapPositions(position, position + 1);
  if (browse.current_column + 1 <= LastShownColumn()) {
    ++browse.current_column;
  } else {
    ++browse.first_column;
    browse.current_column = LastShownColumn();
  }
  KeepInView(position + 1);
  Redraw();
}

// The key loop; true when Enter kept the order, false for Esc.
bool RunMoves() {
  for (;;) {
    DrawMovingHeading(console::Attribute(16, 7));
    std::string key;
    int code = 0;
    shell::GetKey(key, code);
    if (console::IsExtended(key) && code == kLeft) {
      MoveLeft();
    } else if (console::IsExtended(key) && code == kRight) {
      MoveRight();
    } else if (!console::IsExtended(key) && code == kEnter) {
      return true;
    } else if (!console::IsExtended(key) && code == kEsc) {
      DrawMovingHeading(kHeadingNormal);
      return false;
    } else {
      console::Beep();
    }
  }
}

}  // namespace

void MoveField() {
  UnhighlightRow();
  std::string picked;
  const int index = selection::PickField(selection::kPickPlain, picked);
  const int position = index == selection::kPickCancelled ? 0 : PositionOfListed(index);
  if (position == 0) return;

  const SavedOrder saved = SaveOrder(browse.first_column, browse.current_column);
  browse.first_column = position;
  browse.current_column = 0;
  Redraw();
  shell::ShowPrompt(shell::kPromptMoveField);
  if (!RunMoves()) RestoreOrder(saved);

  shell::ShowPrompt(shell::kPromptMain);
  Redraw();
  HighlightRow();
}

}  // namespace records
