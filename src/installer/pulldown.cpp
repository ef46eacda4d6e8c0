// PULLDOWN (see pulldown.h).
#include "installer/pulldown.h"

#include <algorithm>
#include <cctype>

#include "installer/screen.h"
#include "installer/windows.h"
#include "platform/backend.h"
#include "platform/keys.h"

namespace ravel::installer {

namespace {

// get_key delivers these in scan with character 0. The value alone is not enough: a typed capital
// P is also 80, but as a character with scan 0.
constexpr int kDownScan = 80;
constexpr int kUpScan = 72;
using platform::key_codes::kEnter;
using platform::key_codes::kEsc;

// Relies on the closing item with empty text; without it the loop would run past the array.
int CountItems(const MenuItem* menu) {
  int count = 0;
  while (!menu[count].text.empty()) ++count;
  return count;
}

// One step down (+1) or up (-1) with wrap-around, on past separators.
int MoveHighlight(const MenuItem* menu, int count, int highlight, int step) {
  // At most one full round, so a menu made only of separators cannot loop for ever.
  for (int tries = 0; tries < count; ++tries) {
    // Adding count keeps the left side of % from going negative: up from item 0 of 7 gives (0 - 1
    // + 7) % 7 = 6.
    highlight = (highlight + step + count) % count;
    if (!IsSeparator(menu[highlight].text)) break;
  }
  return highlight;
}

// The last item whose text holds the character; -1 when none does.
int ItemHolding(const MenuItem* menu, int count, int character) {
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (IsSeparator(menu[i].text)) continue;
    for (const char c : menu[i].text) {
      // The key arrives in upper case but the text is compared as written, so a letter key finds
      // only capitals: x does not find the x in " Exit <x>". The cast matches get_key's range of 0
      // to 255.
      if (c != ' ' && static_cast<std::uint8_t>(c) == character) found = i;
    }
  }
  return found;
}

void DrawItems(const MenuItem* menu, int count, int highlight, std::uint8_t normal,
               std::uint8_t highlighted) {
  for (int i = 0; i < count; ++i) {
    screen_state.attribute = i == highlight ? highlighted : normal;
    dma_print(1, i + 1, menu[i].text);
  }
}

void DropPendingKey() {
  platform::Backend& backend = platform::Current();
  // Peeks first, so ReadKey is called only when a key is there to be dropped.
  if (!backend.PeekKey().empty()) backend.ReadKey();
}

// Runs the menu in its open window until a value is to be returned.
int RunMenu(const MenuItem* menu, int count, int id, std::uint8_t normal, std::uint8_t highlighted) {
  int highlight = 0;
  bool chosen = false;
  for (;;) {
    // Off in the pass that handles a choice, so an action's own output is not drawn with marked
    // capitals either.
    screen_state.hot_capital = !chosen;
    DrawItems(menu, count, highlight, normal, highlighted);
    int character = 0;
    int scan = 0;
    // A choice is handled one pass after the key, when the items have been redrawn with the
    // highlight on the chosen one.
    if (chosen) {
      const MenuItem& item = menu[highlight];
      if (item.action == nullptr) return item.value;
      const int result = item.action();
      // Done for either result: pop_up ends by deleting the top window, which has to be the
      // menu's.
      win_pop_top(id);
      if (result != 0) return result;
      chosen = false;
      DropPendingKey();
      // Stands in for a press of the space bar, so the branch below moves the highlight on without
      // reading a key.
      character = ' ';
    } else {
      get_key(character, scan);
      character = std::toupper(character);
    }

    if ((character == 0 && scan == kDownScan) || character == ' ') {
      highlight = MoveHighlight(menu, count, highlight, +1);
    } else if (character == 0 && scan == kUpScan) {
      highlight = MoveHighlight(menu, count, highlight, -1);
    } else if (character == kEnter) {
      chosen = true;
    } else if (character == kEsc) {
      return 0;
    } else if (character != 0 && character != '-') {
      const int item = ItemHolding(menu, count, character);
      if (item >= 0) {
        highlight = item;
        chosen = true;
      }
    }
  }
}

}  // namespace

bool IsSeparator(std::string_view text) {
  // all_of is true for an empty range; without the first test the closing item would count as a
  // separator.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == kSeparatorCharacter; });
}

int pop_up(const MenuItem* menu, int x, int y, std::uint8_t normal, std::uint8_t highlight) {
  const int count = CountItems(menu);
  if (count == 0) return 0;
  std::size_t width = 0;
  for (int i = 0; i < count; ++i) width = std::max(width, menu[i].text.size());
  // RunMenu switches this flag on every pass, so the caller's setting is kept here and put back
  // below.
  const bool hot_capital = screen_state.hot_capital;
  const int id = win_make(x, y, static_cast<int>(width), count, kDoubleFrame, "", normal, normal);
  // A window that could not be made gives the same 0 as Esc, and there is nothing to remove.
  if (id < 0) return 0;
  cursor(kCursorHidden);
  const int result = RunMenu(menu, count, id, normal, highlight);
  screen_state.hot_capital = hot_capital;
  win_delete_top();
  return result;
}

}  // namespace ravel::installer
