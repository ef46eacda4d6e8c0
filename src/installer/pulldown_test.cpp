/*
 * Runs pop_up on one fixed menu with scripted keys and checks the returned value, the calls of the
 * item's action and the drawn cells. The screens come from a RecordingBackend, one for each key
 * read, so the screen after a key press is the one recorded at the following read. Tests that try
 * several scripts call SetUp themselves between them, which clears the screen and the two action
 * variables.
 */
#include "installer/pulldown.h"

#include <gtest/gtest.h>

#include <string>

#include "installer/screen.h"
#include "installer/test_support.h"
#include "platform/backend.h"
#include "platform/keys.h"

namespace ravel::installer {
namespace {

namespace keys = platform::keys;

// The longest text of the menu, so its 12 characters set the width of the window.
constexpr std::string_view kLine{"\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4", 12};

// Globals, because a menu item holds a plain function pointer that can carry no state of its own.
int action_calls = 0;
int action_result = 0;
int Action() {
  ++action_calls;
  return action_result;
}

// Seven items, two of them separators; the second item has an action.
constexpr MenuItem kMenu[] = {
    {" Alpha ", nullptr, 1}, {" Bravo ", Action, 2}, {" charLie ", nullptr, 3}, {kLine, nullptr, 0},
    {" Delta ", nullptr, 5}, {kLine, nullptr, 7},  {" Exit <x>", nullptr, 8}, {"", nullptr, 0},
};
constexpr int kMenuX = 11;
constexpr int kMenuY = 7;
// An even value, so the low bit set for hot capitals shows: 48 becomes 49. The highlight's 79 is
// odd and stays the same.
constexpr std::uint8_t kNormal = 48;
constexpr std::uint8_t kHighlight = 79;

class PulldownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::FreshScreen();
    action_calls = 0;
    action_result = 0;
  }
  int Run(std::string_view keys) {
    platform::ScriptKeys(keys);
    return pop_up(kMenu, kMenuX, kMenuY, kNormal, kHighlight);
  }
};

// The item shown highlighted on a recorded screen, -1 when none.
int HighlightedItem(const platform::Screen& shown) {
  int found = -1;
  for (int item = 0; item < 7; ++item) {
    // Looks at the third cell of the row, since the second holds the capital that may be drawn in
    // another attribute.
    if (testing::AttrIn(shown, kMenuY + item, kMenuX + 2) == kHighlight) found = item;
  }
  return found;
}

TEST_F(PulldownTest, HighlightNeverRestsOnASeparator) {
  struct Case {
    std::string_view key;
    std::vector<int> path;  // highlighted item after each of seven presses
  };
  // Items 3 and 5 are separators, so going down leads from 2 to 4 to 6 and then round to 0.
  const Case cases[] = {
      {keys::kDown, {1, 2, 4, 6, 0, 1, 2}},
      {" ", {1, 2, 4, 6, 0, 1, 2}},
      {keys::kUp, {6, 4, 2, 1, 0, 6, 4}},
  };
  for (const Case& c : cases) {
    SetUp();
    testing::RecordingBackend recorder;
    std::string script;
    for (int i = 0; i < 7; ++i) script += c.key;
    platform::ScriptKeys(script);
    platform::ScriptKey(keys::kEsc);
    EXPECT_EQ(pop_up(kMenu, kMenuX, kMenuY, kNormal, kHighlight), 0);
    // Seven presses and the Esc make eight reads; the first screen shows the menu before any
    // press.
    ASSERT_EQ(recorder.seen.size(), 8u);
    EXPECT_EQ(HighlightedItem(recorder.seen[0]), 0);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(HighlightedItem(recorder.seen[i + 1]), c.path[i]) << "press " << i + 1;
    }
  }
}

TEST_F(PulldownTest, KeysChooseItems) {
  struct Case {
    const char* name;
    std::string keys;
    int value;
  };
  const std::string down(keys::kDown);
  const Case cases[] = {
      {"Enter", "\r", 1},
      {"Down Down Down Enter", down + down + down + "\r", 5},
      {"hot letter l (lower case)", "l", 3},
      {"hot letter D", "D", 5},
      {"hot letter e", "e", 8},
      {"x is only lower case in the texts", "x\r", 1},
      {"a character of a text", "<", 8},
      {"minus chooses nothing", "-\r", 1},
      {"Esc", "\x1b", 0},
  };
  // A letter key matches only capitals in the texts: l finds the L of " charLie ", while X is in
  // none of them, so that script's Enter takes the first item.
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(Run(c.keys), c.value) << c.name;
    // The menu's window is gone after every kind of return.
    EXPECT_EQ(screen_state.count, 0) << c.name;
  }
}

TEST_F(PulldownTest, ActionKeepsTheMenuOpenAndMovesTheHighlightOn) {
  {
    testing::RecordingBackend recorder;
    EXPECT_EQ(Run("b"), 0);  // the script then ends: Esc
    EXPECT_EQ(action_calls, 1);
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(HighlightedItem(recorder.seen[1]), 2);
  }

  SetUp();
  // Set after SetUp, which would put it back to 0.
  action_result = 6;
  EXPECT_EQ(Run("b"), 6);

  SetUp();  // one key left waiting after the action is dropped
  // The e is dropped after the action and Enter takes item 2, whose value is 3. Had the e been
  // read, it would have chosen " Exit <x>" and given 8.
  EXPECT_EQ(Run("be\r"), 3);
  EXPECT_EQ(platform::headless.keys.size(), 0u);
}

TEST_F(PulldownTest, MenuIsDrawnWithHotCapitals) {
  testing::RecordingBackend recorder;
  Run("\x1b");
  ASSERT_EQ(recorder.seen.size(), 1u);
  const platform::Screen& shown = recorder.seen[0];
  // Two corners around the 12 columns of the longest text.
  EXPECT_EQ(testing::TextIn(shown, kMenuY - 1, kMenuX - 1, 14), "\xC9" + std::string(12, '\xCD') + "\xBB");
  EXPECT_EQ(testing::TextIn(shown, kMenuY + 1, kMenuX, 7), " Bravo ");
  EXPECT_EQ(testing::AttrIn(shown, kMenuY + 1, kMenuX), kNormal);
  EXPECT_EQ(testing::AttrIn(shown, kMenuY + 1, kMenuX + 1), kNormal | 1);  // B
  EXPECT_EQ(testing::AttrIn(shown, kMenuY + 1, kMenuX + 2), kNormal);
  EXPECT_EQ(testing::AttrIn(shown, kMenuY, kMenuX + 1), kHighlight);
  EXPECT_FALSE(shown.cursor.visible);
  EXPECT_FALSE(screen_state.hot_capital);
  // The live screen is blank again, while the recorded copy still holds the menu.
  EXPECT_EQ(platform::RowText(kMenuY + 1), std::string(80, ' '));
}

}  // namespace
}  // namespace ravel::installer
