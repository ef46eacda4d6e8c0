// PULLDOWN: the pop-up menu.
#pragma once

#include <cstdint>
#include <string_view>

namespace ravel::installer {

// One menu item. A text of character 196 repeated is a separator line, never highlighted. An item with
// an action calls it when chosen; one without returns its value from the menu. A menu ends with an item
// of empty text.
struct MenuItem {
  std::string_view text;
  int (*action)();
  int value;
};

inline constexpr char kSeparatorCharacter = '\xC4';

// Whether the text is a separator line.
bool IsSeparator(std::string_view text);

// Shows the menu in a double-framed window with its interior at (x, y), as wide as its longest text,
// the highlight on the first item. Down or the space bar and Up move the highlight past separators,
// wrapping around; Enter chooses the highlighted item; a key whose upper-case form occurs in an item's
// text chooses that item (the last one when several hold it); Esc leaves. A chosen action that returns
// 0 keeps the menu open with the highlight moved on to the next item; a non-zero result is returned.
// Returns the chosen item's value, an action's non-zero result, or 0 for Esc. The menu's window is
// removed on every return.
int pop_up(const MenuItem* menu, int x, int y, std::uint8_t normal, std::uint8_t highlight);

}  // namespace ravel::installer
