// The main screen's frame and the pull-down menus opened from its menu bar.
#pragma once

#include <string>

#include "shell/menus.h"

namespace shell {

// Clears the screen in bright white on blue and draws row 1 (the menu bar:
// black on grey, titles dark grey with their first two characters black on
// bright white) and the rules of rows 2, 4 and 24. The cursor is hidden.
void DrawMainFrame();

// Opens menu `menu` (1..8) and runs it until an item that is a command is
// chosen (its current text is returned, the screen restored) or Esc is
// pressed (empty text). Config values, the Letter Type and the current
// letter change inside the menu; Left and Right move between the menus.
std::string PullDownMenu(int menu);

// One step of a Config value's cycle (Printer Width 80, 128, 232, 80; Left
// Margin 0..40; Word Wrap 0, 80, 100, 120, 132, 150, 0; Total Columns 1..8;
// Column Width and Column Spacing 1..40).
int NextConfigValue(Command item, int value);

}  // namespace shell
