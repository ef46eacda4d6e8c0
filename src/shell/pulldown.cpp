// Main frame and pull-down menus.
#include "shell/pulldown.h"

#include <algorithm>
#include <array>
#include <span>

#include "console/console.h"
#include "platform/keys.h"
#include "shell/hooks.h"
#include "shell/menus.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace shell {
namespace {

namespace keys = platform::keys;

// Colours of the frame and the menus (background * 16 + foreground).
constexpr int kBarAttr = 0x70;          // black on grey
constexpr int kTitleAttr = 0x78;        // dark grey on grey
constexpr int kInitialAttr = 0xF0;      // black on bright white
constexpr int kRuleAttr = 0x1F;         // bright white on blue
constexpr int kItemAttr = 0xF0;         // black on bright white
constexpr int kHighlightAttr = 0x4F;    // bright white on red
constexpr int kOpenTitleAttr = 0x0F;    // bright white on black
constexpr int kShadowAttr = 8;

// Each row takes 160 bytes, two for each of 80 cells. 3000 bytes are 18 rows and 60 cells of the
// next.
constexpr std::size_t kBarSnapshot = 160;    // row 1
constexpr std::size_t kMenuSnapshot = 3000;  // rows 1-18 and most of 19

const std::string kSingleRule(80, '\xc4');  // CP437 196
const std::string kDoubleRule(80, '\xcd');  // CP437 205

// Called with kTitleAttr for the main frame at rest and with kBarAttr while a menu is open.
void DrawTitles(int attribute) {
  for (int m = 1; m <= kMenuCount; ++m) {
    console::PutTextAttr(std::string(Title(m).text), 0, 1, Title(m).column, attribute);
  }
}

// Shadow strip left of the frame, framed box, shadow row below it.
void DrawMenuBox(int menu) {
  // The items fill rows 3 to n + 2, with the frame one cell outside them and the shadow beyond
  // that. A menu of eight items has its last item on row 10, its frame on row 11 and its shadow on
  // row 12, within the rows that kMenuSnapshot covers.
  const int c = Title(menu).column;
  const int n = ItemCount(menu);
  const int w = MenuWidth(menu);
  console::FillAttribute(3, c - 2, n + 3, c - 2, kShadowAttr);
  console::DrawWindow(c, 3, c + w - 1, n + 2, "", 3, 0, 0, 7, 0);
  console::FillAttribute(n + 4, c - 2, n + 4, c + w - 2, kShadowAttr);
}

void ShowDescription(int menu, int item) {
  const std::string text(Description(menu, item));
  console::ClearWindow(25, 1, 25, 80);
  console::PutTextAttr(std::string(76, ' '), 0, 25, 2, kPromptHigh);
  // Centres the text: 40 characters start at column 20. At 79 or more the division gives 0 or
  // less, and the lower bound keeps the start at column 1.
  const int column = std::max(1, (80 - static_cast<int>(text.size())) / 2);
  console::PutTextAttr(text, 0, 25, column, kPromptHigh);
}

// Repaints every item on each pass, which takes the highlight off the previous one and shows texts
// that EnterOnItem has just rebuilt. The title is painted as open here too, so moving to another
// menu needs no extra step.
void DrawItems(int menu, int highlighted) {
  const int c = Title(menu).column;
  for (int i = 1; i <= ItemCount(menu); ++i) {
    console::PutTextAttr(ItemText(menu, i), 0, i + 2, c, i == highlighted ? kHighlightAttr : kItemAttr);
  }
  console::PutTextAttr(std::string(Title(menu).text), 0, 1, c, kOpenTitleAttr);
  ShowDescription(menu, highlighted);
}

constexpr int kMessageRow = 25;

using RowCells = std::array<console::Cell, 80>;

// Screen columns count from 1 and the array from 0.
RowCells ReadRow(int row) {
  RowCells cells;
  for (int column = 1; column <= 80; ++column) cells[column - 1] = console::ReadCell(row, column);
  return cells;
}

void WriteRow(int row, const RowCells& cells) {
  for (int column = 1; column <= 80; ++column) {
    const console::Cell& cell = cells[column - 1];
    console::PutTextAttr(std::string(1, static_cast<char>(cell.character)), 0, row, column, cell.attribute);
  }
}

// Moves at least one step, wraps at both ends and goes on past separators: in a menu of five, down
// from item 5 gives 1 and up from item 1 gives 5. The menu must hold an item that is not a
// separator, or the loop does not end.
int NextItem(int menu, int item, int step) {
  const int n = ItemCount(menu);
  do {
    item += step;
    if (item > n) item = 1;
    if (item < 1) item = n;
  } while (IsSeparator(menu, item));
  return item;
}

// Points into the settings record, so a write through the result changes the setting itself. Null
// marks an item that is not a setting.
std::int16_t* SettingOf(Command command) {
  switch (command) {
    case Command::kPrinterWidth: return &settings.printer_width;
    case Command::kLeftMargin: return &settings.left_margin;
    case Command::kWordWrap: return &settings.word_wrap;
    case Command::kTotalColumns: return &settings.total_columns;
    case Command::kColumnWidth: return &settings.column_width;
    case Command::kColumnSpacing: return &settings.column_spacing;
    default: return nullptr;
  }
}

// Each list repeats its first value at the end, so the wrap needs no special case: 232 is followed
// by 80. A value that is not in the list, such as a width of 100, goes to the last entry, which
// restarts the cycle.
int NextInCycle(std::span<const int> cycle, int value) {
  for (std::size_t i = 0; i + 1 < cycle.size(); ++i) {
    if (cycle[i] == value) return cycle[i + 1];
  }
  return cycle.back();
}

constexpr int kWidthCycle[] = {80, 128, 232, 80};
constexpr int kWrapCycle[] = {0, 80, 100, 120, 132, 150, 0};

// What Enter on an item does inside the menu.
enum class Outcome { kStay, kChoose };

Outcome EnterOnItem(int menu, int item) {
  const Command command = CommandOf(menu, item);
  // Enter on a setting steps its value and rebuilds the item texts, and the menu stays open so
  // that repeated presses walk through the values.
  if (std::int16_t* value = SettingOf(command)) {
    *value = static_cast<std::int16_t>(NextConfigValue(command, *value));
    RebuildConfigItems();
    return Outcome::kStay;
  }
  switch (command) {
    case Command::kLetterType:
      // Both values are six characters, blanks included, and the comparison depends on those
      // blanks.
      state.letter_type = state.letter_type == " FORM " ? "NORMAL" : " FORM ";
      RebuildLetterItems();
      return Outcome::kStay;
    case Command::kCurrentLetter:
      if (hooks.choose_letter != nullptr) hooks.choose_letter();
      RebuildLetterItems();
      return Outcome::kStay;
    case Command::kSpecificRecord:
    case Command::kMultipleSelect:
    case Command::kReIndex:
      // A Re-Index that could not put its index in place says so at once.
      if (command == Command::kReIndex && !state.reindex_refusal.empty()) return Outcome::kChoose;
      // The field is picked while the menu is still on screen, and a false result from the picker
      // returns to it. With no records or no picker the item counts as chosen, and the command
      // itself deals with that case.
      if (state.record_count >= 1 && hooks.pick_field != nullptr && !hooks.pick_field(command)) {
        return Outcome::kStay;
      }
      return Outcome::kChoose;
    default:
      return Outcome::kChoose;
  }
}

void CloseMenu(const std::string& bar, const std::string& menus) {
  // The order matters: the menu snapshot was taken after the titles were recoloured, so it brings
  // back the open bar, and the bar snapshot then restores the resting colours. Neither reaches row
  // 25, which is cleared separately.
  console::RestoreScreen(menus);
  console::RestoreScreen(bar);
  console::ClearWindow(25, 1, 25, 80);
}

}  // namespace

int NextConfigValue(Command item, int value) {
  switch (item) {
    case Command::kPrinterWidth: return NextInCycle(kWidthCycle, value);
    case Command::kWordWrap: return NextInCycle(kWrapCycle, value);
    // The left margin runs from 0 to 40, so 40 is followed by 0. The other counted settings start
    // at 1: total columns runs to 8, column width and spacing to 40.
    case Command::kLeftMargin: return value + 1 > 40 ? 0 : value + 1;
    case Command::kTotalColumns: return value + 1 > 8 ? 1 : value + 1;
    case Command::kColumnWidth:
    case Command::kColumnSpacing: return value + 1 > 40 ? 1 : value + 1;
    default: return value;
  }
}

void DrawMainFrame() {
  // A message the user has not yet seen through stays on row 25 (an index
  // that failed to open is reported just before the frame is drawn).
  const RowCells message = ReadRow(kMessageRow);
  console::SetColor(15, 1);
  console::ClearScreen();
  if (state.message_pending) WriteRow(kMessageRow, message);
  console::Locate(1, 1, 0);  // no cursor on the main screen; editors show their own
  console::PutTextAttr(std::string(80, ' '), 0, 1, 1, kBarAttr);
  DrawTitles(kTitleAttr);
  // Painted after the titles, which would otherwise cover the initials with their own colour.
  for (int m = 1; m <= kMenuCount; ++m) {
    console::PaintAttr(0, 1, Title(m).column, kInitialAttr, 2);
  }
  console::PutTextAttr(kSingleRule, 0, 2, 1, kRuleAttr);
  console::PutTextAttr(kDoubleRule, 0, 4, 1, kRuleAttr);
  console::PutTextAttr(kDoubleRule, 0, 24, 1, kRuleAttr);
}

std::string PullDownMenu(int menu) {
  std::string bar(kBarSnapshot, '\0');
  // Saved before the titles change colour, while the menu snapshot below is saved after; CloseMenu
  // depends on that difference.
  console::SaveScreen(bar);
  DrawTitles(kBarAttr);
  std::string menus(kMenuSnapshot, '\0');
  console::SaveScreen(menus);

  int item = 1;
  DrawMenuBox(menu);
  for (;;) {
    DrawItems(menu, item);
    const std::string key = GetKey();
    if (key == keys::kDown || key == keys::kUp) {
      item = NextItem(menu, item, key == keys::kDown ? 1 : -1);
    } else if (key == keys::kRight || key == keys::kLeft) {
      // Takes the old box and its open title off the screen before the next menu is drawn.
      console::RestoreScreen(menus);
      // Menus count from 1, so the wrap is done from 0 and shifted back: right from 8 gives 8 % 8
      // + 1 = 1, and left from 1 gives 7 % 8 + 1 = 8.
      menu = key == keys::kRight ? menu % kMenuCount + 1 : (menu + kMenuCount - 2) % kMenuCount + 1;
      item = 1;
      DrawMenuBox(menu);
    } else if (key == keys::kEsc) {
      CloseMenu(bar, menus);
      return {};
    } else if (key == keys::kEnter && EnterOnItem(menu, item) == Outcome::kChoose) {
      // Dispatch looks the command up by this exact text, so the texts must not be rebuilt between
      // here and that lookup.
      const std::string chosen = ItemText(menu, item);
      CloseMenu(bar, menus);
      return chosen;
    }
  }
}

}  // namespace shell
