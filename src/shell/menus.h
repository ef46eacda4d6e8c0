// The menu bar's eight pull-down menus: titles and their columns, the item
// texts (fixed ones from constant tables, the Config and Letters items
// rebuilt from the settings record and the program state), descriptions,
// separators, and the command each item stands for. The table of current
// texts is program-wide and owned here.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace shell {

constexpr int kMenuCount = 8;
constexpr int kMaxItems = 8;

enum Menu : int {
  kMenuRecord = 1, kMenuSelect, kMenuPrint, kMenuLetters, kMenuOptions, kMenuConfig, kMenuHelp, kMenuQuit,
};

// The commands the items stand for, in menu order. Separators stand for
// kNone.
enum class Command : int {
  kNone,
  kAddNewRecord, kModifyRecord, kDeleteRecord, kDisplayRecord, kPrintRecord,
  kAllRecords, kSpecificRecord, kMultipleSelect,
  kSelectedRecords, kRecordColumns, kMailingList, kMailingLabel, kEditLabelFile, kEditColumnFile,
  kCurrentLetter, kLettersSelected, kLetterCurrent, kEditCurrentLetter, kLetterType,
  kReIndex, kPurge, kMoveField,
  kPrinterWidth, kLeftMargin, kWordWrap, kTotalColumns, kColumnWidth, kColumnSpacing,
  kAbout, kHelp,
  kExitToDos, kSystem,
};
constexpr int kCommandCount = static_cast<int>(Command::kSystem) + 1;

struct MenuTitle {
  std::string_view text;
  int column;
};

// Title and column of menu 1..8 on row 1.
const MenuTitle& Title(int menu);
// Items of menu 1..8.
int ItemCount(int menu);
// Width of the menu's box: the length of its first item's current text.
int MenuWidth(int menu);
// The current text of (menu, item); empty off the table.
const std::string& ItemText(int menu, int item);
// The description shown on row 25; empty for separators.
std::string_view Description(int menu, int item);
bool IsSeparator(int menu, int item);
Command CommandOf(int menu, int item);

// The item whose current text is exactly `text` (first in menu order);
// false when none is.
bool FindItem(const std::string& text, int& menu, int& item);

// Fills the table: fixed texts, separators, and the Config and Letters
// items from the settings record and program state as they are now.
void BuildMenus();
// Rebuilds the six Config item texts from shell::settings.
void RebuildConfigItems();
// Rebuilds Letters items 1 and 6 from the current letter and letter type.
void RebuildLetterItems();

// The Config item texts, 20 characters: label, the value as a number with
// a leading blank, blanks up to 20 (Word Wrap 0: " Word Wrap      OFF ").
std::string ConfigItemText(Command item, int value);

}  // namespace shell
