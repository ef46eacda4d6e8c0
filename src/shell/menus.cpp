// Menu titles, item texts, descriptions and the command of every item.
#include "shell/menus.h"

#include "shell/state.h"

namespace shell {
namespace {

// The array is indexed by menu number minus 1, so its order must follow the Menu enum. A title's
// column is also the left interior column of its pull-down box. The titles abut: " Record " fills
// columns 5-12 and " Select " starts at 13; only " Quit " stands apart, leaving columns 60-64
// free.
constexpr std::array<MenuTitle, kMenuCount> kTitles = {{
    {" Record ", 5}, {" Select ", 13}, {" Print ", 21}, {" Letters ", 28},
    {" Options ", 37}, {" Config ", 46}, {" Help ", 54}, {" Quit ", 65},
}};

constexpr char kSeparatorChar = '\xcd';  // CP437 205, the double rule

// One item of the fixed table. An empty text is a separator (a rule as long
// as the menu's first item) or an item built at run time.
struct ItemEntry {
  std::string_view text;
  std::string_view description;
  Command command;
};

// The slots past count are value-initialized and so carry Command::kNone, exactly like a
// separator. Lookups must therefore stop at count and not at kMaxItems.
struct MenuEntry {
  int count;
  std::array<ItemEntry, kMaxItems> items;
};

// A separator is recognized by kNone, not by its empty text, because the items built at run time
// have empty texts here too.
constexpr ItemEntry kSeparator{"", "", Command::kNone};

// Within a menu the fixed texts are padded by hand to one length, for instance 20 characters in
// Record and 21 in Print, because the first item's length sets the width of the box. Texts must
// also stay distinct, since a choice leaves the pull-down as its text and FindItem turns that back
// into a menu and item.
constexpr std::array<MenuEntry, kMenuCount> kMenus = {{
    {6,
     {{{" Add New Record     ", "ADD New Record To Data Base", Command::kAddNewRecord},
       {" Modify Record      ", "MODIFY Current Record", Command::kModifyRecord},
       {" Delete Record   F8 ", "DELETE/UNDELETE Current Record", Command::kDeleteRecord},
       kSeparator,
       {" Display Record     ", "DISPLAY Current Record", Command::kDisplayRecord},
       {" Print Record       ", "PRINT Current Record on first line printer (LPT1)", Command::kPrintRecord}}}},
    {3,
     {{{" All Records     ", "SELECT All Records", Command::kAllRecords},
       {" Specific Record ", "SELECT Record(s) to Display", Command::kSpecificRecord},
       {" Multiple Select ", "SELECT Record(s) To Display Using Multiple Criteria", Command::kMultipleSelect}}}},
    {7,
     {{{" Selected Record(s)  ", "PRINT Only The Records That Are Currently Selected ", Command::kSelectedRecords},
       {" Record(s) Columns   ", "PRINT Currently Selected Records In Columns", Command::kRecordColumns},
       {" Mailing List/Labels ", "PRINT Mailing List Containing Currently Selected Records",
        Command::kMailingList},
       {" Mailing Label...    ", "PRINT Mailing Label For Currently Selected Record ", Command::kMailingLabel},
       kSeparator,
       {" Edit LABEL File...  ", "Edit Label File For The Current Database", Command::kEditLabelFile},
       {" Edit COLUMN File..  ", "Edit The Column File For The Current Database", Command::kEditColumnFile}}}},
    {6,
     {{{"", "SELECT Letter To Print", Command::kCurrentLetter},
       {" Letter(s) Selected Records    ", "PRINT Continuous Letters Using Currently Selected Records",
        Command::kLettersSelected},
       {" Letter Current Record         ", "PRINT Letter For Currently Selected Record ", Command::kLetterCurrent},
       kSeparator,
       {" Edit Current Letter           ", "Edit Current Letter File", Command::kEditCurrentLetter},
       {"", "Select Type Of Letter To Print FORM Or NORMAL", Command::kLetterType}}}},
    {4,
     {{{" Re-Index File ", "Re-Index The Data File", Command::kReIndex},
       {" Purge Records ", "PURGE DELETED Records From Data Base", Command::kPurge},
       kSeparator,
       {" Move Field..  ", "Temporarily Move A Field To A New Screen Location.", Command::kMoveField}}}},
    {7,
     {{{"", "Number Of Characters To Print On A Line", Command::kPrinterWidth},
       {"", "Set The Printers Left Margin", Command::kLeftMargin},
       {"", "Set Word Wrap to n characters or off", Command::kWordWrap},
       kSeparator,
       // The descriptions are spelled so on the screen.
       {"", "Number Of Colums To Print", Command::kTotalColumns},
       {"", "Width Of Columns When Printing Cloumns", Command::kColumnWidth},
       {"", "Number Of Spaces Between Columns", Command::kColumnSpacing}}}},
    {2,
     {{{" About RAVEL...   ", "Information About RAVEL", Command::kAbout},
       {" Help Using RAVEL ", "Help Using RAVEL Ver 1.5", Command::kHelp}}}},
    {2,
     {{{" Exit to DOS ", "Return to Operating System (DOS)", Command::kExitToDos},
       {" System...   ", " Issue DOS Commands ", Command::kSystem}}}},
}};

// Config labels; each item is the label, the value with a leading blank,
// and blanks up to 20 characters.
constexpr std::size_t kConfigWidth = 20;
// The fixed Letters items are 31 characters long. The current-letter item is padded to the same
// length because, as item 1, it decides the width of the box.
constexpr std::size_t kLettersWidth = 31;

// Labels of 15 or 16 characters leave 5 or 4 cells of the 20 for the value and its leading blank.
struct ConfigLabel {
  Command item;
  std::string_view label;
};
constexpr ConfigLabel kConfigLabels[] = {
    {Command::kPrinterWidth, " Printer Width "},  {Command::kLeftMargin, " Left Margin   "},
    {Command::kWordWrap, " Word Wrap     "},      {Command::kTotalColumns, " Total Columns  "},
    {Command::kColumnWidth, " Column Width   "},  {Command::kColumnSpacing, " Column Spacing "},
};

// Indices here are zero-based, while the functions around it take menu and item numbers from 1.
struct MenuTable {
  std::array<std::array<std::string, kMaxItems>, kMenuCount> text;
};
// The strings are empty until BuildMenus has run, so ItemText gives empty texts and MenuWidth
// gives 0 before that. ItemText hands out references into this table, and a later rebuild changes
// what such a reference shows.
MenuTable table;
// ItemText returns a reference, so its off-the-table result needs an object that outlives the
// call.
const std::string kNoText;

// Checks against the menu's own count: item 5 of Options is refused because that menu has 4 items,
// although the array has 8 slots. Entry and Text index without a check, so a caller with
// unverified numbers must ask here first.
bool InTable(int menu, int item) {
  return menu >= 1 && menu <= kMenuCount && item >= 1 && item <= kMenus[menu - 1].count;
}

const ItemEntry& Entry(int menu, int item) { return kMenus[menu - 1].items[item - 1]; }

std::string& Text(int menu, int item) { return table.text[menu - 1][item - 1]; }

// The blank stands in the place of a minus sign: 80 becomes " 80" and -5 becomes "-5".
std::string NumberText(int value) { return value < 0 ? std::to_string(value) : " " + std::to_string(value); }

// Pads but does not cut; a text already longer than width comes back unchanged.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

int SettingOf(Command item) {
  switch (item) {
    case Command::kPrinterWidth: return settings.printer_width;
    case Command::kLeftMargin: return settings.left_margin;
    case Command::kWordWrap: return settings.word_wrap;
    case Command::kTotalColumns: return settings.total_columns;
    case Command::kColumnWidth: return settings.column_width;
    case Command::kColumnSpacing: return settings.column_spacing;
    default: return 0;
  }
}

}  // namespace

// Unlike the item lookups this one has no range check, so menu must be 1 to 8.
const MenuTitle& Title(int menu) { return kTitles[static_cast<std::size_t>(menu - 1)]; }

int ItemCount(int menu) { return menu >= 1 && menu <= kMenuCount ? kMenus[menu - 1].count : 0; }

// An invalid menu gives 0, because ItemText then returns the empty text. For Letters the width can
// change at run time with the name of the current letter.
int MenuWidth(int menu) { return static_cast<int>(ItemText(menu, 1).size()); }

const std::string& ItemText(int menu, int item) { return InTable(menu, item) ? Text(menu, item) : kNoText; }

std::string_view Description(int menu, int item) {
  return InTable(menu, item) ? Entry(menu, item).description : std::string_view();
}

// Off the table this is false, while CommandOf returns kNone there, so the two are not
// interchangeable for bad numbers.
bool IsSeparator(int menu, int item) { return InTable(menu, item) && Entry(menu, item).command == Command::kNone; }

Command CommandOf(int menu, int item) { return InTable(menu, item) ? Entry(menu, item).command : Command::kNone; }

// On failure menu and item keep the values the caller gave them. The comparison includes the
// blanks used as padding and, for Config and Letters items, the value shown at this moment, so a
// text saved before a rebuild may no longer be found.
bool FindItem(const std::string& text, int& menu, int& item) {
  for (int m = 1; m <= kMenuCount; ++m) {
    for (int i = 1; i <= ItemCount(m); ++i) {
      if (Text(m, i) == text) {
        menu = m;
        item = i;
        return true;
      }
    }
  }
  return false;
}

// For a printer width of 80 the 15-character label plus " 80" makes 18 characters, and two blanks
// bring it to 20. A command without a Config label gives an empty string.
std::string ConfigItemText(Command item, int value) {
  for (const ConfigLabel& c : kConfigLabels) {
    if (c.item != item) continue;
    // Zero means that wrapping is off, so it is shown as a word; the literal is already 20
    // characters long.
    if (item == Command::kWordWrap && value == 0) return " Word Wrap      OFF ";
    std::string text = Padded(std::string(c.label) + NumberText(value), kConfigWidth);
    // Padding has guaranteed at least 20 characters, so this can only cut; it keeps a long number
    // from running past the box.
    text.resize(kConfigWidth);
    return text;
  }
  return {};
}

void RebuildConfigItems() {
  for (int i = 1; i <= ItemCount(kMenuConfig); ++i) {
    const Command item = CommandOf(kMenuConfig, i);
    // The separator is skipped because ConfigItemText would return an empty string for it and wipe
    // out its rule.
    if (item != Command::kNone) Text(kMenuConfig, i) = ConfigItemText(item, SettingOf(item));
  }
}

void RebuildLetterItems() {
  // The fixed part takes 18 characters, so names up to 13 fit in the 31. A longer name is not cut
  // and makes item 1, and with it the box, wider.
  Text(kMenuLetters, 1) = Padded(" Current Letter <" + state.current_letter + ">", kLettersWidth);
  // The literals take 25 characters, so a six-character type such as " FORM " or "NORMAL" gives
  // the 31 of the other items.
  Text(kMenuLetters, 6) = " Letter Type       <" + state.letter_type + ">    ";
}

// The order matters: run-time items come first, then fixed texts, and separators last, because a
// rule copies the length of its menu's first item. In Config and Letters that item has no text
// until the rebuild calls have run.
void BuildMenus() {
  table = MenuTable{};
  RebuildConfigItems();
  RebuildLetterItems();
  for (int m = 1; m <= kMenuCount; ++m) {
    for (int i = 1; i <= ItemCount(m); ++i) {
      // Entries with empty text are passed over so that the run-time items just built are not
      // overwritten.
      if (!Entry(m, i).text.empty()) Text(m, i) = std::string(Entry(m, i).text);
    }
  }
  for (int m = 1; m <= kMenuCount; ++m) {
    for (int i = 1; i <= ItemCount(m); ++i) {
      // In the Record menu this gives 20 rule characters, in Config 20 as well, and in Letters at
      // least 31.
      if (IsSeparator(m, i)) Text(m, i) = std::string(ItemText(m, 1).size(), kSeparatorChar);
    }
  }
}

}  // namespace shell
