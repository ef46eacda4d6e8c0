// The main frame and the pull-down menus, driven by scripted keys and read
// back from the screens shown before each key.
#include "shell/pulldown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "shell/hooks.h"
#include "shell/menus.h"
#include "shell/prompt.h"
#include "shell/state.h"
#include "shell/test_support.h"

namespace {

namespace keys = platform::keys;
using shell::testing::Attr;
using shell::testing::Char;
using shell::testing::Text;

// An attribute byte holds the background in its high four bits and the foreground in the low four,
// so 0xF0 is black on bright white and 0x4F is bright white on red.
constexpr int kItemAttr = 0xF0;
constexpr int kHighlightAttr = 0x4F;

// Each test queues a script of keys, lets the menu consume it, and then inspects the screens the
// backend recorded. A script of k keys that is read to its end leaves k screens, because one is
// recorded before each key.
class PullDownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    console::ResetConsole();
    shell::ResetState();
    shell::ResetSettings();
    shell::ResetHooks();
    // The menus are built after the resets because item texts carry setting values and the current
    // letter; the expected texts below assume fresh values such as printer width 80 and letter
    // NONE.
    shell::BuildMenus();
    shell::DrawMainFrame();
    platform::SetBackend(&backend);
  }
  // The backend is a member of the fixture, so it is detached here, before the fixture and the
  // backend with it are destroyed.
  void TearDown() override { platform::SetBackend(nullptr); }

  // Runs menu `menu` on the keys given, then Esc; returns the chosen text.
  std::string Run(int menu, const std::vector<std::string_view>& script) {
    // The whole script is queued before the menu opens and no closing key is added here, so a
    // script has to end in Esc or in Enter on an item that returns its text.
    for (std::string_view key : script) platform::ScriptKey(key);
    return shell::PullDownMenu(menu);
  }
  // Counted from 0: screen 0 is the menu as it opened, and screen n shows the effect of the first
  // n keys. Screens of successive runs pile up in the same list, so a test that runs several menus
  // and looks at each clears it in between.
  const platform::Screen& Shown(std::size_t n) { return backend.at_key.at(n); }
  // The highlighted item of the menu starting at `column` on screen n.
  int Highlighted(std::size_t n, int column, int items) {
    // The top of the box is on row 2, so item i stands on row i + 2. Its first cell is enough to
    // tell the highlight; 0 means that no item had it.
    for (int i = 1; i <= items; ++i) {
      if (Attr(Shown(n), i + 2, column) == kHighlightAttr) return i;
    }
    return 0;
  }

  shell::testing::RecordingBackend backend;
};

TEST_F(PullDownTest, MainFrameRowsAndColours) {
  const platform::Screen& s = platform::screen;
  EXPECT_EQ(Text(s, 1, 1, 80), "     Record  Select  Print  Letters  Options  Config  Help       Quit " +
                                   std::string(10, ' '));
  EXPECT_EQ(Attr(s, 1, 1), 0x70);
  EXPECT_EQ(Attr(s, 1, 80), 0x70);
  // A title begins at the blank before its word: for Record, column 5 is the blank and column 6
  // the R. The two bright cells are therefore the blank and the first letter, and the third cell
  // is already dark grey on grey (0x78).
  for (int column : {5, 13, 21, 28, 37, 46, 54, 65}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(Attr(s, 1, column), 0xF0);
    EXPECT_EQ(Attr(s, 1, column + 1), 0xF0);
    EXPECT_EQ(Attr(s, 1, column + 2), 0x78);
  }
  // In code page 437, 0xC4 is the single horizontal rule and 0xCD the double one.
  EXPECT_EQ(Text(s, 2, 1, 80), std::string(80, '\xc4'));
  EXPECT_EQ(Text(s, 4, 1, 80), std::string(80, '\xcd'));
  EXPECT_EQ(Text(s, 24, 1, 80), std::string(80, '\xcd'));
  EXPECT_EQ(Attr(s, 24, 40), 0x1F);
  EXPECT_EQ(Text(s, 10, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Attr(s, 10, 1), 0x1F);
}

TEST_F(PullDownTest, RecordMenuItemsBoxShadowAndDescription) {
  EXPECT_EQ(Run(shell::kMenuRecord, {keys::kEsc}), "");
  // Six items put the box on rows 2 to 9: the top edge, items on rows 3 to 8, and the bottom edge.
  // The text fills columns 5 to 24, between sides at columns 4 and 25.
  const platform::Screen& s = Shown(0);
  const std::vector<std::string> items = {" Add New Record     ", " Modify Record      ", " Delete Record   F8 ",
                                          std::string(20, '\xcd'), " Display Record     ", " Print Record       "};
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(s, i + 2, 5, 20), items[i - 1]);
    EXPECT_EQ(Attr(s, i + 2, 5), i == 1 ? kHighlightAttr : kItemAttr);
    EXPECT_EQ(Char(s, i + 2, 4), 186);
    EXPECT_EQ(Char(s, i + 2, 25), 186);
    EXPECT_EQ(Attr(s, i + 2, 3), 8);
  }
  // Corners 214, 183, 211 and 189 join single horizontal edges to the double vertical sides (186).
  EXPECT_EQ(Char(s, 2, 4), 214);
  EXPECT_EQ(Char(s, 2, 25), 183);
  EXPECT_EQ(Char(s, 9, 4), 211);
  EXPECT_EQ(Char(s, 9, 25), 189);
  EXPECT_EQ(Attr(s, 9, 4), 0x70);
  EXPECT_EQ(Attr(s, 9, 3), 8);
  // The shadow (dark grey on black) lies one column left of the box and one row below it. It
  // starts beside the first item, so row 2 has none, and on row 10 it stops at column 23.
  EXPECT_EQ(Attr(s, 10, 3), 8);
  EXPECT_EQ(Attr(s, 10, 23), 8);
  EXPECT_EQ(Attr(s, 10, 24), 0x1F);
  EXPECT_EQ(Attr(s, 2, 3), 0x1F);
  // The open title bright on black, the others black on grey.
  EXPECT_EQ(Attr(s, 1, 5), 0x0F);
  EXPECT_EQ(Attr(s, 1, 12), 0x0F);
  // Column 13 begins the Select title. Its bright first two cells from the main frame are gone
  // while a menu is open, which is why 0x70 is expected here and not 0xF0.
  EXPECT_EQ(Attr(s, 1, 13), 0x70);
  // "ADD New Record To Data Base" is 27 long: (80 - 27) / 2 = 26.
  EXPECT_EQ(Text(s, 25, 26, 27), "ADD New Record To Data Base");
  // The bright part of row 25 is a fixed band from column 2 to 77, wider than the text, which
  // covers only columns 26 to 52.
  EXPECT_EQ(Attr(s, 25, 1), 0x17);
  EXPECT_EQ(Attr(s, 25, 2), 0x1F);
  EXPECT_EQ(Attr(s, 25, 77), 0x1F);
  EXPECT_EQ(Attr(s, 25, 78), 0x17);
}

// Checks the box geometry from the column, width and item count of each menu. For Record (5, 20,
// 6) the right side is at column 25, the bottom corner on row 9, and the last shadow cell on row
// 10 at column 23.
TEST_F(PullDownTest, EveryMenuAtItsColumnWithItsWidth) {
  struct MenuCase {
    int menu, column, width, items;
    std::string first, description;
  };
  const std::vector<MenuCase> cases = {
      {1, 5, 20, 6, " Add New Record     ", "ADD New Record To Data Base"},
      {2, 13, 17, 3, " All Records     ", "SELECT All Records"},
      {3, 21, 21, 7, " Selected Record(s)  ", "PRINT Only The Records That Are Currently Selected "},
      {4, 28, 31, 6, " Current Letter <NONE>         ", "SELECT Letter To Print"},
      {5, 37, 15, 4, " Re-Index File ", "Re-Index The Data File"},
      {6, 46, 20, 7, " Printer Width  80  ", "Number Of Characters To Print On A Line"},
      {7, 54, 18, 2, " About RAVEL...   ", "Information About RAVEL"},
      {8, 65, 13, 2, " Exit to DOS ", "Return to Operating System (DOS)"},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.menu);
    // Without this, Shown(0) would still be the first menu's screen on every later pass.
    backend.at_key.clear();
    Run(c.menu, {keys::kEsc});
    const platform::Screen& s = Shown(0);
    EXPECT_EQ(Text(s, 3, c.column, c.width), c.first);
    EXPECT_EQ(Char(s, 3, c.column + c.width), 186);
    EXPECT_EQ(Char(s, c.items + 3, c.column + c.width), 189);
    EXPECT_EQ(Attr(s, c.items + 4, c.column + c.width - 2), 8);
    // Integer division rounds odd gaps down, and trailing blanks count as text: the Print
    // description is 51 long with its last blank, so it starts at (80 - 51) / 2 = 14.
    const int at = (80 - static_cast<int>(c.description.size())) / 2;
    EXPECT_EQ(Text(s, 25, at, static_cast<int>(c.description.size())), c.description);
  }
}

// Every item of every menu with its description; a null text is a
// separator, a rule of character 205 as long as the first item.
struct ItemCase {
  const char* text;
  const char* description;
};
struct MenuItems {
  int menu;
  std::vector<ItemCase> items;
};

// Texts are compared character for character, so padding, spelling and trailing blanks here must
// equal what the menu shows. The first item of a menu must not be a separator, because its length
// gives the width of the whole menu.
const std::vector<MenuItems>& AllItems() {
  static const std::vector<MenuItems> menus = {
      {shell::kMenuRecord,
       {{" Add New Record     ", "ADD New Record To Data Base"},
        {" Modify Record      ", "MODIFY Current Record"},
        {" Delete Record   F8 ", "DELETE/UNDELETE Current Record"},
        {nullptr, nullptr},
        {" Display Record     ", "DISPLAY Current Record"},
        {" Print Record       ", "PRINT Current Record on first line printer (LPT1)"}}},
      {shell::kMenuSelect,
       {{" All Records     ", "SELECT All Records"},
        {" Specific Record ", "SELECT Record(s) to Display"},
        {" Multiple Select ", "SELECT Record(s) To Display Using Multiple Criteria"}}},
      {shell::kMenuPrint,
       {{" Selected Record(s)  ", "PRINT Only The Records That Are Currently Selected "},
        {" Record(s) Columns   ", "PRINT Currently Selected Records In Columns"},
        {" Mailing List/Labels ", "PRINT Mailing List Containing Currently Selected Records"},
        {" Mailing Label...    ", "PRINT Mailing Label For Currently Selected Record "},
        {nullptr, nullptr},
        {" Edit LABEL File...  ", "Edit Label File For The Current Database"},
        {" Edit COLUMN File..  ", "Edit The Column File For The Current Database"}}},
      {shell::kMenuLetters,
       {{" Current Letter <NONE>         ", "SELECT Letter To Print"},
        {" Letter(s) Selected Records    ", "PRINT Continuous Letters Using Currently Selected Records"},
        {" Letter Current Record         ", "PRINT Letter For Currently Selected Record "},
        {nullptr, nullptr},
        {" Edit Current Letter           ", "Edit Current Letter File"},
        {" Letter Type       <NORMAL>    ", "Select Type Of Letter To Print FORM Or NORMAL"}}},
      {shell::kMenuOptions,
       {{" Re-Index File ", "Re-Index The Data File"},
        {" Purge Records ", "PURGE DELETED Records From Data Base"},
        {nullptr, nullptr},
        {" Move Field..  ", "Temporarily Move A Field To A New Screen Location."}}},
      {shell::kMenuConfig,
       {{" Printer Width  80  ", "Number Of Characters To Print On A Line"},
        {" Left Margin    0   ", "Set The Printers Left Margin"},
        {" Word Wrap      OFF ", "Set Word Wrap to n characters or off"},
        {nullptr, nullptr},
        {" Total Columns   0  ", "Number Of Colums To Print"},
        {" Column Width    0  ", "Width Of Columns When Printing Cloumns"},
        {" Column Spacing  0  ", "Number Of Spaces Between Columns"}}},
      {shell::kMenuHelp,
       {{" About RAVEL...   ", "Information About RAVEL"}, {" Help Using RAVEL ", "Help Using RAVEL Ver 1.5"}}},
      {shell::kMenuQuit,
       {{" Exit to DOS ", "Return to Operating System (DOS)"}, {" System...   ", " Issue DOS Commands "}}},
  };
  return menus;
}

TEST_F(PullDownTest, EveryItemWithItsDescriptionCentredOnRow25) {
  for (const MenuItems& m : AllItems()) {
    SCOPED_TRACE("menu " + std::to_string(m.menu));
    const int column = shell::Title(m.menu).column;
    const int width = static_cast<int>(std::string(m.items[0].text).size());
    // Down through every item (the separators are skipped), then Esc.
    std::vector<std::string_view> script;
    std::vector<int> highlighted;
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      // Separators get neither a key nor an entry, so entry n of this list is the item expected to
      // be highlighted on screen n.
      if (m.items[i].text == nullptr) continue;
      highlighted.push_back(static_cast<int>(i) + 1);
      script.push_back(keys::kDown);
    }
    // The last item needs no Down after it. Record has five items that can be chosen, so its
    // script is four Downs and Esc, which gives five screens for the five entries.
    script.back() = keys::kEsc;
    backend.at_key.clear();
    Run(m.menu, script);

    for (std::size_t n = 0; n < highlighted.size(); ++n) {
      const platform::Screen& s = Shown(n);
      // Every row is checked on every screen, which also proves that an item loses the highlight
      // once it has moved on.
      for (std::size_t i = 0; i < m.items.size(); ++i) {
        const int item = static_cast<int>(i) + 1;
        const std::string text = m.items[i].text ? m.items[i].text : std::string(static_cast<std::size_t>(width), '\xcd');
        EXPECT_EQ(Text(s, item + 2, column, width), text) << "item " << item;
        EXPECT_EQ(Attr(s, item + 2, column), item == highlighted[n] ? kHighlightAttr : kItemAttr) << "item " << item;
      }
      const std::string description = m.items[static_cast<std::size_t>(highlighted[n] - 1)].description;
      const int at = (80 - static_cast<int>(description.size())) / 2;
      EXPECT_EQ(Text(s, 25, at, static_cast<int>(description.size())), description);
      // The cells left and right of the description must be blank, so nothing of a longer, earlier
      // description remains. With 27 characters at column 26 that is 25 cells before and 28 after,
      // 53 in all.
      EXPECT_EQ(Text(s, 25, 1, at - 1) + Text(s, 25, at + static_cast<int>(description.size()), 81 - at -
                                                             static_cast<int>(description.size())),
                std::string(80 - description.size(), ' '))
          << description;
      EXPECT_EQ(Attr(s, 25, at), 0x1F) << description;
    }
  }
}

TEST_F(PullDownTest, UpAndDownSkipSeparatorsAndWrap) {
  Run(shell::kMenuRecord, {keys::kDown, keys::kDown, keys::kDown, keys::kUp, keys::kUp, keys::kUp, keys::kUp,
                           keys::kDown, keys::kEsc});
  // Item 4 is the rule: Down goes from 3 to 5 and Up from 5 back to 3. Up from item 1 wraps to 6,
  // and Down from 6 wraps to 1.
  const std::vector<int> expected = {1, 2, 3, 5, 3, 2, 1, 6, 1};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Highlighted(n, 5, 6), expected[n]);
  }
  EXPECT_EQ(Text(Shown(3), 25, (80 - 22) / 2, 22), "DISPLAY Current Record");
}

TEST_F(PullDownTest, LeftAndRightWrapBetweenRecordAndQuit) {
  // Left from Record, the first menu, opens Quit, the last; Right from there comes back to Record,
  // and another Right opens Select. Screens 1 to 3 show these in turn.
  Run(shell::kMenuRecord, {keys::kLeft, keys::kRight, keys::kRight, keys::kEsc});
  EXPECT_EQ(Attr(Shown(1), 1, 65), 0x0F);
  EXPECT_EQ(Text(Shown(1), 3, 65, 13), " Exit to DOS ");
  EXPECT_EQ(Highlighted(1, 65, 2), 1);
  // The Record box is gone, the screen under it as it was.
  EXPECT_EQ(Char(Shown(1), 3, 5), ' ');
  EXPECT_EQ(Attr(Shown(1), 3, 5), 0x1F);
  EXPECT_EQ(Attr(Shown(1), 1, 5), 0x70);
  EXPECT_EQ(Text(Shown(2), 3, 5, 20), " Add New Record     ");
  EXPECT_EQ(Text(Shown(3), 3, 13, 17), " All Records     ");
}

TEST_F(PullDownTest, RightMovesWithItemOneHighlighted) {
  Run(shell::kMenuRecord, {keys::kDown, keys::kRight, keys::kEsc});
  // Record stood on item 2 when Right was pressed; the position is not carried over to Select.
  EXPECT_EQ(Highlighted(2, 13, 3), 1);
}

TEST_F(PullDownTest, EscRestoresTheScreenAndBlanksRow25) {
  // A saved screen is 25 rows of 80 cells with two bytes each, character and attribute: 4000
  // bytes.
  std::string before(4000, '\0');
  console::SaveScreen(before);
  EXPECT_EQ(Run(shell::kMenuPrint, {keys::kDown, keys::kLeft, keys::kEsc}), "");
  std::string after(4000, '\0');
  console::SaveScreen(after);
  // The first 24 rows are 24 * 160 = 3840 bytes. Row 25 is left out because closing a menu blanks
  // it, and it is checked separately below. The Left in the script means the screen must also be
  // right after a change of menu.
  EXPECT_EQ(after.substr(0, 3840), before.substr(0, 3840));
  EXPECT_EQ(platform::RowText(25), std::string(80, ' '));
  EXPECT_EQ(platform::AttrAt(25, 1), 0x17);
}

TEST_F(PullDownTest, EnterReturnsTheItemTextAndClosesTheMenu) {
  // The text comes back with its padding blanks, in the form the item has in the menu.
  EXPECT_EQ(Run(shell::kMenuRecord, {keys::kDown, keys::kEnter}), " Modify Record      ");
  EXPECT_EQ(platform::AttrAt(3, 5), 0x1F);
  EXPECT_EQ(Run(shell::kMenuQuit, {keys::kDown, keys::kEnter}), " System...   ");
}

TEST_F(PullDownTest, OtherKeysDoNothing) {
  // "D" is the first letter of Delete and Display, yet it neither moves the highlight nor chooses
  // an item.
  EXPECT_EQ(Run(shell::kMenuRecord, {"a", keys::kF10, "D", keys::kEsc}), "");
  EXPECT_EQ(Highlighted(3, 5, 6), 1);
}

// Reads 21 cells from column 46: the 20 of the item and the frame cell after them, so a text that
// grew too long would show.
std::string ConfigItem(const platform::Screen& s, int item) { return Text(s, item + 2, 46, 21); }

TEST_F(PullDownTest, PrinterWidthCyclesKeepingTwentyCharacters) {
  // Enter on a Config item changes the value and keeps the menu open, so Esc is needed to end the
  // run. Four Enters from 80 give 128, 232, 80 and 128, the value left in the settings.
  Run(shell::kMenuConfig, {keys::kEnter, keys::kEnter, keys::kEnter, keys::kEnter, keys::kEsc});
  const std::vector<std::string> expected = {" Printer Width  80  ", " Printer Width  128 ", " Printer Width  232 ",
                                             " Printer Width  80  ", " Printer Width  128 "};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(n);
    // Column 66 is the frame: the item stays 20 wide.
    EXPECT_EQ(ConfigItem(Shown(n), 1), expected[n] + "\xba");
    EXPECT_EQ(Highlighted(n, 46, 7), 1);
  }
  EXPECT_EQ(shell::settings.printer_width, 128);
}

TEST_F(PullDownTest, WordWrapCyclesToOff) {
  Run(shell::kMenuConfig, {keys::kDown, keys::kDown, keys::kEnter, keys::kEnter, keys::kEnter, keys::kEnter,
                           keys::kEnter, keys::kEnter, keys::kEsc});
  const std::vector<std::string> expected = {" Word Wrap      OFF ", " Word Wrap      80  ", " Word Wrap      100 ",
                                             " Word Wrap      120 ", " Word Wrap      132 ", " Word Wrap      150 ",
                                             " Word Wrap      OFF "};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(n);
    // The two Downs that reach item 3 use up screens 0 and 1; screen 2 is the first with Word Wrap
    // highlighted and still shows OFF. Six Enters later, screen 8 shows OFF again.
    EXPECT_EQ(Text(Shown(n + 2), 5, 46, 20), expected[n]);
  }
  EXPECT_EQ(Highlighted(8, 46, 7), 3);
}

TEST_F(PullDownTest, ConfigCyclesAndTheirTexts) {
  struct CycleCase {
    shell::Command item;
    std::vector<int> values;  // each the next of the one before
  };
  // Covers the ends of each cycle and values outside it. An unlisted printer width (100 or 0) goes
  // to 80 and an unlisted word wrap (90) to 0. The left margin wraps from 40 to 0, while the
  // column values leave 0 for 1 and wrap to 1, so cycling does not bring their 0 back.
  const std::vector<CycleCase> cases = {
      {shell::Command::kPrinterWidth, {80, 128, 232, 80}},
      {shell::Command::kPrinterWidth, {100, 80}},
      {shell::Command::kPrinterWidth, {0, 80}},
      {shell::Command::kLeftMargin, {0, 1, 2}},
      {shell::Command::kLeftMargin, {39, 40, 0}},
      {shell::Command::kWordWrap, {0, 80, 100, 120, 132, 150, 0}},
      {shell::Command::kWordWrap, {90, 0}},
      {shell::Command::kTotalColumns, {0, 1, 2}},
      {shell::Command::kTotalColumns, {7, 8, 1}},
      {shell::Command::kColumnWidth, {0, 1}},
      {shell::Command::kColumnWidth, {40, 1}},
      {shell::Command::kColumnSpacing, {39, 40, 1}},
  };
  for (const CycleCase& c : cases) {
    // A list of k values gives k - 1 steps: {39, 40, 0} checks 39 to 40 and 40 to 0.
    for (std::size_t i = 0; i + 1 < c.values.size(); ++i) {
      EXPECT_EQ(shell::NextConfigValue(c.item, c.values[i]), c.values[i + 1])
          << "item " << static_cast<int>(c.item) << " from " << c.values[i];
    }
  }
  struct TextCase {
    shell::Command item;
    int value;
    std::string text;
  };
  // Each text is exactly 20 characters. Short values are padded with blanks and long ones cut:
  // -1234 would make 21 characters, so its last digit is dropped.
  const std::vector<TextCase> texts = {
      {shell::Command::kLeftMargin, 0, " Left Margin    0   "},
      {shell::Command::kLeftMargin, 40, " Left Margin    40  "},
      {shell::Command::kTotalColumns, 8, " Total Columns   8  "},
      {shell::Command::kColumnWidth, 0, " Column Width    0  "},
      {shell::Command::kColumnSpacing, 40, " Column Spacing  40 "},
      {shell::Command::kColumnSpacing, -1234, " Column Spacing -123"},
      {shell::Command::kWordWrap, 0, " Word Wrap      OFF "},
  };
  for (const TextCase& t : texts) {
    EXPECT_EQ(shell::ConfigItemText(t.item, t.value), t.text) << t.value;
  }
}

TEST_F(PullDownTest, ConfigItemsRebuiltFromTheSettings) {
  shell::settings.printer_width = 232;
  shell::settings.left_margin = 5;
  shell::settings.word_wrap = 132;
  shell::settings.total_columns = 3;
  shell::settings.column_width = 12;
  shell::settings.column_spacing = 2;
  // The assignments above go straight to the record; this call carries them into the item texts
  // before the menu opens.
  shell::RebuildConfigItems();
  Run(shell::kMenuConfig, {keys::kEsc});
  const std::vector<std::string> expected = {" Printer Width  232 ", " Left Margin    5   ", " Word Wrap      132 ",
                                             std::string(20, '\xcd'), " Total Columns   3  ",
                                             " Column Width    12 ", " Column Spacing  2  "};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(Text(Shown(0), i + 2, 46, 20), expected[i - 1]) << i;
}

TEST_F(PullDownTest, LetterTypeTogglesInsideTheMenu) {
  Run(shell::kMenuLetters,
      {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter, keys::kEnter, keys::kEnter, keys::kEsc});
  // Four Downs reach item 6 (1, 2, 3, 5, 6, skipping the rule), so screen 4 is the last before the
  // first Enter. Three toggles are an odd number and leave the type at FORM.
  EXPECT_EQ(Text(Shown(4), 8, 28, 31), " Letter Type       <NORMAL>    ");
  EXPECT_EQ(Text(Shown(5), 8, 28, 31), " Letter Type       < FORM >    ");
  EXPECT_EQ(Text(Shown(6), 8, 28, 31), " Letter Type       <NORMAL>    ");
  EXPECT_EQ(Highlighted(7, 28, 6), 6);
  // The blanks belong to the stored value: with them it is six characters long, as NORMAL is, and
  // the item keeps its width.
  EXPECT_EQ(shell::state.letter_type, " FORM ");
}

TEST_F(PullDownTest, CurrentLetterRunsTheChooserAndStays) {
  // Stands in for the file chooser. The menu must show the new name on the next screen without
  // being reopened; the longer name takes its room from the trailing blanks, so the item stays 31
  // wide.
  shell::hooks.choose_letter = [] { shell::state.current_letter = "SALES.LTR"; };
  Run(shell::kMenuLetters, {keys::kEnter, keys::kEsc});
  EXPECT_EQ(Text(Shown(1), 3, 28, 31), " Current Letter <SALES.LTR>    ");
  EXPECT_EQ(Highlighted(1, 28, 6), 1);
}

// Counts the calls of both hooks below, so a test can tell that no question was asked. It outlives
// a single test and has to be set to 0 before use.
int picks = 0;
// Answers as if the field choice was cancelled: the menu stays open.
bool PickEscaped(shell::Command) {
  ++picks;
  return false;
}
// Answers as if a field was chosen: the menu closes and returns the item's text.
bool PickAccepted(shell::Command) {
  ++picks;
  return true;
}

TEST_F(PullDownTest, SelectionItemsAskForAFieldOnlyWhenThereAreRecords) {
  picks = 0;
  shell::hooks.pick_field = PickEscaped;
  // With no records the item is returned at once and the hook is not called.
  shell::state.record_count = 0;
  EXPECT_EQ(Run(shell::kMenuSelect, {keys::kDown, keys::kEnter}), " Specific Record ");
  EXPECT_EQ(picks, 0);

  shell::state.record_count = 3;
  // The refused choice keeps the menu open, so the script needs the extra Esc, and the empty text
  // comes from that Esc.
  EXPECT_EQ(Run(shell::kMenuSelect, {keys::kDown, keys::kDown, keys::kEnter, keys::kEsc}), "");
  EXPECT_EQ(picks, 1);

  shell::hooks.pick_field = PickAccepted;
  EXPECT_EQ(Run(shell::kMenuOptions, {keys::kEnter}), " Re-Index File ");
  EXPECT_EQ(picks, 2);
  // All Records needs no field, so the count stays at 2 although there are records and the hook
  // would accept.
  EXPECT_EQ(Run(shell::kMenuSelect, {keys::kEnter}), " All Records     ");
  EXPECT_EQ(picks, 2);
}

TEST_F(PullDownTest, FindItemUsesTheCurrentTexts) {
  int menu = 0, item = 0;
  ASSERT_TRUE(shell::FindItem(" Printer Width  80  ", menu, item));
  EXPECT_EQ(menu, shell::kMenuConfig);
  EXPECT_EQ(item, 1);
  shell::state.current_letter = "A.LTR";
  shell::RebuildLetterItems();
  // The old text stops matching as soon as the items are rebuilt, so a text kept from before a
  // change cannot be looked up.
  EXPECT_FALSE(shell::FindItem(" Current Letter <NONE>         ", menu, item));
  ASSERT_TRUE(shell::FindItem(" Current Letter <A.LTR>        ", menu, item));
  EXPECT_EQ(shell::CommandOf(menu, item), shell::Command::kCurrentLetter);
  // Empty text is what a menu closed with Esc returns; it must not match an item.
  EXPECT_FALSE(shell::FindItem("", menu, item));
}

}  // namespace
